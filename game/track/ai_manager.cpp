/*
 * Start fills _aiList, and StartAI and StopAI later walk that list, so they reach only opponents
 * created by then. An unassigned position or a failed creation costs that one opponent and leaves
 * the others alone. Without a single usable template nothing is created and the list stays empty.
 */
#include "game/track/ai_manager.h"

#include <string>

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/runtime.h"
#include "engine/core/template.h"
#include "engine/core/transform.h"

ENGINE_REGISTER_COMPONENT(AIManager);

void AIManager::Start() {
    _aiList.clear();
    // Leaving here also keeps a negative count from turning into a huge size in the reserve below.
    if (_aiCount <= 0) return;

    // Unloadable names are reported by the loader and left out of the draw.
    std::vector<const engine::Template*> templates;
    for (const std::string& name : _aiTemplates)
        if (const engine::Template* t = engine::Template::Load(name)) templates.push_back(t);
    const int templateCount = static_cast<int>(templates.size());
    if (templateCount == 0) {
        engine::Log::Error("AI Manager has no usable opponent templates for " + std::to_string(_aiCount) +
                               " opponents!",
                           gameObject());
        return;
    }
    // Reported but not fatal: with 3 opponents wanted and 2 positions, the loop's second bound
    // stops it after 2.
    if (static_cast<int>(_startPositions.size()) < _aiCount)
        engine::Log::Error("AI Manager has " + std::to_string(_startPositions.size()) + " start positions for " +
                               std::to_string(_aiCount) + " opponents; only that many are created!",
                           gameObject());

    _aiList.reserve(static_cast<size_t>(_aiCount));
    engine::Runtime& runtime = engine::Runtime::Current();
    for (int i = 0; i < _aiCount && i < static_cast<int>(_startPositions.size()); ++i) {
        const engine::Template& source = *templates[static_cast<size_t>(engine::Random::Range(0, templateCount))];
        engine::Transform* start = _startPositions[static_cast<size_t>(i)].get();
        // A skipped position leaves no hole in _aiList, so an index there need not match the one
        // in _startPositions.
        if (!start) {
            engine::Log::Error("AI Manager's start position " + std::to_string(i) + " is unassigned!", gameObject());
            continue;
        }
        engine::GameObject* created = runtime.Instantiate(
            source, start->position(), engine::Quaternion::LookRotation(start->forward()));
        if (!created) continue;  // the loader said why
        AIState* state = created->GetComponent<AIState>();
        if (!state) {
            engine::Log::Error("Opponent template \"" + source.name() + "\" has no AI State at its root!",
                               gameObject());
            // Without an AIState it could not join _aiList, and StopAI would have no way to hold
            // it.
            runtime.Destroy(created);
            continue;
        }
        state->SetIsGameRunnig(true);
        _aiList.emplace_back(state);
    }
}

void AIManager::StartAI() { SetRunning(true); }
void AIManager::StopAI() { SetRunning(false); }

void AIManager::SetRunning(bool running) {
    for (const auto& ai : _aiList)
        if (ai) ai->SetIsGameRunnig(running);
}
