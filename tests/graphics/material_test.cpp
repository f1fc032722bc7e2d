/*
 * Checks how materials are shared, copied and loaded, and that the built-in mesh shapes are sound.
 * A renderer draws with a shared Material until its own copy is asked for; the copy then takes the
 * slot, so edits stay with that renderer, while edits to the asset reach the renderers still
 * sharing it. Colours and texture settings are keyed by ids that Shader gives for property names.
 * Loading goes by name below the asset root, which is global state, so the loading test sets its
 * own and puts the old one back. Tests that create game objects first set up a Runtime.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "engine/core/assets.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/scene_loader.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/mesh_renderer.h"
#include "engine/graphics/shader.h"

using namespace engine;

namespace {

// An id is settled by the name alone, so asking twice gives the same number and code may keep it.
// A negative id has no name and gives an empty string.
TEST(Shader, PropertyIdsAreStableAndNamed) {
    const int id = Shader::PropertyToID("_BaseColor");
    EXPECT_EQ(Shader::PropertyToID("_BaseColor"), id);
    EXPECT_NE(Shader::PropertyToID("_MainTex"), id);
    EXPECT_EQ(Shader::PropertyName(id), "_BaseColor");
    EXPECT_EQ(Shader::PropertyName(-3), "");
}

TEST(Material, RendererCopyOnAccessLeavesTheSharedAssetAlone) {
    Runtime runtime;
    auto wall = std::make_shared<Material>("Wall");
    const int baseColor = Shader::PropertyToID("_BaseColor");
    wall->SetColor(baseColor, Color::red());
    MeshRenderer* a = GameObject::Create("A")->AddComponent<MeshRenderer>();
    MeshRenderer* b = GameObject::Create("B")->AddComponent<MeshRenderer>();
    a->SetSharedMaterial(wall);
    b->SetSharedMaterial(wall);

    // Asking for material() is what makes the copy; sharedMaterial() just reads the slot. Code
    // that only wants to look should use the latter, or the renderer stops following its asset.
    Material* own = a->material();
    ASSERT_NE(own, wall.get());
    EXPECT_EQ(a->material(), own);        // made once
    EXPECT_EQ(a->sharedMaterial(), own);  // and now it is what the renderer draws with
    EXPECT_EQ(own->name(), "Wall (Instance)");
    own->SetColor(baseColor, Color::blue());
    own->SetTextureOffset("_MainTex", {0.5f, 0});
    EXPECT_EQ(wall->GetColor(baseColor), Color::red());
    EXPECT_EQ(b->sharedMaterial()->GetColor(baseColor), Color::red());
    // Set by name above and read by id here: both ways reach the same property. The asset still
    // has the default offset of zero.
    EXPECT_EQ(wall->GetTextureOffset(Shader::PropertyToID("_MainTex")), Vector2{});
    EXPECT_EQ(own->mainTextureOffset(), (Vector2{0.5f, 0}));
    EXPECT_EQ(own->color(), Color::blue());  // main colour follows _BaseColor

    // Editing the shared asset reaches every renderer still sharing it.
    wall->SetColor(baseColor, Color::green());
    EXPECT_EQ(b->sharedMaterial()->GetColor(baseColor), Color::green());

    // Opened this late so that it holds just the warning from the read below. Reading a colour
    // that was not set gives black and a warning, not a failure.
    LogCapture log;
    EXPECT_EQ(wall->GetColor("_Missing"), Color::black());
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "_Missing"));
}

TEST(Material, RendererListHasASlotPerMaterialEachCopiedOnItsOwn) {
    Runtime runtime;
    // Board uses the list form with an empty middle slot, and Wheel the single form, which must
    // come out as a list of one.
    const Json scene = Json::parse(R"({"objects": [{"name": "Board", "components": [
        {"type": "MeshRenderer", "_materials": [{"colors": {"_Color": [1, 0, 0]}}, null, {"colors": {"_Color": [0, 0, 1]}}]}]},
        {"name": "Wheel", "components": [{"type": "MeshRenderer", "_material": {"colors": {"_Color": [0, 1, 0]}}}]}]})");
    LoadResult result = SceneLoader::BuildScene(runtime, scene, "test.json", runtime.activeScene().handle);
    ASSERT_TRUE(result.ok()) << result.error;
    MeshRenderer* board = result.roots[0]->GetComponent<MeshRenderer>();
    MeshRenderer* wheel = result.roots[1]->GetComponent<MeshRenderer>();
    ASSERT_EQ(board->materialCount(), 3);
    ASSERT_EQ(wheel->materialCount(), 1);
    // A copy of the list, which keeps the authored materials alive and at hand for comparison
    // after the renderer's slots have been given others.
    const MaterialList authored = board->sharedMaterials();
    EXPECT_EQ(authored[0]->color(), Color::red());
    EXPECT_EQ(authored[1], nullptr);
    EXPECT_EQ(authored[2]->color(), Color::blue());
    EXPECT_EQ(board->sharedMaterial(), authored[0].get());

    // Slot 0 alone changes through the single-material calls.
    auto plain = std::make_shared<Material>("Plain");
    board->SetSharedMaterial(plain);
    EXPECT_EQ(board->sharedMaterials(), (MaterialList{plain, nullptr, authored[2]}));

    // Own copies: one per filled slot, made once, the assets left alone.
    const MaterialList own = board->materials();
    ASSERT_EQ(own.size(), 3u);
    EXPECT_NE(own[0], plain);
    EXPECT_EQ(own[1], nullptr);
    EXPECT_NE(own[2], authored[2]);
    EXPECT_EQ(own[2]->name(), authored[2]->name() + " (Instance)");
    // The lists compare by pointer, so equality here means that the second call made no new
    // copies.
    EXPECT_EQ(board->materials(), own);
    EXPECT_EQ(board->sharedMaterials(), own);
    // The list is const but the materials it points to are not, so this edits the board's own copy
    // in slot 2.
    own[2]->SetColor(Color::green());
    EXPECT_EQ(authored[2]->color(), Color::blue());

    // Replacing the list puts the assets back, shared again.
    board->SetSharedMaterials({authored[2]});
    // The list's length sets the slot count, so three slots become one and both copies leave the
    // renderer.
    EXPECT_EQ(board->materialCount(), 1);
    EXPECT_FALSE(board->hasInstancedMaterial());
    EXPECT_EQ(board->sharedMaterial(), authored[2].get());
}

TEST(Material, LoadsByNameAndReportsBadFiles) {
    const auto dir = std::filesystem::temp_directory_path() / "skater_material_test";
    std::filesystem::create_directories(dir / "materials");
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before anything loads it.
    std::ofstream(dir / "materials/Road.json")
        << R"({"shader": "Unlit", "colors": {"_Color": "#ff8000"}, "textures": {"_MainTex": {"texture": "road", "scale": [2, 1]}}})";
    std::ofstream(dir / "materials/Broken.json") << R"({"colors": {"_Color": "red"}})";
    const auto previous = Assets::Root();
    Assets::SetRoot(dir);

    auto road = Material::Load("Road");
    ASSERT_NE(road, nullptr);
    EXPECT_EQ(Material::Load("Road"), road);  // one asset, shared
    EXPECT_EQ(road->shader(), "Unlit");
    // In #ff8000 the green byte is hex 80, which is 128, or about 0.502 of full.
    EXPECT_NEAR(road->color().g, 128.0f / 255.0f, 1e-3f);
    EXPECT_EQ(road->GetTextureScale(Shader::PropertyToID("_MainTex")), (Vector2{2, 1}));

    LogCapture log;
    EXPECT_EQ(Material::Load("Broken"), nullptr);
    // The message leads from the file down to the field, so an author can find the bad value.
    EXPECT_TRUE(log.Contains(LogLevel::Error, "materials/Broken.json/colors/_Color"));
    EXPECT_EQ(Material::Load("Nope"), nullptr);
    EXPECT_EQ(Material::Load("../escape"), nullptr);
    // One error for each refused load: a bad colour, a name with no file, and a name that climbs
    // out of the materials folder. Road loaded before the capture began.
    EXPECT_EQ(log.Count(LogLevel::Error), 3);
    Assets::SetRoot(previous);
}

// The triangle counts are written as products of the shape's divisions: the plane's 2 by 2 cells
// give 8 triangles, and the ribbon's three points make two stretches of 2, so 4. The sphere's 192
// includes the slivers at its poles, which the loop below passes over.
TEST(Mesh, PrimitivesAreConsistentAndFaceOutward) {
    const std::vector<Vector3> line{{0, 0, 0}, {0, 0, 1}, {1, 0, 2}};
    const struct {
        const char* name;
        Mesh mesh;
        int triangles;
    } cases[] = {
        {"box", Mesh::Box({1, 2, 3}), 12},
        {"sphere", Mesh::Sphere(1.0f, 12, 8), 12 * 8 * 2},
        {"capsule", Mesh::Capsule(0.5f, 2.0f, 12, 4), 12 * 9 * 2},
        {"cylinder", Mesh::Cylinder(0.5f, 2.0f, 12), 12 * 2 + 12 * 2},
        {"plane", Mesh::Plane(10, 10, 2), 8},
        {"ribbon", Mesh::Ribbon(line, 0.5f), 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.mesh.IsValid());
        EXPECT_EQ(c.mesh.triangleCount(), c.triangles);
        for (size_t t = 0; t < c.mesh.indices.size(); t += 3) {
            const Vector3 a = c.mesh.vertices[c.mesh.indices[t]];
            const Vector3 b = c.mesh.vertices[c.mesh.indices[t + 1]];
            const Vector3 d = c.mesh.vertices[c.mesh.indices[t + 2]];
            // The cross product follows the winding of the corners, so a negative dot with the
            // first corner's normal would mean a triangle wound to face inward.
            const Vector3 face = Vector3::Cross(b - a, d - a);
            // A triangle with two corners in one place has no area, and so no direction to
            // compare.
            if (face.sqrMagnitude() < 1e-12f) continue;  // pole slivers
            EXPECT_GE(Vector3::Dot(face, c.mesh.normals[c.mesh.indices[t]]), 0.0f);
        }
    }
    // The ribbon is as wide as asked, across the line.
    const Mesh ribbon = Mesh::Ribbon(line, 0.5f);
    EXPECT_NEAR(Vector3::Distance(ribbon.vertices[0], ribbon.vertices[1]), 0.5f, 1e-5f);
    // One point gives no direction to lay the width across, so the result is an empty mesh.
    EXPECT_TRUE(Mesh::Ribbon(std::span<const Vector3>(line.data(), 1), 1.0f).vertices.empty());
}

}  // namespace
