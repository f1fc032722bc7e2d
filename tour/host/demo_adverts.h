#pragma once
// Adverts a person can try the tour's advert-paid flows with
// (--demo-adverts): a network behind the adverts SDK that always has an
// advert, and shows each one as a plain full-screen card, clearly labelled
// as a demonstration, for three seconds of real time. A rewarded advert
// then pays its reward; an interstitial just ends. The card takes every
// tap while it shows.
#include <string>
#include <string_view>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/services/ads_sdk.h"

namespace engine {
class GameObject;
}

namespace tour {

class DemoAdverts : public engine::Component, public engine::AdsSdk::AdvertNetwork {
    ENGINE_COMPONENT(DemoAdverts)
public:
    static constexpr float kCardSeconds = 3.0f;
    static constexpr std::string_view kCardTemplate = "TourAdvertCard";
    // What a watched rewarded advert pays, as a network would report it.
    static constexpr std::string_view kRewardCurrency = "coins";
    static constexpr int kRewardAmount = 1;

    // Creates the demonstration network on an object kept across scene
    // loads, attached behind the adverts SDK until it is destroyed.
    static DemoAdverts* Create();

    bool Showing() const { return card_ != nullptr; }

    bool IsInterstitialReady() override { return !Showing(); }
    bool IsRewardedVideoReady() override { return !Showing(); }
    bool ShowInterstitial(std::string_view placement) override;
    bool ShowRewardedVideo(std::string_view placement) override;

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    bool ShowCard(std::string_view placement, bool rewarded);
    void EndCard();

    engine::Ref<engine::GameObject> card_;
    std::string placement_;
    bool rewarded_ = false;
    float shownSeconds_ = 0.0f;
    int shownWhole_ = -1;
};

}  // namespace tour
