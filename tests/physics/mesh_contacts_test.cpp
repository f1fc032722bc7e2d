#include <gtest/gtest.h>

#include <LinearMath/btPoolAllocator.h>
#include <btBulletCollisionCommon.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/physics/mesh_contact_algorithm.h"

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
    World(btCollisionShape& ground, btCollisionShape& moverShape, bool meshContacts, bool moverFirst) {
        btDefaultCollisionConstructionInfo info;
        if (meshContacts) info.m_customCollisionAlgorithmMaxElementSize = MeshContactAlgorithmSize();
        configuration = std::make_unique<btDefaultCollisionConfiguration>(info);
        dispatcher = std::make_unique<btCollisionDispatcher>(configuration.get());
        if (meshContacts) {
            EXPECT_TRUE(RegisterMeshContacts(*dispatcher));
        }
        world = std::make_unique<btCollisionWorld>(dispatcher.get(), &broadphase, configuration.get());
        mesh.setCollisionShape(&ground);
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
        std::vector<btManifoldPoint> points;
        for (int i = 0; i < dispatcher->getNumManifolds(); ++i) {
            const btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
            for (int k = 0; k < m->getNumContacts(); ++k) points.push_back(m->getContactPoint(k));
        }
        return points;
    }

    std::unique_ptr<btDefaultCollisionConfiguration> configuration;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    btDbvtBroadphase broadphase;
    std::unique_ptr<btCollisionWorld> world;
    btCollisionObject mesh, mover;
};

bool SameBits(const btVector3& a, const btVector3& b) { return std::memcmp(a.m_floats, b.m_floats, 3 * sizeof(float)) == 0; }

// Whether two points are the same to the bit in everything the solver and
// the contact hooks read.
::testing::AssertionResult SamePoint(const btManifoldPoint& a, const btManifoldPoint& b) {
    if (SameBits(a.m_positionWorldOnA, b.m_positionWorldOnA) && SameBits(a.m_positionWorldOnB, b.m_positionWorldOnB) &&
        SameBits(a.m_normalWorldOnB, b.m_normalWorldOnB) && SameBits(a.m_localPointA, b.m_localPointA) &&
        SameBits(a.m_localPointB, b.m_localPointB) && a.m_distance1 == b.m_distance1 && a.m_partId0 == b.m_partId0 &&
        a.m_partId1 == b.m_partId1 && a.m_index0 == b.m_index0 && a.m_index1 == b.m_index1 &&
        a.m_lifeTime == b.m_lifeTime && a.m_appliedImpulse == b.m_appliedImpulse)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "distance " << a.m_distance1 << " vs " << b.m_distance1 << ", triangle "
                                         << a.m_index1 << " vs " << b.m_index1;
}

}  // namespace

// The rider's case (a capsule, alone or as an offset child of a compound),
// a sphere and a box, sliding, rolling and sinking over a bumpy mesh: hovering
// just inside and just outside the contact distance, resting, sunk in,
// below the mesh and across its edges. Bullet's own algorithm and the one
// that skips triangles out of reach must leave the same points, bit for bit.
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
    };
    const Case cases[] = {
        {"capsule", &capsule, 0.0f, false},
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
        World bullet(*grid.shape, *c.shape, false, c.moverFirst);
        World ours(*grid.shape, *c.shape, true, c.moverFirst);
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
