/*
 * Holds the opponents from Start and releases them once, on the first entry by a collider outside
 * their object trees.
 */
#include "game/track/ai_start_trigger.h"

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/transform.h"
#include "engine/physics/collider.h"

ENGINE_REGISTER_COMPONENT(AIStartTrigger);

void AIStartTrigger::Start() {
    if (AIManager* manager = _aiManager.get()) {
        manager->StopAI();
    } else {
        engine::Log::Warning("Unassigned AI Manager in AI Start Trigger!", this);
    }
}

void AIStartTrigger::OnTriggerEnter(engine::Collider& other) {
    AIManager* manager = _aiManager.get();
    // The manager test must come before IsOpponent, which uses _aiManager unchecked.
    if (released_ || !manager || IsOpponent(other)) return;
    released_ = true;
    manager->StartAI();
}

bool AIStartTrigger::IsOpponent(engine::Collider& collider) const {
    // Compared by root because the collider may sit on any child of the opponent.
    const engine::Transform* root = collider.transform()->root();
    for (const auto& ai : _aiManager->AIList())
        if (ai && ai->transform() == root) return true;
    return false;
}
