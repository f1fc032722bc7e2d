/*
 * Shifts top and bottom panels inward, past the unusable strip at their edge and past a visible
 * banner. Awake drops unassigned entries, then Start subscribes to the adverts module's visibility
 * event and calls Refresh. Refresh and the event both lead to the two Compensate methods, which
 * convert pixels with ToCanvasUnits before comparing them with panel positions.
 */
#include "shell/services/safe_area.h"

#include <cmath>

#include "engine/core/component_registry.h"
#include "engine/core/field_codecs.h"
#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/ui/rect_transform.h"
#include "shell/core/morvane.h"
#include "shell/services/ads_module.h"

namespace MorvaneNamespace {

ENGINE_REGISTER_COMPONENT(NotchCompensator);

void NotchCompensator::DeclareFields(engine::Fields<NotchCompensator>& f) {
    f("referenceResolution", &NotchCompensator::referenceResolution)("topPanels", &NotchCompensator::topPanels)(
        "bottomPanels", &NotchCompensator::bottomPanels);
}

void NotchCompensator::Awake() {
    std::erase_if(topPanels, [](const engine::Ref<engine::RectTransform>& p) { return p == nullptr; });
    std::erase_if(bottomPanels, [](const engine::Ref<engine::RectTransform>& p) { return p == nullptr; });
}

void NotchCompensator::Start() {
    if (AdsModule* ads = Morvane::Ads()) {
        bannerSource_ = ads;
        bannerSubscription_ =
            ads->OnBannerAdVisibilityChanged.Subscribe([this](bool isVisible) { OnBannerAdVisibilityChanged(isVisible); });
    }
    // Runs with or without an adverts module, since the safe area alone can require a shift.
    Refresh();
}

void NotchCompensator::OnDisable() {
    // Unsubscribes from the module remembered in Start, because the token is only meaningful to
    // that module's event.
    if (AdsModule* ads = bannerSource_.get()) ads->OnBannerAdVisibilityChanged.Unsubscribe(bannerSubscription_);
    bannerSource_ = nullptr;
    bannerSubscription_ = 0;
}

void NotchCompensator::Refresh() {
    if (AdsModule* ads = Morvane::Ads()) {
        OnBannerAdVisibilityChanged(ads->BannerAdVisible());
        return;
    }
    CompensateTopPanels(0.0f);
    CompensateBottomPanels(0.0f);
}

void NotchCompensator::OnBannerAdVisibilityChanged(bool isVisible) {
    AdsModule* ads = Morvane::Ads();
    const float banner = ads ? ads->BannerAdHeightInPixels() : 0.0f;
    const bool atBottom = ads && ads->BannerAdAtBottom();
    // Only the pass for the banner's own edge gets its height. A visible 150-pixel banner at the
    // bottom gives 0 to the top pass and 150 to the bottom one; a hidden banner gives 0 to both.
    CompensateTopPanels(isVisible && !atBottom ? banner : 0.0f);
    CompensateBottomPanels(isVisible && atBottom ? banner : 0.0f);
}

namespace {

// Pixels measured from an edge, in canvas units; none without a screen.
bool ToCanvasUnits(float referenceResolution, float pixels, float& out) {
    const float screenHeight = static_cast<float>(engine::Screen::height());
    // A height of zero would make the division below meaningless; on false the callers leave their
    // panels where they are.
    if (!(screenHeight > 0.0f)) return false;
    // With a reference of 1080 and a screen 2160 pixels high, 100 pixels become 50 units.
    out = referenceResolution * pixels / screenHeight;
    return std::isfinite(out);
}

}  // namespace

void NotchCompensator::CompensateTopPanels(float additionalObscuredHeight) {
    if (topPanels.empty()) return;
    // Screen y counts up from the bottom, so the top strip is what lies above yMax: a height of
    // 2400 with yMax at 2300 leaves 100 pixels.
    const float unsafe = static_cast<float>(engine::Screen::height()) - engine::Screen::safeArea().yMax();
    float inset = 0.0f;
    if (!ToCanvasUnits(referenceResolution, unsafe + additionalObscuredHeight, inset)) return;
    const float limit = -inset;
    for (const engine::Ref<engine::RectTransform>& panel : topPanels) {
        if (panel == nullptr) {
            engine::Log::Warning("Unassigned top panel in Notch Compensator!", this);
            continue;
        }
        const engine::Vector2 position = panel->anchoredPosition();
        // Positions below the top edge are negative. With a limit of -50, a panel at -20 moves to
        // -50 and one at -80 stays.
        if (limit < position.y) panel->SetAnchoredPosition({position.x, limit});
    }
}

void NotchCompensator::CompensateBottomPanels(float additionalObscuredHeight) {
    if (bottomPanels.empty()) return;
    float limit = 0.0f;
    // Here yMin is already the height of the strip below the safe area, so no subtraction is
    // needed.
    if (!ToCanvasUnits(referenceResolution, engine::Screen::safeArea().yMin() + additionalObscuredHeight, limit))
        return;
    for (const engine::Ref<engine::RectTransform>& panel : bottomPanels) {
        if (panel == nullptr) {
            engine::Log::Warning("Unassigned bottom panel in Notch Compensator!", this);
            continue;
        }
        const engine::Vector2 position = panel->anchoredPosition();
        // Mirrors the top pass with positive positions: with a limit of 50, a panel at 20 moves to
        // 50 and one at 80 stays.
        if (limit > position.y) panel->SetAnchoredPosition({position.x, limit});
    }
}

}  // namespace MorvaneNamespace
