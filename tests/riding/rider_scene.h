/*
 * Turns a few options into a running scene and gives tests the handles to drive it. SceneJson
 * writes a SceneOptions into a JSON scene, Build loads and activates that scene and looks up the
 * rider, the level and the flow, and the helpers then send pointer input, advance frames and query
 * the track or the ground. Build has to come first in a test, because Find, StartRun and
 * ProbeOnGround go through pointers it fills in.
 */
#pragma once
// The rider on the test track, as a level of the game scene would hold
// it: a level object (GameManager, PlayerState, the track, a countdown
// and a hint) activated by the level flow, the rider beside it. Frames run
// on the virtual clock at 60 per second; the pointer is scripted.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/scene_loader.h"
#include "engine/core/transform.h"
#include "engine/physics/physics.h"
#include "game/level/game_manager.h"
#include "game/level/level_manager.h"
#include "game/level/player_state.h"
#include "game/riding/player_controller.h"
#include "game/riding/spline_manager.h"
#include "engine/physics/character_joint.h"
#include "engine/fx/particle_system.h"

namespace rider_test {

using engine::GameObject;
using engine::Vector2;
using engine::Vector3;
using nlohmann::json;

struct SceneOptions {
    // Distance along the track, not a world coordinate: 30 starts the rider at the point 30 units
    // along the spline.
    float initPosition = 0.0f;
    bool canFall = false;
    bool startImmediately = true;
    bool showStartCounter = false;
    // Extra PlayerController settings, applied over the template's.
    json riderSettings = json::object();
    // Extra objects at the scene's root.
    json extraObjects = json::array();
};

inline json SceneJson(const SceneOptions& o) {
    json scene = json::parse(R"({"objects": [
        {"name": "LevelFlow",
         "components": [{"type": "LevelManager", "_levels": [{"ref": "level"}]}]},
        {"name": "Level", "id": "level", "active": false,
         "components": [
            {"type": "GameManager",
             "_camera": {"ref": "rider/FollowCamera"},
             "_counterCanvas": {"ref": "level/Counter"},
             "_countImages": [{"ref": "level/Counter/Three"}, {"ref": "level/Counter/Two"},
                              {"ref": "level/Counter/One"}],
             "_playerState": {"ref": "level"},
             "_tutorial": {"ref": "level/Hint"}},
            {"type": "PlayerState", "_controller": {"ref": "rider/Player"}}],
         "children": [
            {"name": "Track", "template": "TestTrack"},
            {"name": "Counter", "active": false,
             "children": [{"name": "Three", "active": false}, {"name": "Two", "active": false},
                          {"name": "One", "active": false}]},
            {"name": "Hint", "active": false}]},
        {"name": "Rider", "id": "rider", "template": "Rider",
         "overrides": [{"path": "Player", "type": "PlayerController"}]}]})");
    // These edits address the JSON above by position: object 1 is the level with GameManager as
    // its first component, and object 2 is the rider with its single override. Reordering the JSON
    // means changing the indices here.
    json& manager = scene["objects"][1]["components"][0];
    manager["_startImmediately"] = o.startImmediately;
    manager["_showStartCounter"] = o.showStartCounter;
    json& rider = scene["objects"][2]["overrides"][0];
    rider["InitPosition"] = o.initPosition;
    rider["_canFall"] = o.canFall;
    // Applied after the plain options, so a key given here, such as _canFall, replaces the value
    // just written.
    for (const auto& [key, value] : o.riderSettings.items()) rider[key] = value;
    for (const json& extra : o.extraObjects) scene["objects"].push_back(extra);
    return scene;
}

class RiderScene : public ::testing::Test {
protected:
    static constexpr double kFrame = 1.0 / 60.0;
    static constexpr int kScreenWidth = 1080;

    // Returns void because the ASSERT_ macros can only be used in a function that does.
    void Build(const SceneOptions& options = {}) {
        runtime.input().SetScreenSize(kScreenWidth, 1920);
        engine::LoadResult built =
            engine::SceneLoader::BuildScene(runtime, SceneJson(options), "rider_test", runtime.activeScene().handle);
        ASSERT_TRUE(built.ok()) << built.error;
        // Activation waits until the whole scene is built, so the references between level and
        // rider point at objects that already exist.
        for (GameObject* root : built.roots) runtime.Activate(*root);
        for (GameObject* root : built.roots) {
            if (root->name() == "Rider") riderRoot = root;
            if (root->name() == "LevelFlow") flow = root->GetComponent<LevelManager>();
        }
        ASSERT_NE(riderRoot, nullptr);
        rider = Find("Player")->GetComponent<PlayerController>();
        ASSERT_NE(rider, nullptr);
        ASSERT_NE(flow, nullptr);
        level = GameManager::Instance();
        ASSERT_NE(level, nullptr);
        Frame();  // first frame: placement, the level idles the rider
    }

    // Paths start below the rider's root, as in "Player/Model/Board", so objects of the level
    // cannot be reached. Gives null when nothing matches.
    GameObject* Find(const std::string& path) const {
        engine::Transform* t = riderRoot->transform()->Find(path);
        return t ? t->gameObject() : nullptr;
    }

    void Frame(double seconds = kFrame) { runtime.Tick(seconds); }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) Frame();
    }

    // The run starts as the start button would start it.
    void StartRun() { level->GameStart(); }

    void Press(Vector2 at) { runtime.input().PointerDown(at); }
    void MoveTo(Vector2 at) { runtime.input().PointerMove(at); }
    void Release(Vector2 at) { runtime.input().PointerUp(at); }

    // Repeats the edge test from outside the controller: a ray straight down from the probe, with
    // the controller's own ray length, against layer 8 only. Side 0 is the left probe and any
    // other value the right. Both probe objects must exist, as the lookup is not checked.
    bool ProbeOnGround(int side) const {
        const uint32_t ground = 1u << 8;
        const char* name = side == 0 ? "Player/ProbeLeft" : "Player/ProbeRight";
        return engine::Physics::Raycast(Find(name)->transform()->position(), Vector3::down(),
                                        PlayerController::kProbeRayLength, ground);
    }

    const engine::SplinePath& Track() const { return SplineManager::Instance()->Spline()->path(); }

    engine::Runtime runtime;
    // Null until Build has run. They point into the scene, and the fixture never deletes them.
    GameObject* riderRoot = nullptr;
    PlayerController* rider = nullptr;
    GameManager* level = nullptr;
    LevelManager* flow = nullptr;
};

}  // namespace rider_test
