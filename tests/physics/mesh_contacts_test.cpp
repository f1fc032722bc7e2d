#include <gtest/gtest.h>

#include <LinearMath/btPoolAllocator.h>
#include <btBulletCollisionCommon.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/physics/mesh_contact_algorithm.h"
#include "tests/physics/bullet_bits.h"

using namespace engine;

namespace {

// A bumpy grid of triangles, `cells` by `cells` quads one unit wide.
struct Grid {
    explicit Grid(int cells, float margin) {
        auto height = [](int x, int z) { return 0.15f * std::sin(0.9f * x) + 0.1f * std::cos(1.3f * z); };
        for (int z = 0; z < cells; ++z)
            for (int x = 0; x < cells; ++x) {
                const btVector3 a(x, height(x, z), z), b(x + 1, height(x + 1, z), z);
                const btVector3 c(x, height(x, z + 1), z + 1), d(x + 1, height(x + 1, z + 1), z + 1);
                mesh.addTriangle(a, c, b);
                mesh.addTriangle(b, c, d);
            }
        shape = std::make_unique<btBvhTriangleMeshShape>(&mesh, true);
        shape->setMargin(margin);
    }
    btTriangleMesh mesh;
    std::unique_ptr<btBvhTriangleMeshShape> shape;
};

// A collision world with the mesh, and a mover of the given shape on it;
// with or without the mesh contact algorithm. The one added first is the
// first of the pair Bullet dispatches.
struct World {
    World(btCollisionShape& ground, btCollisionShape& moverShape, bool meshContacts, bool moverFirst,
          const btTransform& meshPose = btTransform::getIdentity(), bool multipoint = false) {
        btDefaultCollisionConstructionInfo info;
        if (meshContacts) info.m_customCollisionAlgorithmMaxElementSize = MeshContactAlgorithmSize();
        configuration = std::make_unique<btDefaultCollisionConfiguration>(info);
        // Bullet's convex algorithm then adds searches from perturbed poses.
        if (multipoint) configuration->setConvexConvexMultipointIterations();
        dispatcher = std::make_unique<btCollisionDispatcher>(configuration.get());
        if (meshContacts) {
            EXPECT_TRUE(RegisterMeshContacts(*dispatcher));
        }
        world = std::make_unique<btCollisionWorld>(dispatcher.get(), &broadphase, configuration.get());
        mesh.setCollisionShape(&ground);
        mesh.setWorldTransform(meshPose);
        mover.setCollisionShape(&moverShape);
        if (moverFirst) world->addCollisionObject(&mover);
        world->addCollisionObject(&mesh);
        if (!moverFirst) world->addCollisionObject(&mover);
    }
    ~World() {
        world->removeCollisionObject(&mover);
        world->removeCollisionObject(&mesh);
    }

    // The mesh side's manifold points after a collision pass with the
    // mover at `pose`, in Bullet's order.
    std::vector<btManifoldPoint> Touch(const btTransform& pose) {
        mover.setWorldTransform(pose);
        world->performDiscreteCollisionDetection();
        return bullet_bits::ManifoldPoints(*dispatcher);
    }

    std::unique_ptr<btDefaultCollisionConfiguration> configuration;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    btDbvtBroadphase broadphase;
    std::unique_ptr<btCollisionWorld> world;
    btCollisionObject mesh, mover;
};

using bullet_bits::SamePoint;

// Triangles standing apart, each with its own trouble: a plain one, one
// upright like a wall, a sliver, one a few millimetres across, one with
// two vertices in one place and one whose vertices lie on a line. The
// probes are the places to touch them at: every vertex, edge middle and
// centre, with the triangle's normal (none for the degenerate ones).
struct Islands {
    struct Probe {
        btVector3 at;
        btVector3 normal;
    };
    explicit Islands(float margin) {
        const btVector3 corners[][3] = {
            {{-1, 0, -1}, {1, 0.1f, -0.8f}, {0, 0.05f, 1.2f}},
            {{3, 0, 0}, {5, 0, 0}, {4, 1.5f, 0.2f}},
            {{6.5f, 0, 0}, {9.5f, 0, 0.001f}, {8, 0.0005f, 0.02f}},
            {{0, 0, 8}, {0.004f, 0, 8}, {0.002f, 0.001f, 8.003f}},
            {{-1, 0, 4}, {-1, 0, 4}, {1, 0.2f, 4.5f}},
            {{3, 0, 4}, {4, 0, 4}, {5, 0, 4}},
        };
        for (const auto& t : corners) {
            mesh.addTriangle(t[0], t[1], t[2]);
            btVector3 normal = (t[1] - t[0]).cross(t[2] - t[0]);
            normal = normal.length2() > 1e-12f ? normal.normalized() : btVector3(0, 0, 0);
            for (int i = 0; i < 3; ++i) {
                probes.push_back({t[i], normal});
                probes.push_back({(t[i] + t[(i + 1) % 3]) * 0.5f, normal});
            }
            probes.push_back({(t[0] + t[1] + t[2]) / 3.0f, normal});
        }
        shape = std::make_unique<btBvhTriangleMeshShape>(&mesh, true);
        shape->setMargin(margin);
    }
    btTriangleMesh mesh;
    std::unique_ptr<btBvhTriangleMeshShape> shape;
    std::vector<Probe> probes;
};

}  // namespace

// The rider's case (a capsule, alone or as an offset child of a compound),
// a sphere and a box, sliding, rolling and sinking over a bumpy mesh: hovering
// just inside and just outside the contact distance, resting, sunk in,
// below the mesh and across its edges; and Bullet's multipoint convex
// algorithm, which ours must leave to Bullet. Bullet's own algorithm and
// ours (which skips triangles out of reach and runs Bullet's search
// itself) must leave the same points, bit for bit.
TEST(MeshContacts, SameManifoldsAsBulletsOwnAlgorithm) {
    btCapsuleShape capsule(0.3f, 1.2f);
    btSphereShape sphere(0.25f);
    btBoxShape box(btVector3(0.3f, 0.15f, 0.5f));
    btCompoundShape compound;
    compound.addChildShape(btTransform(btQuaternion(btVector3(1, 0, 0), 1.4f), btVector3(0.1f, 0.5f, -0.2f)), &capsule);
    struct Case {
        const char* name;
        btCollisionShape* shape;
        float margin;  // the mesh's
        bool moverFirst;
        bool multipoint = false;
    };
    const Case cases[] = {
        {"capsule", &capsule, 0.0f, false},
        {"capsule, multipoint convex algorithm", &capsule, 0.0f, false, true},
        {"box first, multipoint convex algorithm", &box, 0.04f, true, true},
        {"capsule, mesh margin", &capsule, 0.04f, false},
        {"capsule first", &capsule, 0.0f, true},
        {"sphere", &sphere, 0.0f, false},
        {"box", &box, 0.0f, false},
        {"box first, mesh margin", &box, 0.04f, true},
        {"compound", &compound, 0.0f, false},
        {"compound first, mesh margin", &compound, 0.04f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Grid grid(8, c.margin);
        World bullet(*grid.shape, *c.shape, false, c.moverFirst, btTransform::getIdentity(), c.multipoint);
        World ours(*grid.shape, *c.shape, true, c.moverFirst, btTransform::getIdentity(), c.multipoint);
        int touching = 0, poses = 0;
        // Heights over the mesh's mean level, through the contact distance.
        for (float lift : {-2.0f, -0.35f, -0.05f, 0.0f, 0.12f, 0.3f, 0.33f, 0.345f, 0.36f, 0.5f, 1.5f}) {
            for (int step = 0; step < 120; ++step) {
                const float t = static_cast<float>(step) / 120.0f;
                const btVector3 at(0.5f + 7.0f * t, lift + 0.1f * std::sin(11.0f * t), 0.3f + 6.5f * t * t);
                const btQuaternion turn(btVector3(0.3f, 0.2f, 1.0f).normalized(), 6.0f * t);
                const btTransform pose(turn, at);
                const auto expected = bullet.Touch(pose);
                const auto actual = ours.Touch(pose);
                ++poses;
                ASSERT_EQ(expected.size(), actual.size()) << "lift " << lift << " step " << step;
                for (size_t k = 0; k < expected.size(); ++k)
                    ASSERT_TRUE(SamePoint(expected[k], actual[k])) << "lift " << lift << " step " << step << " point " << k;
                if (!expected.empty()) ++touching;
            }
        }
        // The sweep must exercise both outcomes.
        EXPECT_GT(touching, poses / 5);
        EXPECT_LT(touching, poses - poses / 5);
    }
}

// Bullet's algorithm pool hands out blocks of one size without checking
// it: a dispatcher whose pool was not made for the algorithm keeps Bullet's.
TEST(MeshContacts, ADispatcherWithoutRoomForTheAlgorithmKeepsBulletsOwn) {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    ASSERT_LT(configuration.getCollisionAlgorithmPool()->getElementSize(), MeshContactAlgorithmSize());
    EXPECT_FALSE(RegisterMeshContacts(dispatcher));
}

// Every shape the algorithm searches itself (capsules about each axis, one
// without a straight part, boxes with and without a margin, compounds) and
// those it leaves to Bullet, at the vertices, edges and faces of single
// triangles, degenerate ones among them: from every side, resting, sunk
// past the margins (Bullet's penetration solver), just in and out of
// reach, and with the core itself (a capsule's cap centre, a box's face
// within its margin) a hair off the triangle, where Bullet's search
// degenerates; the mesh turned and moved as well as at rest, in both pair
// orders. Bullet's algorithm and ours must leave the same points.
TEST(MeshContacts, SameManifoldsAtTheEdgesAndCornersOfSingleTriangles) {
    btCapsuleShape capsule(0.3f, 1.2f);
    btCapsuleShapeX capsuleX(0.25f, 0.8f);
    btCapsuleShapeZ capsuleZ(0.2f, 0.5f);
    btCapsuleShape ball(0.3f, 0.0f);  // no straight part
    btBoxShape box(btVector3(0.3f, 0.15f, 0.5f));
    btBoxShape bareBox(btVector3(0.2f, 0.4f, 0.1f));
    bareBox.setMargin(0);
    btBoxShape featuredBox(btVector3(0.3f, 0.2f, 0.25f));  // clipped as a polyhedron by Bullet
    featuredBox.initializePolyhedralFeatures();
    btSphereShape sphere(0.25f);
    btCompoundShape compound;
    compound.addChildShape(btTransform(btQuaternion(btVector3(0, 0, 1), 1.2f), btVector3(0, 0.4f, 0)), &capsule);
    compound.addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.2f, 0.3f)), &box);
    const btTransform turned(btQuaternion(btVector3(0.3f, 1, 0.2f).normalized(), 0.7f), btVector3(2, -1, 3));
    struct Case {
        const char* name;
        btCollisionShape* shape;
        float margin;  // the mesh's
        bool moverFirst;
        bool turnedMesh;
        float margins;  // the two shapes' together: deeper points come from sunk cores
        bool cores;     // a point core (a sphere, a capsule without length) never shows sunk
        // A point of the core and the way it faces, in the shape's space,
        // for the poses that hold it a hair off the triangle; none for shapes
        // without one.
        btVector3 tip, facing;
    };
    const btVector3 none(0, 0, 0);
    const Case cases[] = {
        {"capsule", &capsule, 0.0f, false, false, 0.3f, true, {0, 0.6f, 0}, {0, 1, 0}},
        {"capsule first, turned mesh with margin", &capsule, 0.04f, true, true, 0.34f, true, {0, -0.6f, 0}, {0, -1, 0}},
        {"capsule about x, turned mesh", &capsuleX, 0.0f, false, true, 0.25f, true, {0.4f, 0, 0}, {1, 0, 0}},
        {"capsule about z first, mesh margin", &capsuleZ, 0.02f, true, false, 0.22f, true, {0, 0, 0.25f}, {0, 0, 1}},
        {"capsule without a straight part", &ball, 0.0f, false, false, 0.3f, false, {0, 0, 0}, {0, 1, 0}},
        {"box", &box, 0.0f, false, false, 0.04f, true, {0, -0.11f, 0}, {0, -1, 0}},
        {"box first, turned mesh with margin", &box, 0.04f, true, true, 0.08f, true, {0.26f, 0, 0}, {1, 0, 0}},
        {"box without margin", &bareBox, 0.0f, false, true, 0.0f, true, {0, 0, 0.1f}, {0, 0, 1}},
        {"box with polyhedral features", &featuredBox, 0.0f, false, false, 0.04f, true, none, none},
        {"sphere", &sphere, 0.0f, false, false, 0.25f, false, none, none},
        {"compound first, turned mesh", &compound, 0.0f, true, true, 0.04f, true, none, none},
    };
    const btVector3 sides[] = {{0, 1, 0},  {0, -1, 0}, {1, 0, 0},  {-1, 0, 0},   {0, 0, 1},
                               {0, 0, -1}, {1, 1, 1},  {-1, 1, -1}, {1, -1, -1}, {-1, -1, 1}};
    const float reaches[] = {0.0f, 0.1f, 0.28f, 0.33f, 0.36f, 0.7f};
    const float hairs[] = {-1e-3f, -1e-4f, 0.0f, 1e-5f, 1e-4f, 5e-4f, 3e-3f};
    const btQuaternion turns[] = {btQuaternion::getIdentity(), btQuaternion(btVector3(1, 0, 0), SIMD_HALF_PI),
                                  btQuaternion(btVector3(0.5f, 0.1f, 1).normalized(), 2.3f)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Islands islands(c.margin);
        const btTransform meshPose = c.turnedMesh ? turned : btTransform::getIdentity();
        World bullet(*islands.shape, *c.shape, false, c.moverFirst, meshPose);
        World ours(*islands.shape, *c.shape, true, c.moverFirst, meshPose);
        int poses = 0, touching = 0, sunk = 0;
        auto compare = [&](const btTransform& inMesh, size_t probe) {
            const auto expected = bullet.Touch(meshPose * inMesh);
            const auto actual = ours.Touch(meshPose * inMesh);
            ++poses;
            ASSERT_EQ(expected.size(), actual.size()) << "probe " << probe;
            for (size_t k = 0; k < expected.size(); ++k) {
                ASSERT_TRUE(SamePoint(expected[k], actual[k])) << "probe " << probe << " point " << k;
                if (expected[k].m_distance1 < -c.margins - 0.01f) ++sunk;
            }
            if (!expected.empty()) ++touching;
        };
        for (size_t p = 0; p < islands.probes.size(); ++p) {
            const Islands::Probe& probe = islands.probes[p];
            for (const btVector3& side : sides)
                for (float reach : reaches)
                    for (const btQuaternion& turn : turns)
                        ASSERT_NO_FATAL_FAILURE(compare(btTransform(turn, probe.at + side.normalized() * reach), p));
            if (c.facing.isZero() || probe.normal.isZero()) continue;
            // The core's tip facing the triangle from either side, a hair off.
            for (const btVector3& normal : {probe.normal, -probe.normal})
                for (float hair : hairs) {
                    const btQuaternion turn = shortestArcQuat(c.facing, -normal);
                    const btVector3 at = probe.at + normal * hair - quatRotate(turn, c.tip);
                    ASSERT_NO_FATAL_FAILURE(compare(btTransform(turn, at), p));
                }
        }
        EXPECT_GT(touching, poses / 10);
        EXPECT_LT(touching, poses - poses / 10);
        if (c.cores) {
            EXPECT_GT(sunk, 0);
        }
    }
}
