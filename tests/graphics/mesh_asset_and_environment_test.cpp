// Mesh assets are read strictly (a broken file names what is wrong and
// loads as nothing), renderers of one primitive shape share one mesh, and
// environments place the sun by the view and take turns in force.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "engine/core/assets.h"
#include "engine/core/fields.h"
#include "engine/core/runtime.h"
#include "engine/graphics/environment.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/mesh_renderer.h"

using namespace engine;

namespace {

// Lets mesh JSON be read outside a scene: warnings are dropped, and references to game objects are
// not followed up. Bad input still comes out of Read as a LoadError, which the tests below rely
// on.
class ThrowingContext : public BindContext {
public:
    void Warn(const std::string&) const override {}
    void DeferReference(std::string, std::function<void(GameObject*)>) override {}
};

TEST(MeshAsset, FlatArraysMakeAMeshWithNormalsComputedWhenLeftOut) {
    ThrowingContext ctx;
    // Three numbers make a vertex and three indices a triangle, so nine numbers and three indices
    // are one triangle lying flat on the ground.
    const Mesh m = Mesh::Read(Json::parse(R"({"vertices": [0, 0, 0, 0, 0, 1, 1, 0, 0], "indices": [0, 1, 2]})"), ctx);
    ASSERT_TRUE(m.IsValid());
    EXPECT_EQ(m.triangleCount(), 1);
    // Clockwise from above in a left-handed frame: the front faces up.
    EXPECT_NEAR(m.normals[0].y, 1.0f, 1e-5f);
}

TEST(MeshAsset, MalformedFilesAreRefusedSayingWhy) {
    // Each pair is a broken text and a piece of the message it must give. The first has 5 numbers,
    // which do not divide into threes; the second has 3 vertices, so 2 is the last index and 3 is
    // past it. Levels of detail go through the same checks, and may not hold levels of their own.
    const std::pair<const char*, const char*> bad[] = {
        {R"({"vertices": [0, 0, 0, 1, 0], "indices": [0, 0, 0]})", "groups of 3"},
        {R"({"vertices": [0, 0, 0, 0, 0, 1, 1, 0, 0], "indices": [0, 1, 3]})", "past the last vertex"},
        {R"({"vertices": [0, 0, 0, 0, 0, 1, 1, 0, 0], "indices": [0, 1, -2]})", "whole numbers"},
        {R"({"vertices": [0, 0, 0, 0, 0, 1, 1, 0, 0], "uv": [0, 0], "indices": [0, 1, 2]})", "one uv per vertex"},
        {R"({"vertices": [], "indices": []})", "needs vertices"},
        {R"({"vertices": [0, 0, 0, 0, 0, 1, 1, 0, 0], "indices": [0, 1, 2], "colours": []})", "unknown mesh field"},
        {R"({"vertices": [0, 0, "x", 0, 0, 1, 1, 0, 0], "indices": [0, 1, 2]})", "numbers only"},
        // Levels of detail: each a mesh of its own with the share of the
        // view below which it is drawn, coarser ones at smaller shares.
        {R"({"vertices": [0, 0, 0, 0, 0, 1, 1, 0, 0], "indices": [0, 1, 2], "lods": {}})", "array of levels"},
        {R"({"vertices": [0, 0, 0, 0, 0, 1, 1, 0, 0], "indices": [0, 1, 2],
             "lods": [{"vertices": [0, 0, 0, 0, 0, 1, 1, 0, 0], "indices": [0, 1, 2]}]})", "needs its \"screenHeight\""},
        {R"({"vertices": [0, 0, 0, 0, 0, 1, 1, 0, 0], "indices": [0, 1, 2],
             "lods": [{"screenHeight": 0, "vertices": [0, 0, 0, 0, 0, 1, 1, 0, 0], "indices": [0, 1, 2]}]})",
         "above 0"},
        {R"({"vertices": [0, 0, 0, 0, 0, 1, 1, 0, 0], "indices": [0, 1, 2],
             "lods": [{"screenHeight": 0.1, "vertices": [0, 0, 0, 0, 0, 1, 1, 0, 0], "indices": [0, 1, 2]},
                      {"screenHeight": 0.2, "vertices": [0, 0, 0, 0, 0, 1, 1, 0, 0], "indices": [0, 1, 2]}]})",
         "smaller screenHeight"},
        {R"({"vertices": [0, 0, 0, 0, 0, 1, 1, 0, 0], "indices": [0, 1, 2],
             "lods": [{"screenHeight": 0.1, "vertices": [0, 0, 0, 0, 0, 1, 1, 0, 0], "indices": [0, 1, 7]}]})",
         "past the last vertex"},
        {R"({"vertices": [0, 0, 0, 0, 0, 1, 1, 0, 0], "indices": [0, 1, 2],
             "lods": [{"screenHeight": 0.1, "vertices": [0, 0, 0, 0, 0, 1, 1, 0, 0], "indices": [0, 1, 2],
                       "lods": []}]})",
         "unknown level of detail field \"lods\""},
        {R"({"vertices": [0, 0, 0, 0, 0, 1, 1, 0, 0], "indices": [0, 1, 2], "screenHeight": 0.5})",
         "unknown mesh field"},
    };
    for (const auto& [json, why] : bad) {
        ThrowingContext ctx;
        Mesh read;
        // The text path refuses by returning false, without a reason; the reason is looked for in
        // the exception from the tree path below.
        EXPECT_FALSE(Mesh::ReadText(json, ctx, read)) << "the text path took " << json;
        try {
            Mesh::Read(Json::parse(json), ctx);
            // Reached when Read returns instead of throwing, which would mean that a broken mesh
            // was accepted.
            ADD_FAILURE() << "accepted " << json;
        } catch (const LoadError& e) {
            EXPECT_NE(std::string(e.what()).find(why), std::string::npos) << e.what();
        }
    }
}

// Meshes are read straight from their text; it gives what the JSON tree
// gives, to the bit, for every shipped mesh and for text it should take.
::testing::AssertionResult SameMesh(const Mesh& a, const Mesh& b) {
    // Compares bytes, so even 0 and -0 count as different, which == would not notice. The empty
    // check comes first because data() of an empty vector may be null, and memcmp must not be
    // given null even for a length of 0.
    auto same = [](const auto& x, const auto& y) {
        return x.size() == y.size() && (x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof(x[0])) == 0);
    };
    // Versions are left out on purpose: two meshes read apart have different ones even when their
    // contents agree.
    if (!same(a.vertices, b.vertices) || !same(a.normals, b.normals) || !same(a.uv, b.uv) || !same(a.indices, b.indices))
        return ::testing::AssertionFailure() << "the arrays differ";
    if (a.lods.size() != b.lods.size()) return ::testing::AssertionFailure() << "other levels of detail";
    for (size_t k = 0; k < a.lods.size(); ++k) {
        if (a.lods[k].screenHeight != b.lods[k].screenHeight) return ::testing::AssertionFailure() << "lod " << k;
        // Goes down into each level's own mesh and adds the level's number to the message on the
        // way back, so a failure says where the difference lies.
        if (auto r = SameMesh(*a.lods[k].mesh, *b.lods[k].mesh); !r) return r << " in lod " << k;
    }
    return ::testing::AssertionSuccess();
}

TEST(MeshAsset, TheTextPathReadsWhatTheTreeReads) {
    // Small texts that strain the number and field reading: loose white space, fields in another
    // order, an extra name, an empty list of levels, exponents, a negative zero, and
    // 18446744073709551615, the largest unsigned 64-bit number. The negative zero counts because
    // the comparison is by bits: both paths must treat its sign alike.
    std::vector<std::string> texts = {
        R"({"vertices": [0, 0, 0, 0, 0, 1, 1, 0, 0], "indices": [0, 1, 2]})",
        R"( { "name" : "n", "uv": [0, 0, 1, 0, 0, 1], "vertices": [0, -0, 1e-3, 0.5, 7, 1, 1, 0, 18446744073709551615],
              "normals": [0, 1, 0, 0, 1, 0, 0, 1, 0], "indices": [2, 1, 0], "lods": [] } )",
        R"({"vertices": [0, 0, 0, 0, 0, 1, 1, 0, 0], "indices": [0, 1, 2],
            "lods": [{"screenHeight": 0.2, "vertices": [0, 0, 0, 0, 0, 1, 1, 0, 0], "indices": [0, 1, 2]},
                     {"screenHeight": 1e-1, "vertices": [0, 0, 0, 0, 0, 2, 2, 0, 0], "indices": [0, 2, 1]}]})",
    };
    size_t shipped = 0;
    // Takes each entry directly inside the meshes folder, so a new mesh is covered without editing
    // the test, and an entry that cannot be read as text fails it.
    for (const auto& entry : std::filesystem::directory_iterator(Assets::Root() / "meshes")) {
        const auto text = Assets::ReadText("meshes/" + entry.path().filename().string());
        ASSERT_TRUE(text) << entry.path();
        texts.push_back(*text);
        ++shipped;
    }
    // Guards against a wrong asset root or a nearly empty folder, where the loop would pass with
    // little to compare.
    EXPECT_GE(shipped, 20u);
    for (const std::string& text : texts) {
        // A shipped mesh can be very long, so the first 80 characters stand for it in a failure
        // message.
        SCOPED_TRACE(text.substr(0, 80));
        ThrowingContext ctx;
        Mesh fromText;
        ASSERT_TRUE(Mesh::ReadText(text, ctx, fromText));
        EXPECT_TRUE(SameMesh(fromText, Mesh::Read(Json::parse(text), ctx)));
    }
}

TEST(MeshAsset, LevelsOfDetailLoadInOrderAndTheShippedPropsHaveSimplerOnes) {
    ThrowingContext ctx;
    // The full mesh is a square of two triangles over four vertices, and its one coarser level a
    // single triangle with vertices of its own.
    const Mesh m = Mesh::Read(Json::parse(R"({"vertices": [0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0, 1],
        "indices": [0, 1, 2, 2, 1, 3],
        "lods": [{"screenHeight": 0.2, "vertices": [0, 0, 0, 0, 0, 1, 1, 0, 0], "indices": [0, 1, 2]}]})"),
                              ctx);
    ASSERT_EQ(m.lods.size(), 1u);
    EXPECT_FLOAT_EQ(m.lods[0].screenHeight, 0.2f);
    EXPECT_EQ(m.lods[0].mesh->triangleCount(), 1);
    EXPECT_TRUE(m.lods[0].mesh->IsValid());
    const auto tree = Mesh::Load("PropTree");
    ASSERT_TRUE(tree);
    ASSERT_EQ(tree->lods.size(), 2u);
    // Multiplied before dividing: a tree of 300 triangles needs fewer than 200 in its first
    // coarser level, and fewer still in the second.
    EXPECT_LT(tree->lods[0].mesh->triangleCount(), tree->triangleCount() * 2 / 3);
    EXPECT_LT(tree->lods[1].mesh->triangleCount(), tree->lods[0].mesh->triangleCount());
}

TEST(MeshAsset, AnAuthoredAssetNameMustStayInsideTheAssets) {
    ThrowingContext ctx;
    MeshSource source;
    // A name with ".." would lead out of the asset folder, so it is refused while reading, before
    // any file is opened.
    EXPECT_THROW(FieldCodec<MeshSource>::Read(Json::parse(R"({"asset": "../../etc/passwd"})"), source, ctx), LoadError);
    // An asset brings its own dimensions, so naming one together with a size is refused rather
    // than one of the two being quietly dropped.
    EXPECT_THROW(FieldCodec<MeshSource>::Read(Json::parse(R"({"asset": "A", "size": [1, 1, 1]})"), source, ctx),
                 LoadError);
    FieldCodec<MeshSource>::Read(Json::parse(R"({"asset": "SkaterHead"})"), source, ctx);
    EXPECT_EQ(source.asset, "SkaterHead");
}

TEST(SharedPrimitives, RenderersOfOneShapeShareItsMeshAndOthersDoNot) {
    MeshSource box, same, other;
    other.size = {2, 1, 1};
    const auto a = box.Build(), b = same.Build(), c = other.Build();
    // Pointers are compared, not contents: two sources with equal settings must get the very same
    // mesh object. Code that edits a built mesh would therefore change it for other renderers too.
    EXPECT_EQ(a.get(), b.get());
    EXPECT_NE(a.get(), c.get());
    // A box 2 wide has its corners at x = 1 or x = -1; squaring gives 1 for both, so the check
    // does not depend on which corner comes first.
    EXPECT_NEAR(c->vertices[0].x * c->vertices[0].x, 1.0f, 1e-5f) << "the wider box is 2 wide";
    EXPECT_TRUE(a->lods.empty()) << "a box has nothing to simplify";
    MeshSource coin;
    coin.primitive = PrimitiveType::Cylinder;
    const auto round = coin.Build();
    ASSERT_EQ(round->lods.size(), 3u);
    // Starts at the full mesh and moves down one level per turn, so each count is compared with
    // its neighbour and not just with the full mesh. The pointer stays good because round owns the
    // whole chain.
    const Mesh* finer = round.get();
    for (const MeshLod& lod : round->lods) {
        EXPECT_TRUE(lod.mesh->IsValid());
        EXPECT_LT(lod.mesh->triangleCount(), finer->triangleCount()) << "each level simpler than the one before";
        finer = lod.mesh.get();
    }
}

// A version stands for the contents of one mesh object, so a change in the number can tell a
// holder that what it made from the mesh is out of date. Direct edits to the arrays need
// MarkChanged; copying and assigning give a new number by themselves.
TEST(MeshVersion, EveryMeshObjectAndEveryMarkedEditHasANewOne) {
    Mesh a = Mesh::Box();
    const uint64_t first = a.version.value();
    Mesh b = a;
    EXPECT_NE(b.version.value(), first) << "a copy is a mesh of its own";
    EXPECT_EQ(a.version.value(), first);
    a.MarkChanged();
    EXPECT_NE(a.version.value(), first);
    // Read before the assignment, since the object stays the same and just its number shows that
    // the contents were replaced.
    const uint64_t before = b.version.value();
    b = Mesh::Sphere();
    EXPECT_NE(b.version.value(), before) << "new contents in the same object";
    Mesh moved = std::move(b);
    // Moving must not leave two objects with one version, so the emptied source is checked as
    // well.
    EXPECT_NE(moved.version.value(), b.version.value());
}

TEST(EnvironmentSun, StandsWhereTheViewPutsItWhicheverWayTheCameraFaces) {
    Runtime runtime;
    Environment* e = GameObject::Create("Sky")->AddComponent<Environment>();
    // Straight ahead, sideways with a downward tilt, and backwards at a slant: the tilt shows that
    // camera pitch does not move the sun.
    for (const Vector3 forward : {Vector3{0, 0, 1}, Vector3{1, -0.3f, 0}, Vector3{-0.6f, 0, -0.8f}}) {
        // The height part is dropped, so the sun is placed by the camera's heading along the
        // ground.
        const Vector3 ahead = Vector3{forward.x, 0, forward.z}.normalized();
        // In this left-handed frame up cross ahead points right: (0, 1, 0) cross (0, 0, 1) is (1,
        // 0, 0).
        const Vector3 right = Vector3::Cross(Vector3::up(), ahead);
        // The angles are 30 degrees above the horizon and 0 to the side. The light's direction is
        // the way it travels, so along the heading it is -cos 30, about -0.866, and its height is
        // -sin 30, which is -0.5.
        e->SetSun(Color::white(), 1.0f, 30.0f, 0.0f);
        Vector3 d = e->SunDirection(forward);
        // Light from ahead travels back toward the camera, and down.
        EXPECT_NEAR(Vector3::Dot(d, ahead), -std::cos(30.0f * Mathf::Deg2Rad), 1e-4f);
        EXPECT_NEAR(d.y, -0.5f, 1e-4f);
        e->SetSun(Color::white(), 1.0f, 30.0f, 90.0f);
        d = e->SunDirection(forward);
        // Turned by 90 degrees, the whole level part of the light, about -0.866, lies along the
        // right axis and nothing is left along the heading.
        EXPECT_LT(Vector3::Dot(d, right), -0.8f) << "a sun on the right shines leftward";
        EXPECT_NEAR(Vector3::Dot(d, ahead), 0.0f, 1e-4f);
    }
}

// Works as a stack here: the second one takes over, turning its object off gives the first its
// place back, and with both off there is no current environment. Callers of current() must
// therefore be ready for null.
TEST(EnvironmentSun, TheLatestEnabledEnvironmentIsInForceUntilItGoes) {
    Runtime runtime;
    GameObject* first = GameObject::Create("First");
    Environment* a = first->AddComponent<Environment>();
    GameObject* second = GameObject::Create("Second");
    Environment* b = second->AddComponent<Environment>();
    EXPECT_EQ(Environment::current(), b);
    second->SetActive(false);
    EXPECT_EQ(Environment::current(), a);
    first->SetActive(false);
    EXPECT_EQ(Environment::current(), nullptr);
}

}  // namespace
