/*
 * Checks that MeshBvh builds the same quantized tree as Bullet, and that MeshShapeCache hands out
 * shapes that carry a tree and are shared by content. DifferenceFromBullet builds both trees from
 * one mesh and returns the first mismatch as text, so an empty string means equal and a failing
 * test names what differs. The level roads supply real meshes and hand-made cases supply the
 * awkward ones.
 */
#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/physics/mesh_bvh.h"
#include "engine/physics/mesh_shape_cache.h"
#include "tests/physics/level_roads.h"

using namespace engine;

namespace {

// Reads a tree's insides, which Bullet keeps protected.
struct TreeInsides : btOptimizedBvh {
    // The pointer to member is named through the derived class, which satisfies the protected
    // access check, yet its type belongs to btQuantizedBvh, where the member is declared. It
    // therefore applies to any tree without a cast, and no TreeInsides object is ever made.
    static const QuantizedNodeArray& Nodes(const btQuantizedBvh& t) {
        return t.*(&TreeInsides::m_quantizedContiguousNodes);
    }
    static const BvhSubtreeInfoArray& Headers(const btQuantizedBvh& t) { return t.*(&TreeInsides::m_SubtreeHeaders); }
    static int NodeCount(const btQuantizedBvh& t) { return t.*(&TreeInsides::m_curNodeIndex); }
    static int HeaderCount(const btQuantizedBvh& t) { return t.*(&TreeInsides::m_subtreeHeaderCount); }
    static const btVector3& Low(const btQuantizedBvh& t) { return t.*(&TreeInsides::m_bvhAabbMin); }
    static const btVector3& High(const btQuantizedBvh& t) { return t.*(&TreeInsides::m_bvhAabbMax); }
    static const btVector3& Scale(const btQuantizedBvh& t) { return t.*(&TreeInsides::m_bvhQuantization); }
};

// Comparing bytes is stricter than ==: 0.0f and -0.0f count as different. The fourth float of a
// btVector3 is padding here and is left out.
bool SameXyz(const btVector3& a, const btVector3& b) { return std::memcmp(a.m_floats, b.m_floats, 3 * sizeof(float)) == 0; }

// Empty when the tree and bounds built here are Bullet's own, bit for bit.
std::string DifferenceFromBullet(const std::vector<Vector3>& points, const std::vector<int>& indices) {
    std::vector<float> vertices;
    for (const Vector3& p : points) vertices.insert(vertices.end(), {p.x, p.y, p.z});
    const int triangleCount = static_cast<int>(indices.size() / 3);
    // Bullet's array keeps these pointers instead of copying the data, so vertices and indices
    // must outlive both the shape and the build below. The const_cast only satisfies the parameter
    // type.
    btTriangleIndexVertexArray triangles(triangleCount, const_cast<int*>(indices.data()), 3 * sizeof(int),
                                         static_cast<int>(points.size()), vertices.data(), 3 * sizeof(float));
    // The last argument stops the shape from building a tree of its own; it is made only to supply
    // the bounds that the reference tree is then built with.
    btBvhTriangleMeshShape bullets(&triangles, true, false);  // bounds as Bullet finds them
    btOptimizedBvh theirs;
    theirs.build(&triangles, true, bullets.getLocalAabbMin(), bullets.getLocalAabbMax());

    MeshBounds bounds;
    const auto ours = MeshBvh::Build(vertices.data(), indices.data(), triangleCount, bounds);
    if (!ours) return "not built";
    if (!SameXyz(bounds.min, bullets.getLocalAabbMin()) || !SameXyz(bounds.max, bullets.getLocalAabbMax()))
        return "other bounds";
    // Bounds and scale are compared before the nodes because node boxes are stored as integers
    // relative to them; with another scale, equal nodes would mean different boxes.
    if (!SameXyz(TreeInsides::Low(*ours), TreeInsides::Low(theirs)) ||
        !SameXyz(TreeInsides::High(*ours), TreeInsides::High(theirs)) ||
        !SameXyz(TreeInsides::Scale(*ours), TreeInsides::Scale(theirs)))
        return "other quantization";
    // The count in use is compared, not the array's size, since Bullet sizes the array for two
    // nodes per triangle while a binary tree with n leaves needs 2n - 1: 1999 nodes for 1000
    // triangles, with one slot spare.
    const int nodes = TreeInsides::NodeCount(theirs);
    if (TreeInsides::NodeCount(*ours) != nodes)
        return std::to_string(TreeInsides::NodeCount(*ours)) + " nodes against " + std::to_string(nodes);
    for (int i = 0; i < nodes; ++i)
        if (std::memcmp(&TreeInsides::Nodes(*ours)[i], &TreeInsides::Nodes(theirs)[i], sizeof(btQuantizedBvhNode)) != 0)
            return "node " + std::to_string(i) + " differs";
    const int headers = TreeInsides::Headers(theirs).size();
    if (TreeInsides::Headers(*ours).size() != headers || TreeInsides::HeaderCount(*ours) != TreeInsides::HeaderCount(theirs))
        return std::to_string(TreeInsides::Headers(*ours).size()) + " subtrees against " + std::to_string(headers);
    for (int i = 0; i < headers; ++i)
        if (std::memcmp(&TreeInsides::Headers(*ours)[i], &TreeInsides::Headers(theirs)[i], sizeof(btBvhSubtreeInfo)) != 0)
            return "subtree " + std::to_string(i) + " differs";
    return "";
}

TEST(MeshBvh, EveryLevelRoadGetsBulletsOwnTree) {
    const std::vector<LevelRoad> roads = ShippedLevelRoads();
    for (const LevelRoad& road : roads) {
        SCOPED_TRACE(road.level);
        EXPECT_EQ(DifferenceFromBullet(road.geometry.colliderVertices, road.geometry.colliderIndices), "");
    }
    // Without this the loop would pass on an empty or shortened list of roads.
    EXPECT_GE(roads.size(), 20u);
}

TEST(MeshBvh, OddMeshesGetBulletsOwnTreeToo) {
    // The fixed seed gives the same soup on each run, so a failing node number can be reproduced.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> spread(-50.0f, 50.0f);
    std::vector<Vector3> soup;
    std::vector<int> soupIndices;
    for (int i = 0; i < 3000; ++i) {
        soup.push_back({spread(random), spread(random), spread(random)});
        // No vertex is shared: 3000 points taken in order make 1000 separate triangles.
        soupIndices.push_back(i);
    }
    // Many equal centres: the split at the mean leaves one side empty.
    std::vector<Vector3> stack;
    std::vector<int> stackIndices;
    for (int i = 0; i < 200; ++i) {
        // All 200 triangles have the same centre, so none lies beyond the mean on any axis. Bullet
        // then halves the range by count, 200 into 100 and 100, and the builder has to do
        // likewise.
        stack.insert(stack.end(), {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}});
        stackIndices.insert(stackIndices.end(), {3 * i, 3 * i + 1, 3 * i + 2});
    }
    struct Case {
        const char* name;
        std::vector<Vector3> vertices;
        std::vector<int> indices;
    };
    // The signed zeros matter because the bounds are compared by bytes. The far vertex belongs to
    // no triangle, so bounds taken over the vertex array instead of the triangles would reach 1e6
    // and differ from Bullet's.
    const std::vector<Case> cases = {
        {"one triangle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}},
        {"flat pair with signed zeros", {{-0.0f, 0, 0}, {1, -0.0f, 0}, {0, 0, -0.0f}, {1, 0, 1}}, {0, 1, 2, 2, 1, 3}},
        {"unused far vertex", {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1e6f, 1e6f, 1e6f}}, {0, 1, 2}},
        {"random soup", soup, soupIndices},
        {"stacked copies", stack, stackIndices},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DifferenceFromBullet(c.vertices, c.indices), "");
    }
}

// A null result is how the builder declines a mesh, here for a coordinate of 2e18 and for a count
// of no triangles.
TEST(MeshBvh, LeavesToBulletWhatItCannotMatch) {
    const std::vector<float> huge = {0, 0, 0, 2e18f, 0, 0, 0, 0, 1};
    const std::vector<int> indices = {0, 1, 2};
    MeshBounds bounds;
    EXPECT_EQ(MeshBvh::Build(huge.data(), indices.data(), 1, bounds), nullptr);
    EXPECT_EQ(MeshBvh::Build(huge.data(), indices.data(), 0, bounds), nullptr);
}

// The cache's shapes carry that tree, and the shape answers as Bullet's.
TEST(MeshShapeCache, ShapesCarryBulletsTreeAndFindByContent) {
    const std::vector<LevelRoad> roads = ShippedLevelRoads();
    ASSERT_FALSE(roads.empty());
    const RibbonGeometry& road = roads.front().geometry;
    MeshShapeCache cache;
    // Results are compared by pointer below: the same pointer means the cache found an existing
    // shape, another means it made a new one.
    const auto shape = cache.Get(road.colliderVertices, road.colliderIndices, {1, 1, 1}, true);
    auto* mesh = dynamic_cast<btBvhTriangleMeshShape*>(shape.get());
    ASSERT_NE(mesh, nullptr);
    ASSERT_NE(mesh->getOptimizedBvh(), nullptr);
    EXPECT_NE(mesh->getTriangleInfoMap(), nullptr);

    btVector3 low, high;
    mesh->getAabb(btTransform::getIdentity(), low, high);
    EXPECT_LT(low.x(), high.x());

    // The same content from another copy finds it; an edit does not.
    const std::vector<Vector3> copy = road.colliderVertices;
    // The copy's vertices lie at another address, so only a lookup by content can return the first
    // shape.
    EXPECT_EQ(cache.Get(copy, road.colliderIndices, {1, 1, 1}, true), shape);
    std::vector<Vector3> edited = road.colliderVertices;
    // Moving a single vertex in the middle of the array must be enough to miss.
    edited[edited.size() / 2].y += 0.25f;
    const auto other = cache.Get(edited, road.colliderIndices, {1, 1, 1}, true);
    EXPECT_NE(other, shape);
    EXPECT_NE(cache.Get(road.colliderVertices, road.colliderIndices, {2, 1, 1}, true), shape);
    EXPECT_NE(cache.Get(road.colliderVertices, road.colliderIndices, {1, 1, 1}, false), shape);
    // The four are the original, the edited mesh, the one scaled by 2 along x and the one with the
    // last argument false; the copy added none. The last two results were dropped at once but
    // still count.
    EXPECT_EQ(cache.size(), 4);
}

}  // namespace
