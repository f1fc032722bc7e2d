#pragma once
// A coloured strip behind a visible advert banner: anchored to the
// banner's edge of the screen and as tall as the banner plus the safe-area
// inset of the opposite edge. It follows the adverts facade's banner state
// while enabled, and the image stays off while no banner shows.
#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/math/color.h"

namespace engine {
class Canvas;
class Image;
class RectTransform;
}  // namespace engine

namespace MorvaneNamespace {

class AdsModule;

class BannerBackground : public engine::Component {
    ENGINE_COMPONENT(BannerBackground)
public:
    // Switches the scene object of the strip's canvas on or off.
    void SetActive(bool isActive);
    void SetColor(engine::Color color);

    static void DeclareFields(engine::Fields<BannerBackground>& f);

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void OnBannerAdVisibilityChanged(bool isVisible);
    void Unsubscribe();

    engine::Ref<engine::Image> background;
    engine::Ref<engine::RectTransform> backgroundTransform;
    engine::Ref<engine::Canvas> canvas;

    engine::Ref<AdsModule> bannerSource_;
    engine::Event<bool>::Token bannerSubscription_ = 0;
};

}  // namespace MorvaneNamespace
