#include "shell/ui/spawned_coin.h"

#include <algorithm>

#include "engine/core/component_registry.h"
#include "engine/core/field_codecs.h"
#include "engine/core/random.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/ui/image.h"
#include "shell/core/morvane.h"
#include "shell/shop/currency_icon_holder.h"
#include "engine/math/animation_curve.h"
#include "shell/ui/ui_module.h"

namespace MorvaneNamespace {

ENGINE_REGISTER_COMPONENT(SpawnedCoin);

namespace {
constexpr float kMaxTilt = 15.0f;
}

void SpawnedCoin::DeclareFields(engine::Fields<SpawnedCoin>& f) { f("coinIcon", &SpawnedCoin::coinIcon); }

void SpawnedCoin::Animate(engine::Vector3 start, engine::Vector3 end, const engine::AnimationCurve& curve, float scale,
                          float speed, int reward) {
    const engine::Transform* parent = transform()->parent();
    startPos = parent ? parent->InverseTransformPoint(start) : start;
    destination = parent ? parent->InverseTransformPoint(end) : end;
    scaleCurve = &curve;
    scaleMultiplier = scale;
    timeMultiplier = speed;
    rewardAmount = reward;
    transform()->SetLocalEulerAngles({0.0f, 0.0f, engine::Random::Range(-kMaxTilt, kMaxTilt)});
    // The host's coin icon, once it has set one; until then the coin keeps
    // its authored picture.
    if (engine::Image* icon = coinIcon.get(); icon && !CurrencyIconHolder::Icon().empty())
        icon->SetSprite(CurrencyIconHolder::Icon());
    t = 0.0f;
    flying = true;
    Step(engine::Time::unscaledDeltaTime());
}

void SpawnedCoin::Update() {
    if (flying) Step(engine::Time::unscaledDeltaTime());
}

void SpawnedCoin::Step(float unscaledDeltaTime) {
    t += unscaledDeltaTime * timeMultiplier;
    if (t >= 1.0f) {
        // Landed: the counter ticks up (and bumps) by this coin's share. The
        // coin is not moved onto the counter first; it is switched off now.
        flying = false;
        if (UIModule* ui = Morvane::UI())
            ui->SetTotalCoins(std::max<int64_t>(0, ui->DisplayedTotalCoins() + rewardAmount), true);
        if (OnAnimationFinished) OnAnimationFinished(*this);
        return;
    }
    transform()->SetLocalPosition(startPos + (destination - startPos) * (t * t));
    const float s = (scaleCurve ? scaleCurve->Evaluate(t) : 1.0f) * scaleMultiplier;
    transform()->SetLocalScale({s, s, s});
}

}  // namespace MorvaneNamespace
