/*
 * Shows, places and sizes a strip image to match the banner advert. OnEnable subscribes to the
 * adverts module's visibility event and applies the current state; OnDisable ends the
 * subscription. Awake has to find the image's rect transform first, because without it
 * OnBannerAdVisibilityChanged only logs a warning.
 */
#include "shell/services/banner_background.h"

#include "engine/core/component_registry.h"
#include "engine/core/field_codecs.h"
#include "engine/core/game_object.h"
#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "shell/core/morvane.h"
#include "shell/services/ads_module.h"

namespace MorvaneNamespace {

ENGINE_REGISTER_COMPONENT(BannerBackground);

void BannerBackground::DeclareFields(engine::Fields<BannerBackground>& f) {
    f("background", &BannerBackground::background)("canvas", &BannerBackground::canvas);
}

void BannerBackground::Awake() {
    if (engine::Image* image = background.get()) backgroundTransform = &image->rectTransform();
}

void BannerBackground::OnEnable() {
    AdsModule* ads = Morvane::Ads();
    // Without an adverts module nothing is followed, and the image keeps the enabled state it
    // already had.
    if (!ads) return;
    Unsubscribe();  // never followed twice
    bannerSource_ = ads;
    bannerSubscription_ =
        ads->OnBannerAdVisibilityChanged.Subscribe([this](bool isVisible) { OnBannerAdVisibilityChanged(isVisible); });
    // A banner that was already showing before the subscription would otherwise go unnoticed until
    // the next event.
    OnBannerAdVisibilityChanged(ads->BannerAdVisible());
}

void BannerBackground::OnDisable() { Unsubscribe(); }

void BannerBackground::Unsubscribe() {
    // The token belongs to the event of the module that issued it, so the remembered module is
    // used rather than a fresh lookup. Once the source is cleared, a second call does nothing.
    if (AdsModule* ads = bannerSource_.get()) ads->OnBannerAdVisibilityChanged.Unsubscribe(bannerSubscription_);
    bannerSource_ = nullptr;
    bannerSubscription_ = 0;
}

void BannerBackground::SetActive(bool isActive) {
    if (engine::Canvas* c = canvas.get()) {
        c->gameObject()->SetActive(isActive);
        return;
    }
    engine::Log::Warning("Unassigned canvas in Banner Background!", this);
}

void BannerBackground::SetColor(engine::Color color) {
    if (engine::Image* image = background.get()) {
        image->SetColor(color);
        return;
    }
    engine::Log::Warning("Unassigned background in Banner Background!", this);
}

void BannerBackground::OnBannerAdVisibilityChanged(bool isVisible) {
    engine::Image* image = background.get();
    engine::RectTransform* strip = backgroundTransform.get();
    if (!image || !strip) {
        engine::Log::Warning("Unassigned background in Banner Background!", this);
        return;
    }
    image->SetEnabled(isVisible);
    // A hidden strip keeps its old geometry, as the next show works it out again.
    if (!isVisible) return;

    AdsModule* ads = bannerSource_.get() ? bannerSource_.get() : Morvane::Ads();
    if (!ads) return;
    const engine::Rect safeArea = engine::Screen::safeArea();
    const float screenHeight = static_cast<float>(engine::Screen::height());
    // Read before anything is written, so that the horizontal anchors, pivot and width survive;
    // only the vertical layout changes.
    const engine::Vector2 anchorMin = strip->anchorMin(), anchorMax = strip->anchorMax(), pivot = strip->pivot();
    const float width = strip->sizeDelta().x;
    const float edge = ads->BannerAdAtBottom() ? 0.0f : 1.0f;
    const float inset = ads->BannerAdAtBottom() ? screenHeight - safeArea.yMax() : safeArea.yMin();
    // With both vertical anchors on one edge, the size delta's y is the strip's full height
    // instead of an offset from a stretched size. The pivot on the same edge makes the strip grow
    // inward from there.
    strip->SetAnchors({anchorMin.x, edge}, {anchorMax.x, edge});
    strip->SetPivot({pivot.x, edge});
    strip->SetSizeDelta({width, ads->BannerAdHeightInPixels() + inset});
}

}  // namespace MorvaneNamespace
