#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/runtime.h"
#include "engine/core/scene_loader.h"
#include "engine/graphics/mesh_renderer.h"
#include "engine/path/spline_ribbon.h"
#include "engine/physics/mesh_collider.h"

using namespace engine;

namespace {

// A road object as a level authors one: spline, ribbon, renderer, collider.
Json Road(float firstX, float width, float x) {
    return {{"name", "Track"},
            {"position", {x, 0, 0}},
            {"components",
             {{{"type", "SplineComponent"}, {"_controlPoints", {{firstX, 0, 0}, {0, 0, 40}, {-30, 0, 0}, {0, 0, -40}}}},
              {{"type", "SplineRibbon"}, {"_width", width}, {"_gaps", {{10, 14}}}},
              {{"type", "MeshRenderer"}},
              {{"type", "MeshCollider"}}}}};
}

// The same world path laid by a road object elsewhere: its frame differs.
Json RoadBeside(float x) {
    return {{"name", "Pair"},
            {"children",
             {{{"name", "Spline"},
               {"id", "spline"},
               {"components", {{{"type", "SplineComponent"}, {"_controlPoints", {{30, 0, 0}, {0, 0, 40}, {-30, 0, 0}, {0, 0, -40}}}}}}},
              {{"name", "Track"},
               {"position", {x, 0, 0}},
               {"components", {{{"type", "SplineRibbon"}, {"_spline", {{"ref", "spline"}}}}, {{"type", "MeshRenderer"}}}}}}}};
}

SplineRibbon& Lay(Runtime& runtime, const Json& road) {
    LoadResult built = SceneLoader::BuildObject(runtime, road, "road.json", nullptr, runtime.activeScene().handle);
    EXPECT_TRUE(built.ok()) << built.error;
    runtime.Activate(*built.roots.front());
    GameObject* root = built.roots.front();
    if (auto* ribbon = root->GetComponent<SplineRibbon>()) return *ribbon;
    return *root->GetComponentInChildren<SplineRibbon>();
}

}  // namespace

// Roads are kept by what decides them, so a level laid again reuses its
// road, and any change of path, setting or frame builds a new one.
TEST(SplineRibbon, RoadsWithTheSameInputsShareOneBuildAndAnyChangeBuildsAnew) {
    Runtime runtime;
    const SplineRibbon& first = Lay(runtime, Road(30, 4, 0));
    const SplineRibbon& again = Lay(runtime, Road(30, 4, 0));
    ASSERT_GT(first.geometry().colliderVertices.size(), 0u);
    EXPECT_EQ(&again.geometry(), &first.geometry());
    EXPECT_EQ(again.GetComponent<MeshRenderer>()->mesh(), &first.geometry().mesh);

    const SplineRibbon& bent = Lay(runtime, Road(31, 4, 0));
    const SplineRibbon& wider = Lay(runtime, Road(30, 5, 0));
    const SplineRibbon& moved = Lay(runtime, Road(30, 4, 2));
    for (const SplineRibbon* other : {&bent, &wider, &moved}) EXPECT_NE(&other->geometry(), &first.geometry());

    // A new build is laid from its own inputs.
    RibbonGeometry expected;
    SplinePath path;
    ASSERT_TRUE(path.Build(std::vector<Vector3>{{30, 0, 0}, {0, 0, 40}, {-30, 0, 0}, {0, 0, -40}}));
    RibbonSettings settings;
    settings.gaps.push_back({10, 14, 0});
    ASSERT_TRUE(BuildSplineRibbon(path, settings, expected));
    const auto& vertices = moved.geometry().colliderVertices;
    ASSERT_EQ(vertices.size(), expected.colliderVertices.size());
    for (size_t i = 0; i < vertices.size(); i += 97) {
        // The spline moved with its object; the road is laid in the object's frame.
        EXPECT_NEAR(vertices[i].x, expected.colliderVertices[i].x, 1e-4f) << i;
        EXPECT_NEAR(vertices[i].z, expected.colliderVertices[i].z, 1e-4f) << i;
    }
    EXPECT_NE(wider.geometry().colliderVertices[0].x, first.geometry().colliderVertices[0].x);

    const SplineRibbon& here = Lay(runtime, RoadBeside(0));
    const SplineRibbon& beside = Lay(runtime, RoadBeside(2));
    ASSERT_NE(&beside.geometry(), &here.geometry());
    EXPECT_NEAR(beside.geometry().mesh.vertices[5].x, here.geometry().mesh.vertices[5].x - 2, 1e-4f);
}
