#pragma once
// A trigger volume just ahead of the rider's start that holds the level's
// opponents until the run begins: it stops them once they are created and
// starts them when anything other than an opponent rides in (the rider,
// on its first metres). Must start after its AIManager, which creates the
// opponents at its own start: a child of the AIManager's object does.
#include "engine/core/field_codecs.h"
#include "game/track/ai_manager.h"

class AIStartTrigger : public engine::Component {
    ENGINE_COMPONENT(AIStartTrigger)
public:
    AIStartTrigger() = default;

    bool Released() const { return released_; }

    static void DeclareFields(engine::Fields<AIStartTrigger>& f) { f("_aiManager", &AIStartTrigger::_aiManager); }

protected:
    void Start() override;
    void OnTriggerEnter(engine::Collider& other) override;

private:
    bool IsOpponent(engine::Collider& collider) const;

    engine::Ref<AIManager> _aiManager;
    bool released_ = false;
};
