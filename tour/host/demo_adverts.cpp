/*
 * Runs one demonstration advert at a time as a card object. Awake attaches the component to the
 * adverts SDK, and a request to show an advert goes to ShowCard, which creates the card and resets
 * the countdown. Update counts it down, and EndCard removes the card before a reward is paid. The
 * reference to the card is also what marks an advert as showing.
 */
#include "tour/host/demo_adverts.h"

#include <cmath>

#include "engine/core/component_registry.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/scene.h"
#include "engine/core/template.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/ui/text.h"

namespace tour {

ENGINE_REGISTER_COMPONENT(DemoAdverts);

DemoAdverts* DemoAdverts::Create() {
    engine::GameObject* host = engine::GameObject::Create("DemoAdverts");
    engine::DontDestroyOnLoad(host);
    return host->AddComponent<DemoAdverts>();
}

void DemoAdverts::Awake() { engine::AdsSdk::AttachNetwork(this); }

void DemoAdverts::OnDestroy() {
    // Detaches only itself; a network attached since then is left in place.
    if (engine::AdsSdk::AttachedNetwork() == this) engine::AdsSdk::AttachNetwork(nullptr);
    EndCard();
}

bool DemoAdverts::ShowInterstitial(std::string_view placement) { return ShowCard(placement, false); }
bool DemoAdverts::ShowRewardedVideo(std::string_view placement) { return ShowCard(placement, true); }

bool DemoAdverts::ShowCard(std::string_view placement, bool rewarded) {
    if (Showing()) return false;
    const engine::Template* source = engine::Template::Load(kCardTemplate);
    if (!source) {
        engine::Log::Warning("The demonstration advert card \"" + std::string(kCardTemplate) +
                                 "\" cannot be loaded; no advert is shown",
                             this);
        return false;
    }
    // As a child of this object, the card is kept across scene loads along with it.
    engine::GameObject* card = engine::Runtime::Current().Instantiate(*source, transform());
    if (!card) return false;
    card_ = card;
    placement_.assign(placement);
    rewarded_ = rewarded;
    shownSeconds_ = 0.0f;
    // The countdown never writes -1, so the first whole second always reaches the label.
    shownWhole_ = -1;
    if (engine::Transform* label = card->transform()->Find("Placement"))
        if (auto* text = label->gameObject()->GetComponent<engine::Text>())
            text->SetText((rewarded ? "rewarded: " : "interstitial: ") + placement_);
    return true;
}

void DemoAdverts::Update() {
    engine::GameObject* card = card_.get();
    if (!card) return;
    // Real time: adverts show over a paused game.
    shownSeconds_ += engine::Time::unscaledDeltaTime();
    // Rounding up shows 2.98 seconds left as 3 and 0.9 as 1; 0 is not written.
    const int left = static_cast<int>(std::ceil(kCardSeconds - shownSeconds_));
    if (left != shownWhole_ && left > 0) {
        shownWhole_ = left;
        if (engine::Transform* label = card->transform()->Find("Seconds"))
            if (auto* text = label->gameObject()->GetComponent<engine::Text>()) text->SetText(std::to_string(left));
    }
    if (shownSeconds_ < kCardSeconds) return;
    const bool rewarded = rewarded_;
    const std::string placement = placement_;
    // The card goes first, so a reward handler that asks for another advert is not refused; the
    // copies above keep their values if that advert overwrites the fields.
    EndCard();
    if (rewarded) engine::AdsSdk::SimulateReward(placement, kRewardCurrency, kRewardAmount);
}

void DemoAdverts::EndCard() {
    if (engine::GameObject* card = card_.get()) engine::Runtime::Current().Destroy(card);
    card_ = nullptr;
}

}  // namespace tour
