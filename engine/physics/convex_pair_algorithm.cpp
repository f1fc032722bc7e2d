#include "engine/physics/convex_pair_algorithm.h"

#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btConvexConvexAlgorithm.h>
#include <LinearMath/btPoolAllocator.h>
#include <btBulletCollisionCommon.h>

#include <cmath>

namespace engine {

namespace {

// Beyond the distance the search works with, so that its round-off (and
// that of the boxes) can never turn a skipped pair into one that would have
// given a point. Far from the origin float steps grow, and so does this.
constexpr btScalar kSlack = 0.01f;
constexpr btScalar kSlackPerUnit = 1e-5f;

// How far `inner`'s box, placed by `pose` in `outer`'s frame, lies outside
// `outer`'s own box along that frame's axes: a lower bound on the distance
// between the two shapes (never above it, as each box holds its shape).
btScalar BoxGap(const btCollisionShape& outer, const btCollisionShape& inner, const btTransform& pose) {
    btVector3 outerMin, outerMax, innerMin, innerMax;
    outer.getAabb(btTransform::getIdentity(), outerMin, outerMax);
    inner.getAabb(pose, innerMin, innerMax);
    btScalar gap = 0;
    for (int i = 0; i < 3; ++i) gap = btMax(gap, btMax(innerMin[i] - outerMax[i], outerMin[i] - innerMax[i]));
    return gap;
}

class ConvexPairAlgorithm final : public btConvexConvexAlgorithm {
public:
    using btConvexConvexAlgorithm::btConvexConvexAlgorithm;

    void processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                          const btDispatcherInfo& info, btManifoldResult* result) override {
        // The first step makes the manifold; one with points is refreshed.
        const btPersistentManifold* manifold = getManifold();
        if (manifold && manifold->getNumContacts() == 0 && FarApart(*body0, *body1, *manifold, *result)) {
            result->setPersistentManifold(const_cast<btPersistentManifold*>(manifold));
            return;
        }
        btConvexConvexAlgorithm::processCollision(body0, body1, info, result);
    }

private:
    static bool FarApart(const btCollisionObjectWrapper& body0, const btCollisionObjectWrapper& body1,
                         const btPersistentManifold& manifold, const btManifoldResult& result) {
        const btCollisionShape& shape0 = *body0.getCollisionShape();
        const btCollisionShape& shape1 = *body1.getCollisionShape();
        const btTransform& pose0 = body0.getWorldTransform();
        const btTransform& pose1 = body1.getWorldTransform();
        // The search reports points out to the margins and the breaking
        // distance, but the result keeps only those within the latter.
        const btScalar reach = manifold.getContactBreakingThreshold() + result.m_closestPointDistanceThreshold;
        if (!(reach >= 0) || !std::isfinite(reach)) return false;
        const btVector3& o0 = pose0.getOrigin();
        const btVector3& o1 = pose1.getOrigin();
        const btScalar extent = btFabs(o0.x()) + btFabs(o0.y()) + btFabs(o0.z()) + btFabs(o1.x()) + btFabs(o1.y()) +
                                btFabs(o1.z());
        const btScalar needed = reach + kSlack + kSlackPerUnit * extent;
        if (!(needed < BT_LARGE_FLOAT)) return false;  // not finite: left to Bullet
        if (BoxGap(shape0, shape1, pose0.inverseTimes(pose1)) > needed) return true;
        return BoxGap(shape1, shape0, pose1.inverseTimes(pose0)) > needed;
    }
};

struct CreateConvexPairs : btCollisionAlgorithmCreateFunc {
    btConvexPenetrationDepthSolver* penetration = nullptr;
    int perturbationIterations = 0;
    int perturbationThreshold = 3;

    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& info,
                                                   const btCollisionObjectWrapper* body0,
                                                   const btCollisionObjectWrapper* body1) override {
        void* memory = info.m_dispatcher1->allocateCollisionAlgorithm(sizeof(ConvexPairAlgorithm));
        return new (memory) ConvexPairAlgorithm(info.m_manifold, info, body0, body1, penetration,
                                                perturbationIterations, perturbationThreshold);
    }
};

}  // namespace

std::unique_ptr<btCollisionAlgorithmCreateFunc> RegisterConvexPairs(btCollisionDispatcher& dispatcher) {
    // Blocks of Bullet's pool fit its own convex algorithm, and so this one.
    static_assert(sizeof(ConvexPairAlgorithm) == sizeof(btConvexConvexAlgorithm));
    btCollisionConfiguration* configuration = dispatcher.getCollisionConfiguration();
    // Bullet's own convex algorithm is what its configuration hands out for
    // two capsules; every pair it is handed out for becomes ours.
    auto* bullets = dynamic_cast<btConvexConvexAlgorithm::CreateFunc*>(
        configuration->getCollisionAlgorithmCreateFunc(CAPSULE_SHAPE_PROXYTYPE, CAPSULE_SHAPE_PROXYTYPE));
    if (!bullets) return nullptr;
    auto ours = std::make_unique<CreateConvexPairs>();
    ours->penetration = bullets->m_pdSolver;
    ours->perturbationIterations = bullets->m_numPerturbationIterations;
    ours->perturbationThreshold = bullets->m_minimumPointsPerturbationThreshold;
    for (int a = 0; a < CONCAVE_SHAPES_START_HERE; ++a) {
        if (a == TRIANGLE_SHAPE_PROXYTYPE) continue;
        for (int b = 0; b < CONCAVE_SHAPES_START_HERE; ++b) {
            if (b == TRIANGLE_SHAPE_PROXYTYPE) continue;
            if (configuration->getCollisionAlgorithmCreateFunc(a, b) == bullets)
                dispatcher.registerCollisionCreateFunc(a, b, ours.get());
        }
    }
    return ours;
}

}  // namespace engine
