#pragma once
// Small track scenes built from scene data: a closed test loop, solid
// ground patches and kinematic movers that cross trigger volumes.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "engine/core/runtime.h"
#include "engine/core/scene_loader.h"
#include "engine/core/transform.h"
#include "engine/path/spline_component.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"

namespace track_test {

using namespace engine;

class TrackTest : public ::testing::Test {
protected:
    // Exact in binary, so game times land on whole seconds.
    static constexpr double kFrame = 0.125;

    GameObject* Build(const std::string& text) {
        LoadResult result = SceneLoader::BuildObject(runtime, Json::parse(text), "test.json", nullptr, 0);
        EXPECT_TRUE(result.ok()) << result.error;
        if (!result.ok()) return nullptr;
        runtime.Activate(*result.roots.front());
        return result.roots.front();
    }
    // A horizontal square of solid ground centred on (x, y, z).
    void BuildGround(float x, float y, float z, float half) {
        auto corner = [&](float dx, float dz) {
            return "[" + std::to_string(x + dx) + ", " + std::to_string(y) + ", " + std::to_string(z + dz) + "]";
        };
        Build(R"({"name": "Ground", "components": [{"type": "MeshCollider", "vertices": [)" + corner(-half, -half) +
              ", " + corner(-half, half) + ", " + corner(half, half) + ", " + corner(half, -half) +
              R"(], "indices": [0, 1, 2, 0, 2, 3]}]})");
    }
    Rigidbody* BuildMover(const char* name, Vector3 at) {
        GameObject* o = Build(std::string(R"({"name": ")") + name + R"(", "position": [)" + std::to_string(at.x) + ", " +
                              std::to_string(at.y) + ", " + std::to_string(at.z) +
                              R"(], "components": [{"type": "Rigidbody", "isKinematic": true},
                                 {"type": "BoxCollider", "size": [0.5, 0.5, 0.5]}]})");
        return o->GetComponent<Rigidbody>();
    }
    // Moves a kinematic body along x over `frames` frames of one fixed step.
    void Glide(Rigidbody* body, float fromX, float toX, int frames) {
        for (int i = 1; i <= frames; ++i) {
            const Vector3 p = body->transform()->position();
            body->MovePosition({fromX + (toX - fromX) * static_cast<float>(i) / static_cast<float>(frames), p.y, p.z});
            runtime.Tick(runtime.time().fixedDeltaTime);
        }
    }
    void Run(int frames, double frame = kFrame) {
        for (int i = 0; i < frames; ++i) runtime.Tick(frame);
    }
    void RunUntil(double gameTime) {
        while (runtime.time().time + 1e-9 < gameTime) runtime.Tick(kFrame);
    }
    const SplinePath& PathOf(GameObject* road) { return road->GetComponent<SplineComponent>()->path(); }

    Runtime runtime;
};

inline void ExpectNear(Vector3 actual, Vector3 expected, float tolerance, const char* what = "") {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

}  // namespace track_test
