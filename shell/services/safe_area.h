#pragma once
// Keeps panels clear of what the player cannot use: the cut-outs and
// rounded corners outside the screen's safe area, and a visible advert
// banner. Panels anchored to the top edge move down and panels anchored to
// the bottom edge move up until they leave that strip free; they only ever
// move inward, so a panel authored further in stays where it is, and the
// room a banner took stays taken after the banner goes.
#include <vector>

#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/object.h"

namespace engine {
class RectTransform;
}

namespace MorvaneNamespace {

class AdsModule;

class NotchCompensator : public engine::Component {
    ENGINE_COMPONENT(NotchCompensator)
public:
    // Applies the compensation for the current safe area and banner.
    void Refresh();

    static void DeclareFields(engine::Fields<NotchCompensator>& f);

protected:
    void Awake() override;
    void Start() override;
    void OnDisable() override;

private:
    void OnBannerAdVisibilityChanged(bool isVisible);
    // `additionalObscuredHeight` is in screen pixels, beyond the unsafe strip.
    void CompensateTopPanels(float additionalObscuredHeight);
    void CompensateBottomPanels(float additionalObscuredHeight);

    // The screen height in canvas units, to turn pixels into canvas units.
    float referenceResolution = 1080.0f;
    std::vector<engine::Ref<engine::RectTransform>> topPanels;
    std::vector<engine::Ref<engine::RectTransform>> bottomPanels;

    // The facade followed, and the subscription's token in its event.
    engine::Ref<AdsModule> bannerSource_;
    engine::Event<bool>::Token bannerSubscription_ = 0;
};

}  // namespace MorvaneNamespace
