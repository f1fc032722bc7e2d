#pragma once
// The handle of an opponent: the root of its template, pointing at the
// skater it rides, whose running flag it reads and writes.
#include "engine/core/field_codecs.h"
#include "game/track/skater_controller.h"

class AIState : public engine::Component {
    ENGINE_COMPONENT(AIState)
public:
    AIState() = default;

    SkaterController* Controller() const { return _controller.get(); }
    // False without a skater.
    bool IsGameRunnig() const { return _controller && _controller->IsGameRunnig(); }
    void SetIsGameRunnig(bool value);

    static void DeclareFields(engine::Fields<AIState>& f) { f("_controller", &AIState::_controller); }

protected:
    void Awake() override;

private:
    engine::Ref<SkaterController> _controller;
};
