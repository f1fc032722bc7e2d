/*
 * Scrolls material textures over simulated time and reads the offsets back from the renderer's
 * current material. BuildRoad pairs a mesh renderer with the animator, ticks advance the offsets
 * by speed times game time, and Offset looks a property up by its shader id. The tests also cover
 * the copy that protects the shared material, the animator removing itself when it has nothing to
 * do, and errors in the scene data.
 */
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/graphics/mesh_renderer.h"
#include "engine/graphics/shader.h"
#include "shell/core/material_texture_offset_animator.h"
#include "tests/scene_helpers/scene_helpers_fixture.h"
#include "tests/support/allocation_counter.h"

using namespace scene_helpers_test;
using MorvaneNamespace::MaterialTextureOffsetAnimator;

namespace {

class TextureScroll : public SceneHelpersTest {
protected:
    // An exact binary fraction, so eight frames add up to one second without rounding.
    static constexpr double kFrame = 0.125;
    GameObject* BuildRoad(const std::string& properties) {
        return Build(R"({"name": "Road", "components": [
            {"type": "MeshRenderer", "_mesh": "Box", "_material": "Road"},
            {"type": "MaterialTextureOffsetAnimator", "properties": )" + properties + "}]}");
    }
    static Vector2 Offset(const Material* m, const char* property) {
        return m->GetTextureOffset(Shader::PropertyToID(property));
    }
};

}  // namespace

TEST_F(TextureScroll, ScrollsEachPropertyByGameTimeFromZeroAndStopsWhilePaused) {
    GameObject* road = BuildRoad(R"([{"property": "_MainTex", "scrollSpeed": [0.5, 0]},
                                     {"property": "_DetailTex", "scrollSpeed": [0, -2]}])");
    auto* renderer = road->GetComponent<MeshRenderer>();
    Run(8, kFrame);  // 1 s
    // Fetched after the run, when the renderer already holds its own copy. The pointer is used
    // again after the later runs, so the animator has to keep scrolling this same copy.
    const Material* own = renderer->sharedMaterial();
    EXPECT_NE(own, Material::Load("Road").get()) << "the renderer scrolls a copy of its own";
    EXPECT_NEAR(Offset(own, "_MainTex").x, 0.5f, 1e-5f) << "half the texture's width per second";
    EXPECT_NEAR(Offset(own, "_MainTex").y, 0.0f, 1e-5f);
    EXPECT_NEAR(Offset(own, "_DetailTex").y, -2.0f, 1e-5f);
    EXPECT_EQ(Offset(Material::Load("Road").get(), "_MainTex"), Vector2{}) << "the shared asset is untouched";

    Time::SetTimeScale(0.0f);
    Run(8, kFrame);
    EXPECT_NEAR(Offset(own, "_MainTex").x, 0.5f, 1e-5f) << "no scrolling while paused";
    Time::SetTimeScale(1.0f);
    // Nine more seconds at 0.5 per second add 4.5 to the 0.5 reached before the pause, so the
    // paused second leaves no jump behind.
    Run(8 * 9, kFrame);
    EXPECT_NEAR(Offset(own, "_MainTex").x, 5.0f, 1e-4f) << "offsets grow without wrapping";
}

// The authored offset is replaced, not added to: after 0.125 s x is 0.125 and not 0.425, and y
// becomes 0 even though its scroll speed is 0.
TEST_F(TextureScroll, StartsFromZeroWhateverOffsetTheMaterialHad) {
    GameObject* road = Build(R"({"name": "Road", "components": [
        {"type": "MeshRenderer", "_mesh": "Box",
         "_material": {"textures": {"_MainTex": {"texture": "road", "offset": [0.3, 0.7]}}}},
        {"type": "MaterialTextureOffsetAnimator", "properties": [{"property": "_MainTex", "scrollSpeed": [1, 0]}]}]})");
    runtime.Tick(0.125);
    const Vector2 offset = Offset(road->GetComponent<MeshRenderer>()->sharedMaterial(), "_MainTex");
    EXPECT_NEAR(offset.x, 0.125f, 1e-5f);
    EXPECT_NEAR(offset.y, 0.0f, 1e-5f);
}

TEST_F(TextureScroll, AnEmptyListOrAMissingRendererRemovesTheAnimator) {
    LogCapture capture;
    GameObject* empty = BuildRoad("[]");
    // This object has neither a renderer nor a property list, and the missing renderer is still
    // reported. The road above has a renderer, so its empty list goes without a warning.
    GameObject* bare = Build(R"({"name": "Bare", "components": [{"type": "MaterialTextureOffsetAnimator"}]})");
    Run(1);
    EXPECT_EQ(empty->GetComponent<MaterialTextureOffsetAnimator>(), nullptr);
    EXPECT_EQ(bare->GetComponent<MaterialTextureOffsetAnimator>(), nullptr);
    EXPECT_EQ(capture.Count(LogLevel::Warning, "no renderer"), 1) << "only the missing renderer is worth a word";
}

TEST_F(TextureScroll, AnUnnamedPropertyIsAnErrorInTheSceneData) {
    LogCapture capture;
    // Calls the loader directly because the fixture's Build would count a refused object as a test
    // failure. The error must name both the source file and the position of the bad entry in the
    // list.
    LoadResult result = SceneLoader::BuildObject(runtime, Json::parse(R"({"name": "Road", "components": [
        {"type": "MaterialTextureOffsetAnimator", "properties": [{"property": "", "scrollSpeed": [1, 0]}]}]})"),
                                                 "level.json", nullptr, runtime.activeScene().handle);
    EXPECT_FALSE(result.ok());
    EXPECT_NE(result.error.find("level.json"), std::string::npos) << result.error;
    EXPECT_NE(result.error.find("properties/0"), std::string::npos) << result.error;
}

TEST_F(TextureScroll, WarmFramesAllocateNothing) {
    BuildRoad(R"([{"property": "_MainTex", "scrollSpeed": [0.5, 0]}, {"property": "_BumpMap", "scrollSpeed": [1, 1]}])");
    // The first frames take the one-time costs, such as giving the renderer its own material,
    // before counting starts.
    Run(3);
    testing_support::AllocationScope scope;
    Run(30);
    EXPECT_EQ(scope.allocations(), 0);
}
