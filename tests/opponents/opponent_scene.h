#pragma once
// Opponents on the test track (a closed loop 4 units wide: a straight up
// x = 0 from z = 0 to 60, a right-hand half circle to x = 40, the straight
// back and a half circle home; its start line is a trigger point at z = 2).
// Frames run on the virtual clock at 60 per second; randomness is seeded.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/random.h"
#include "engine/core/runtime.h"
#include "engine/core/scene_loader.h"
#include "engine/core/transform.h"
#include "game/riding/spline_manager.h"
#include "game/track/ai_manager.h"
#include "game/track/ai_state.h"
#include "game/track/player_position.h"
#include "game/track/skater_controller.h"
#include "game/track/support_controller.h"

namespace opponents_test {

using engine::GameObject;
using engine::Vector3;
using nlohmann::json;

inline json Vec(Vector3 v) { return json::array({v.x, v.y, v.z}); }

// An opponent entry of the scene: template, pose and settings laid over
// the template's (keyed by component type on the skater object).
struct RivalOptions {
    std::string name = "Rival";
    std::string templateName = "Opponent";
    Vector3 position;
    float yaw = 0.0f;
    bool driven = true;  // false: the driver is off, the test writes the inputs
    json skater = json::object();
    json driver = json::object();
};

inline json RivalJson(const RivalOptions& o) {
    json skater = {{"path", "Skater"}, {"type", "SkaterController"}};
    for (const auto& [k, v] : o.skater.items()) skater[k] = v;
    json driver = {{"path", "Skater"}, {"type", "SupportController"}};
    for (const auto& [k, v] : o.driver.items()) driver[k] = v;
    return {{"name", o.name},
            {"template", o.templateName},
            {"position", Vec(o.position)},
            {"rotation", json::array({0.0f, o.yaw, 0.0f})},
            {"overrides", json::array({skater, driver})}};
}

class OpponentScene : public ::testing::Test {
protected:
    static constexpr double kFrame = 1.0 / 60.0;

    void SetUp() override { engine::Random::InitState(1234); }

    // The track plus `objects` at the scene's root.
    void Build(const json& objects) {
        json scene = {{"objects", json::array({{{"name", "Track"}, {"template", "TestTrack"}}})}};
        for (const json& o : objects) scene["objects"].push_back(o);
        engine::LoadResult built =
            engine::SceneLoader::BuildScene(runtime, scene, "opponents_test", runtime.activeScene().handle);
        ASSERT_TRUE(built.ok()) << built.error;
        for (GameObject* root : built.roots) runtime.Activate(*root);
        roots = built.roots;
    }

    // One opponent from a template entry; the first frame has run.
    void BuildRival(const RivalOptions& options) {
        Build(json::array({RivalJson(options)}));
        if (HasFatalFailure()) return;
        rival = Rival(options.name);
        ASSERT_NE(rival, nullptr);
        Driver(rival)->SetEnabled(options.driven);
        Frame();
    }

    GameObject* Root(const std::string& name) const {
        for (GameObject* root : roots)
            if (root->name() == name) return root;
        return nullptr;
    }
    AIState* Rival(const std::string& name) const {
        GameObject* root = Root(name);
        return root ? root->GetComponent<AIState>() : nullptr;
    }
    static SkaterController* Skater(const AIState* ai) { return ai->Controller(); }
    static engine::Rigidbody* Body(const AIState* ai) { return ai->Controller()->Body(); }
    static PlayerPosition* Progress(const AIState* ai) { return ai->Controller()->GetComponent<PlayerPosition>(); }
    static SupportController* Driver(const AIState* ai) {
        return ai->Controller()->GetComponent<SupportController>();
    }
    static AnimCharacter* Anim(const AIState* ai) { return ai->Controller()->GetComponent<AnimCharacter>(); }

    const engine::SplinePath& Track() const { return SplineManager::Instance()->Spline()->path(); }
    // Horizontal distance of a point from the track's centre line.
    float OffTrack(Vector3 p) const {
        Vector3 centre = Track().PointAtDistance(Track().ClosestDistance(p));
        centre.y = p.y = 0.0f;
        return Vector3::Distance(centre, p);
    }
    // Half the road's width at a distance along the track (narrowed from 30 to 45).
    static float HalfWidth(float distance) { return distance >= 30.0f && distance <= 45.0f ? 1.25f : 2.0f; }

    void Frame(double seconds = kFrame) { runtime.Tick(seconds); }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) Frame();
    }

    engine::Runtime runtime;
    std::vector<GameObject*> roots;
    AIState* rival = nullptr;
};

}  // namespace opponents_test
