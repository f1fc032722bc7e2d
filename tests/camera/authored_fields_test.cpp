// Components built from scene data: the authored field names bind, and a
// bad value is refused with the place it sits.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/anim/animation.h"
#include "engine/anim/animator.h"
#include "engine/camera/camera.h"
#include "engine/camera/virtual_camera.h"
#include "engine/core/runtime.h"
#include "engine/core/scene_loader.h"
#include "engine/fx/particle_system.h"
#include "engine/fx/trail_renderer.h"
#include "engine/graphics/mesh_renderer.h"

using namespace engine;

namespace {

// Loads one scene that holds a component of each kind, then checks each by its behaviour after
// activation, not just by stored fields. The rig finds its target through the "rider" id given to
// another object in the same data.
TEST(AuthoredFields, SceneDataBuildsEveryComponent) {
    Runtime runtime;
    const Json scene = Json::parse(R"({"objects": [
      {"name": "Rider", "id": "rider", "components": [
        {"type": "Animator", "_defaultState": "Ride",
         "_states": [{"name": "Ride", "length": 1, "loop": true}, {"name": "Flip", "length": 0.5, "next": "Ride"}],
         "_transitions": [{"to": "Flip", "condition": "Flip"}],
         "_parameters": [{"name": "Flip", "type": 3}]},
        {"type": "Animation", "_clips": [{"name": "Show", "length": 0.25}], "_playAutomatically": false},
        {"type": "ParticleSystem", "_main": {"startLifetime": [0.5, 1], "gravityModifier": 0.5, "maxParticles": 50,
         "playOnAwake": false}, "_emission": {"rateOverTime": 0, "bursts": [{"time": 0, "count": 5}]},
         "_shape": {"shapeType": 1, "radius": 0.2}},
        {"type": "TrailRenderer", "_time": 0.3, "_material": {"colors": {"_Color": [1, 0, 0]}}},
        {"type": "MeshRenderer", "_mesh": {"primitive": "Capsule", "radius": 0.3, "height": 1.8}}]},
      {"name": "Main Camera", "tag": "MainCamera", "components": [{"type": "Camera", "_fieldOfView": 50}]},
      {"name": "Rig", "components": [{"type": "VirtualCamera", "m_Priority": 11, "m_Follow": {"ref": "rider"},
        "m_Lens": {"FieldOfView": 48}, "m_Transposer": {"m_FollowOffset": [0, 1, -2.59], "m_ZDamping": 0},
        "m_Noise": {"m_AmplitudeGain": 0, "m_NoiseProfile": {"position": [[0.1, 1], [0.1, 1], [0, 1]]}}}]}]})");
    LoadResult result = SceneLoader::BuildScene(runtime, scene, "test.json", runtime.activeScene().handle);
    ASSERT_TRUE(result.ok()) << result.error;
    for (GameObject* root : result.roots) runtime.Activate(*root);

    GameObject* rider = result.roots[0];
    Animator* animator = rider->GetComponent<Animator>();
    // Parameter type 3 must bind as a trigger for this to work. The transition names no source
    // state, and it still leaves the default state "Ride" within one tick.
    animator->SetTrigger("Flip");
    runtime.Tick(1.0 / 60);
    EXPECT_EQ(animator->currentStateName(), "Flip");
    EXPECT_TRUE(rider->GetComponent<Animation>()->Play("Show"));
    ParticleSystem* ps = rider->GetComponent<ParticleSystem>();
    EXPECT_TRUE(ps->isStopped());
    ps->Play();
    runtime.Tick(1.0 / 60);
    // With a rate of 0 the only particles come from the burst of 5 at time 0. Lifetimes start at
    // 0.5 s, so none has died after one tick.
    EXPECT_EQ(ps->particleCount(), 5);
    EXPECT_FLOAT_EQ(rider->GetComponent<TrailRenderer>()->sharedMaterial()->color().r, 1.0f);
    EXPECT_EQ(rider->GetComponent<MeshRenderer>()->mesh()->triangleCount() > 0, true);
    // The camera itself was authored with 50, so 48 shows that the rig's lens has taken over the
    // main camera.
    EXPECT_FLOAT_EQ(Camera::main()->fieldOfView(), 48.0f);
    // The rider stands at the origin, so the camera's z is the follow offset's z. The noise
    // profile has amplitudes, but its gain of 0 keeps them out of the position.
    EXPECT_NEAR(Camera::main()->transform()->position().z, -2.59f, 1e-5f);
}

// Each case is well-formed JSON with one unusable value, and the load must fail with the path to
// it. The paths include array indices, such as /_states/0, so an author can tell which entry is
// wrong.
TEST(AuthoredFields, BadValuesNameTheirPlace) {
    Runtime runtime;
    const struct {
        const char* component;
        const char* where;
    } cases[] = {
        {R"({"type": "Animator", "_states": [{"name": "A", "length": 0}]})", "/_states/0"},
        {R"({"type": "ParticleSystem", "_main": {"maxParticles": -4}})", "/_main"},
        {R"({"type": "MeshRenderer", "_mesh": "Teapot"})", "/_mesh"},
        {R"({"type": "VirtualCamera", "m_Lens": {"FieldOfView": 200}})", "/m_Lens"},
        {R"({"type": "Animation", "_clips": [{"name": "X", "length": 1, "wrapMode": 3}]})", "/_clips/0"},
    };
    for (const auto& c : cases) {
        // The component text goes inside the components array; the closing "]}]}" ends that array,
        // the object, the objects array and the scene.
        const Json scene = Json::parse(std::string(R"({"objects": [{"name": "A", "components": [)") + c.component + "]}]}");
        LoadResult result = SceneLoader::BuildScene(runtime, scene, "bad.json", runtime.activeScene().handle);
        EXPECT_FALSE(result.ok()) << c.component;
        // A substring match: the error may carry more text around the path, or a longer path, and
        // still pass.
        EXPECT_NE(result.error.find(c.where), std::string::npos) << result.error;
    }
}

}  // namespace
