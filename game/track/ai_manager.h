#pragma once
// Creates the level's opponents on its first frame: `_aiCount` of them,
// opponent i from a template drawn at random (each draw independent) and
// placed at `_startPositions[i]`, facing that transform's forward, already
// running. Templates are named object templates whose root carries an
// AIState.
#include <string>
#include <vector>

#include "engine/core/field_codecs.h"
#include "game/track/ai_state.h"

class AIManager : public engine::Component {
    ENGINE_COMPONENT(AIManager)
public:
    AIManager() = default;

    // Set every created opponent running, or stop them (for scene events).
    void StartAI();
    void StopAI();

    const std::vector<engine::Ref<AIState>>& AIList() const { return _aiList; }

    static void DeclareFields(engine::Fields<AIManager>& f) {
        f("_aiCount", &AIManager::_aiCount)("_aiTemplates", &AIManager::_aiTemplates)(
            "_startPositions", &AIManager::_startPositions);
    }

protected:
    void Start() override;

private:
    void SetRunning(bool running);

    std::vector<engine::Ref<AIState>> _aiList;
    int32_t _aiCount = 3;
    std::vector<std::string> _aiTemplates;
    std::vector<engine::Ref<engine::Transform>> _startPositions;
};
