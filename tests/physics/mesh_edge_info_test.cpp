/*
 * Checks that the engine's GenerateInternalEdgeInfo fills a btTriangleInfoMap exactly as Bullet's
 * own btGenerateInternalEdgeInfo does. CompareWithBullet builds the same mesh twice, runs one
 * generator on each copy, and reduces the outcome to a Comparison whose text names a mismatch. One
 * test feeds it the collider meshes of the shipped roads, the other small hand-made meshes with
 * awkward edges. Both also check the generator's return value, which tells whether the map came
 * from positions; the maps must match either way.
 */
#include <gtest/gtest.h>

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>
#include <btBulletDynamicsCommon.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/physics/mesh_edge_info.h"
#include "tests/physics/level_roads.h"

using namespace engine;

namespace {

// A triangle mesh shape over packed floats, as the mesh collider builds one.
struct MeshShape {
    // Bullet keeps raw pointers into both vectors and to the triangle array, so neither vector may
    // be resized afterwards and the struct must stay where it was built. The arrays are filled
    // before the shape is made because its constructor builds the bounding volume tree from them.
    MeshShape(const std::vector<Vector3>& v, std::vector<int> i) : indices(std::move(i)) {
        for (const Vector3& p : v) vertices.insert(vertices.end(), {p.x, p.y, p.z});
        btIndexedMesh part;
        part.m_numTriangles = static_cast<int>(indices.size() / 3);
        part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(indices.data());
        part.m_triangleIndexStride = 3 * static_cast<int>(sizeof(int));
        part.m_numVertices = static_cast<int>(v.size());
        part.m_vertexBase = reinterpret_cast<const unsigned char*>(vertices.data());
        part.m_vertexStride = 3 * static_cast<int>(sizeof(float));
        triangles.addIndexedMesh(part, PHY_INTEGER);
        shape = std::make_unique<btBvhTriangleMeshShape>(&triangles, true);
    }
    int vertexCount() const { return static_cast<int>(vertices.size() / 3); }
    int triangleCount() const { return static_cast<int>(indices.size() / 3); }

    std::vector<float> vertices;
    std::vector<int> indices;
    btTriangleIndexVertexArray triangles;
    // Declared last so that it is destroyed first, while the arrays it points into still exist.
    std::unique_ptr<btBvhTriangleMeshShape> shape;
};

struct Comparison {
    bool fromPositions = false;
    // Size of Bullet's map, not of ours.
    int entries = 0;
    std::string difference;  // empty when both maps hold the same entries, bit for bit
};

Comparison CompareWithBullet(const std::vector<Vector3>& vertices, const std::vector<int>& indices) {
    // Each generator attaches its map to the shape it is given, and Bullet's returns early if a
    // map is already there, so the two can't share one shape.
    MeshShape ours(vertices, indices), bullets(vertices, indices);
    btTriangleInfoMap ourMap, bulletMap;
    Comparison result;
    result.fromPositions = GenerateInternalEdgeInfo(*ours.shape, ours.vertices.data(), ours.vertexCount(),
                                                    ours.indices.data(), ours.triangleCount(), ourMap);
    btGenerateInternalEdgeInfo(bullets.shape.get(), &bulletMap);
    result.entries = bulletMap.size();
    if (ours.shape->getTriangleInfoMap() != &ourMap) result.difference = "the map is not set on the shape";
    if (ourMap.size() != bulletMap.size())
        result.difference = std::to_string(ourMap.size()) + " entries against " + std::to_string(bulletMap.size());
    // Walking Bullet's map alone is enough: the sizes are equal by now, so if each of its distinct
    // keys is found in ours, ours has no extra ones. The loop stops at the first difference.
    for (int i = 0; i < bulletMap.size() && result.difference.empty(); ++i) {
        const btHashInt key = bulletMap.getKeyAtIndex(i);
        const btTriangleInfo* theirs = bulletMap.getAtIndex(i);
        // Looked up by key, not by position, so the two generators may insert triangles in
        // different orders.
        const btTriangleInfo* mine = ourMap.find(key);
        // Comparing bytes is stricter than comparing floats: an edge angle of -0 against 0 counts
        // as a difference.
        if (!mine || std::memcmp(mine, theirs, sizeof(btTriangleInfo)) != 0)
            result.difference = "triangle " + std::to_string(key.getUid1()) + " differs";
    }
    return result;
}

TEST(MeshEdgeInfo, EveryLevelRoadGetsBulletsOwnMapFromItsPositions) {
    const std::vector<LevelRoad> roads = ShippedLevelRoads();
    for (const LevelRoad& road : roads) {
        const RibbonGeometry& geometry = road.geometry;
        const Comparison compared = CompareWithBullet(geometry.colliderVertices, geometry.colliderIndices);
        SCOPED_TRACE(road.level);
        EXPECT_EQ(compared.difference, "");
        EXPECT_TRUE(compared.fromPositions) << "the road went the slow way";
        // Six indices make two triangles, so this asks for entries on more than half of them: 600
        // indices are 200 triangles and need over 100 entries.
        EXPECT_GT(compared.entries, geometry.colliderIndices.size() / 6) << "most triangles have neighbours";
    }
    // Keeps the test from passing on an empty or shortened list of roads.
    EXPECT_GE(roads.size(), 20u);
}

TEST(MeshEdgeInfo, OddMeshesGetBulletsOwnMapToo) {
    struct Case {
        const char* name;
        std::vector<Vector3> vertices;
        std::vector<int> indices;
        bool fromPositions;
    };
    // In "repeated corners", indices 2 and 3 name the same points as 4 and 5, so the common edge
    // shows only by position. In "degenerate", the first triangle's corners lie on one line.
    const std::vector<Case> cases = {
        // A folded strip: flat, then a ridge, then a valley.
        {"strip",
         {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {1, 0, 1}, {2, 0.5f, 0}, {2, 0.5f, 1}, {3, 0, 0}, {3, 0, 1}},
         {0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5, 4, 5, 6, 6, 5, 7},
         true},
        // Two squares meeting at an edge whose corners are repeated, not shared.
        {"repeated corners",
         {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {1, 0, 1}, {1, 0, 0}, {1, 0, 1}, {2, 0.2f, 0}, {2, 0.2f, 1}},
         {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7},
         true},
        // Three faces on one edge: the order of the neighbours matters.
        {"three on an edge",
         {{0, 0, 0}, {0, 0, 1}, {1, 0, 0.5f}, {-1, 0, 0.5f}, {0, 1, 0.5f}},
         {0, 1, 2, 1, 0, 3, 0, 1, 4},
         false},
        // A sliver with no area next to a whole triangle.
        {"degenerate",
         {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1, 0, 1}},
         {0, 1, 2, 0, 3, 1},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Comparison compared = CompareWithBullet(c.vertices, c.indices);
        EXPECT_EQ(compared.difference, "");
        EXPECT_EQ(compared.fromPositions, c.fromPositions);
    }
}

}  // namespace
