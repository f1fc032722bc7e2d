// Roads of an inactive object's children prepared ahead on the background
// worker (Runtime::PrepareAhead) against the same roads built in place.
#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/background_worker.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/scene_loader.h"
#include "engine/path/spline_component.h"
#include "engine/path/spline_ribbon.h"
#include "engine/physics/mesh_collider.h"
#include "engine/physics/mesh_shape_cache.h"
#include "engine/physics/physics_world.h"
#include "tests/support/allocation_counter.h"

using namespace engine;

namespace {

struct TreeInsides : btOptimizedBvh {
    static const QuantizedNodeArray& Nodes(const btQuantizedBvh& t) {
        return t.*(&TreeInsides::m_quantizedContiguousNodes);
    }
    static int NodeCount(const btQuantizedBvh& t) { return t.*(&TreeInsides::m_curNodeIndex); }
};

template <class T>
bool SameBytes(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// Empty when both shapes hold the same tree, bounds and seam map, bit for bit.
std::string ShapeDifference(const btCollisionShape& a, const btCollisionShape& b) {
    auto& x = const_cast<btBvhTriangleMeshShape&>(dynamic_cast<const btBvhTriangleMeshShape&>(a));
    auto& y = const_cast<btBvhTriangleMeshShape&>(dynamic_cast<const btBvhTriangleMeshShape&>(b));
    if (std::memcmp(&x.getLocalAabbMin(), &y.getLocalAabbMin(), sizeof(btVector3)) != 0 ||
        std::memcmp(&x.getLocalAabbMax(), &y.getLocalAabbMax(), sizeof(btVector3)) != 0)
        return "other bounds";
    const btOptimizedBvh* tx = x.getOptimizedBvh();
    const btOptimizedBvh* ty = y.getOptimizedBvh();
    if (!tx || !ty) return "no tree";
    if (TreeInsides::NodeCount(*tx) != TreeInsides::NodeCount(*ty)) return "other node count";
    for (int i = 0; i < TreeInsides::NodeCount(*tx); ++i)
        if (std::memcmp(&TreeInsides::Nodes(*tx)[i], &TreeInsides::Nodes(*ty)[i], sizeof(btQuantizedBvhNode)) != 0)
            return "node " + std::to_string(i) + " differs";
    const btTriangleInfoMap* mx = x.getTriangleInfoMap();
    const btTriangleInfoMap* my = y.getTriangleInfoMap();
    if (!mx || !my) return "no seam map";
    if (mx->size() != my->size()) return "other seam count";
    for (int i = 0; i < mx->size(); ++i) {
        const btTriangleInfo* other = my->find(mx->getKeyAtIndex(i));
        if (!other || std::memcmp(mx->getAtIndex(i), other, sizeof(btTriangleInfo)) != 0)
            return "seam of triangle " + std::to_string(mx->getKeyAtIndex(i).getUid1()) + " differs";
    }
    return {};
}

// A level as authored: inactive, its road two frames down (moved, turned
// and scaled), with the ribbon's own settings. `bend` makes each road of
// a test its own, so no road is found from another test's build.
std::string LevelText(float bend, const std::string& ribbonFields = R"("_width": 5.5, "_gaps": [[10, 14]])") {
    const std::string b = std::to_string(bend);
    return R"({"objects": [
        {"name": "Level", "active": false, "position": [3, 1, -2], "rotation": [0, 30, 0], "scale": 1.5, "children": [
            {"name": "Course", "position": [0.5, 0, 4], "rotation": [5, -10, 2], "scale": [1, 2, 0.75], "children": [
                {"name": "Track", "position": [1, 0.25, 0], "components": [
                    {"type": "SplineComponent", "_controlPoints": [[)" + b + R"(, 0, 0], [0, 1, 40], [-30, 0, 0], [0, -1, -40]]},
                    {"type": "SplineRibbon", )" + ribbonFields + R"(},
                    {"type": "MeshRenderer"},
                    {"type": "MeshCollider"}]}]}]}]})";
}

struct LoadedLevel {
    GameObject* level = nullptr;
    std::shared_ptr<const PreparedScene> scene;
};

LoadedLevel Load(Runtime& runtime, const std::string& text) {
    LoadedLevel loaded;
    loaded.scene = std::make_shared<const PreparedScene>(text);
    LoadResult built = SceneLoader::BuildScene(runtime, loaded.scene, "level.json", runtime.activeScene().handle);
    EXPECT_TRUE(built.ok()) << built.error;
    for (GameObject* root : built.roots) runtime.Activate(*root);
    loaded.level = built.roots.empty() ? nullptr : built.roots.front();
    return loaded;
}

// Waits until the worker has run everything handed to it so far.
void DrainWorker() {
    auto marker = std::make_shared<BackgroundJob>([] {});
    ASSERT_TRUE(BackgroundWorker::Submit(marker));
    for (int i = 0; i < 10000 && !marker->ran(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(marker->ran());
}

// The road laid from the built track's own Transform, as the ribbon does
// in place.
RibbonGeometry InPlaceRoad(SplineComponent& spline, const RibbonSettings& settings) {
    const Transform& frame = *spline.transform();
    std::vector<Vector3> world;
    for (const Vector3& p : spline.controlPoints()) world.push_back(frame.TransformPoint(p));
    SplinePath path;
    EXPECT_TRUE(path.Build(world));
    RibbonGeometry road;
    EXPECT_TRUE(BuildSplineRibbon(path, settings, road));
    for (Vector3& v : road.mesh.vertices) v = frame.InverseTransformPoint(v);
    for (Vector3& n : road.mesh.normals) n = frame.InverseTransformDirection(n).normalized();
    for (Vector3& v : road.colliderVertices) v = frame.InverseTransformPoint(v);
    return road;
}

class RoadsBuiltAhead : public ::testing::Test {
protected:
    void TearDown() override { BackgroundWorker::SetMode(BackgroundWorker::Mode::kAuto); }
};

}  // namespace

// Ahead on the worker (done before the level wakes, or still queued or
// under way when it wakes) or in place, the level gets the same road and
// collision shape, bit for bit, and the load builds no shape of its own
// when one was prepared.
TEST_F(RoadsBuiltAhead, AreTheRoadsBuiltInPlaceBitForBit) {
    enum class When { kDoneBefore, kAtWake, kNoWorker };
    const struct {
        When when;
        const char* name;
    } cases[] = {{When::kDoneBefore, "built before the level wakes"},
                 {When::kAtWake, "still waiting or under way when it wakes"},
                 {When::kNoWorker, "no worker: built in place"}};
    float bend = 31.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BackgroundWorker::SetMode(c.when == When::kNoWorker ? BackgroundWorker::Mode::kNever
                                                            : BackgroundWorker::Mode::kAlways);
        Runtime runtime;
        const LoadedLevel loaded = Load(runtime, LevelText(bend += 1.0f));
        ASSERT_NE(loaded.level, nullptr);
        EXPECT_EQ(runtime.PrepareAhead(*loaded.level), c.when != When::kNoWorker);
        if (c.when == When::kDoneBefore) DrainWorker();
        MeshShapeCache& shapes = runtime.Service<PhysicsWorld>().meshShapes();
        const int builtBefore = shapes.builtByGet();

        loaded.level->SetActive(true);
        auto* track = GameObject::Find("Track");
        ASSERT_NE(track, nullptr);
        EXPECT_EQ(shapes.builtByGet() - builtBefore, c.when == When::kNoWorker ? 1 : 0);

        RibbonSettings settings;
        settings.width = 5.5f;
        settings.gaps.push_back({10, 14, 0});
        const RibbonGeometry expected = InPlaceRoad(*track->GetComponent<SplineComponent>(), settings);
        const RibbonGeometry& road = track->GetComponent<SplineRibbon>()->geometry();
        ASSERT_GT(road.colliderIndices.size(), 0u);
        EXPECT_TRUE(SameBytes(road.colliderVertices, expected.colliderVertices));
        EXPECT_TRUE(SameBytes(road.colliderIndices, expected.colliderIndices));
        EXPECT_TRUE(SameBytes(road.mesh.vertices, expected.mesh.vertices));
        EXPECT_TRUE(SameBytes(road.mesh.normals, expected.mesh.normals));
        EXPECT_TRUE(SameBytes(road.mesh.indices, expected.mesh.indices));

        const Vector3 scale = track->transform()->lossyScale();
        const auto held = shapes.Get(road.colliderVertices, road.colliderIndices, scale, true);
        const auto fresh = MeshShapeCache::Build(road.colliderVertices, road.colliderIndices, scale, true);
        const MeshCollider* collider = track->GetComponent<MeshCollider>();
        ASSERT_TRUE(collider->smoothSeams());
        EXPECT_EQ(ShapeDifference(*held, *MeshShapeCache::ShapeOf(*fresh)), "");
    }
}

// What was prepared is found only by its exact inputs: a level moved
// after its road was built ahead lays a new one from where it is now.
TEST_F(RoadsBuiltAhead, AChangedInputIsNeverServedAStaleBuild) {
    BackgroundWorker::SetMode(BackgroundWorker::Mode::kAlways);
    Runtime runtime;
    const LoadedLevel loaded = Load(runtime, LevelText(52.0f));
    ASSERT_TRUE(runtime.PrepareAhead(*loaded.level));
    DrainWorker();
    loaded.level->transform()->SetLocalPosition({3, 1.5f, -2});
    MeshShapeCache& shapes = runtime.Service<PhysicsWorld>().meshShapes();
    const int builtBefore = shapes.builtByGet();

    loaded.level->SetActive(true);
    auto* track = GameObject::Find("Track");
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(shapes.builtByGet() - builtBefore, 1);
    RibbonSettings settings;
    settings.width = 5.5f;
    settings.gaps.push_back({10, 14, 0});
    const RibbonGeometry expected = InPlaceRoad(*track->GetComponent<SplineComponent>(), settings);
    EXPECT_TRUE(SameBytes(track->GetComponent<SplineRibbon>()->geometry().colliderVertices, expected.colliderVertices));
}

// A road or a description that cannot be built ahead is built in place
// when the level wakes, and reported there exactly as without a worker.
TEST_F(RoadsBuiltAhead, AFaultAheadIsReportedAsInPlace) {
    const struct {
        const char* name;
        std::string ribbonFields;
        const char* message;
    } cases[] = {
        {"a setting the road refuses", R"("_width": -2)", "width must be a positive number"},
        {"a value of the wrong kind", R"("_width": "wide")",
         "level.json: /objects/0/children/0/children/0/components/1/_width: expected a number"},
    };
    float bend = 61.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> reported[2];
        bend += 1.0f;
        for (int ahead = 0; ahead < 2; ++ahead) {
            BackgroundWorker::SetMode(ahead ? BackgroundWorker::Mode::kAlways : BackgroundWorker::Mode::kNever);
            Runtime runtime;
            const LoadedLevel loaded = Load(runtime, LevelText(bend, c.ribbonFields));
            ASSERT_NE(loaded.level, nullptr);
            EXPECT_EQ(runtime.PrepareAhead(*loaded.level), ahead == 1);
            if (ahead) DrainWorker();
            LogCapture log;
            loaded.level->SetActive(true);
            EXPECT_TRUE(log.Contains(LogLevel::Error, c.message));
            for (const LogEntry& e : log.entries()) reported[ahead].push_back(e.message);
        }
        EXPECT_EQ(reported[1], reported[0]);
    }
}

// A preparation never used goes with its runtime, queued, under way or
// done, and the worker goes on serving the next.
TEST_F(RoadsBuiltAhead, APreparationNeverUsedIsLetGoWithItsRuntime) {
    BackgroundWorker::SetMode(BackgroundWorker::Mode::kAlways);
    for (int drained = 0; drained < 2; ++drained) {
        {
            Runtime runtime;
            const LoadedLevel loaded = Load(runtime, LevelText(81.0f + static_cast<float>(drained)));
            ASSERT_TRUE(runtime.PrepareAhead(*loaded.level));
            if (drained) DrainWorker();
        }
        DrainWorker();
    }
}

// Asked for while a scene loads (as a level's Awake does), a preparation
// waits until the load and its first frame are over: until then the
// worker would only contend with them. The worker then builds it, and its
// allocations are counted apart from the frame's.
TEST_F(RoadsBuiltAhead, APreparationAskedForDuringALoadGoesToTheWorkerAfterIt) {
    BackgroundWorker::SetMode(BackgroundWorker::Mode::kAlways);
    const std::filesystem::path previous = Assets::Root();
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("skater-built-ahead-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "scenes");
    std::ofstream(root / "scenes" / "Level.json") << LevelText(71.0f);
    Assets::SetRoot(root);
    {
        Runtime runtime;
        ASSERT_TRUE(runtime.LoadSceneNow("Level"));
        std::vector<GameObject*> roots;
        runtime.RootsOf(runtime.activeScene().handle, roots);
        ASSERT_EQ(roots.size(), 1u);
        GameObject* level = roots.front();
        ASSERT_TRUE(runtime.PrepareAhead(*level));
        const long long before = testing_support::BackgroundAllocationCount();
        DrainWorker();
        EXPECT_EQ(testing_support::BackgroundAllocationCount(), before);  // held

        runtime.Tick(1.0 / 60);
        runtime.Tick(1.0 / 60);
        DrainWorker();
        EXPECT_GT(testing_support::BackgroundAllocationCount(), before);  // built on the worker

        MeshShapeCache& shapes = runtime.Service<PhysicsWorld>().meshShapes();
        const int builtBefore = shapes.builtByGet();
        level->SetActive(true);
        EXPECT_EQ(shapes.builtByGet(), builtBefore);
        ASSERT_NE(GameObject::Find("Track"), nullptr);
    }
    Assets::SetRoot(previous);
    std::filesystem::remove_all(root);
}
