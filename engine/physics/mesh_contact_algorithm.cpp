#include "engine/physics/mesh_contact_algorithm.h"

#include <BulletCollision/CollisionDispatch/btActivatingCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btConvexConcaveCollisionAlgorithm.h>
#include <LinearMath/btPoolAllocator.h>
#include <btBulletCollisionCommon.h>

namespace engine {

namespace {

// Beyond the reach the distance search works with, so that its round-off
// can never turn a skipped triangle into one that would have given a point.
constexpr btScalar kSlack = 0.01f;

// Bullet's triangle callback, told where the convex shape's core lies in
// the mesh's space so it can pass over triangles out of reach.
class ReachingTriangleCallback : public btConvexTriangleCallback {
public:
    using btConvexTriangleCallback::btConvexTriangleCallback;

    // The core of the shape in mesh space: what the search sees before it
    // adds the shape's margin (a capsule's segment, a sphere's centre, a
    // box within its margin), as a centre and up to three half axes; and
    // the distance from it within which a triangle may touch. Other shapes
    // send every triangle through.
    void Aim(const btCollisionObjectWrapper& convex, const btCollisionObjectWrapper& mesh, btScalar triangleMargin,
             btScalar pointThreshold) {
        const btCollisionShape* shape = convex.getCollisionShape();
        const btTransform toMesh = mesh.getWorldTransform().inverseTimes(convex.getWorldTransform());
        const btMatrix3x3& turn = toMesh.getBasis();
        axes_ = 0;
        switch (shape->getShapeType()) {
            case CAPSULE_SHAPE_PROXYTYPE: {
                const auto* capsule = static_cast<const btCapsuleShape*>(shape);
                halfAxes_[axes_++] = turn.getColumn(capsule->getUpAxis()) * capsule->getHalfHeight();
                break;
            }
            case SPHERE_SHAPE_PROXYTYPE:
                break;
            case BOX_SHAPE_PROXYTYPE: {
                const btVector3 half = static_cast<const btBoxShape*>(shape)->getHalfExtentsWithoutMargin();
                for (int i = 0; i < 3; ++i) halfAxes_[axes_++] = turn.getColumn(i) * half[i];
                break;
            }
            default:
                aimed_ = false;
                return;
        }
        aimed_ = true;
        centre_ = toMesh.getOrigin();
        reach_ = shape->getMargin() + triangleMargin + m_manifoldPtr->getContactBreakingThreshold() + pointThreshold +
                 kSlack;
    }

    void processTriangle(btVector3* triangle, int partId, int triangleIndex) override {
        if (aimed_ && OutOfReach(triangle)) return;
        btConvexTriangleCallback::processTriangle(triangle, partId, triangleIndex);
    }

private:
    // Whether all of the core lies beyond the reach on the far side of one
    // plane that has the whole triangle on its other side: the triangle's
    // own plane (either face) or a plane through an edge, upright on the
    // triangle.
    bool OutOfReach(const btVector3* t) const {
        if (!TestTriangleAgainstAabb2(t, getAabbMin(), getAabbMax())) return false;  // Bullet drops it anyway
        const btVector3 normal = (t[1] - t[0]).cross(t[2] - t[0]);
        const btScalar normal2 = normal.length2();
        if (!(normal2 > SIMD_EPSILON)) return false;  // a sliver: left to Bullet
        if (Beyond(normal, normal2, t[0]) || Beyond(-normal, normal2, t[0])) return true;
        for (int i = 0; i < 3; ++i) {
            // Upright on the triangle, outward from this edge; as long as
            // the edge times the normal.
            const btVector3 edge = t[(i + 1) % 3] - t[i];
            const btVector3 outward = edge.cross(normal);
            if (Beyond(outward, outward.length2(), t[i])) return true;
        }
        return false;
    }

    // Whether the nearest point of the core is farther than the reach from
    // the plane through `on` with the normal `outward` (of squared length
    // `length2`, not one: both sides of the comparison carry its length).
    bool Beyond(const btVector3& outward, btScalar length2, const btVector3& on) const {
        btScalar nearest = outward.dot(centre_ - on);
        for (int i = 0; i < axes_; ++i) nearest -= btFabs(outward.dot(halfAxes_[i]));
        return nearest > 0 && nearest * nearest > reach_ * reach_ * length2;
    }

    btVector3 centre_;
    btVector3 halfAxes_[3];
    int axes_ = 0;
    btScalar reach_ = 0;
    bool aimed_ = false;
};

// Bullet's convex-against-concave algorithm, step for step, with the
// triangle callback above.
class MeshContactAlgorithm : public btActivatingCollisionAlgorithm {
public:
    MeshContactAlgorithm(const btCollisionAlgorithmConstructionInfo& info, const btCollisionObjectWrapper* body0,
                         const btCollisionObjectWrapper* body1, bool swapped)
        : btActivatingCollisionAlgorithm(info, body0, body1),
          triangles_(info.m_dispatcher1, body0, body1, swapped),
          swapped_(swapped) {}

    void processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                          const btDispatcherInfo& info, btManifoldResult* result) override {
        const btCollisionObjectWrapper* convex = swapped_ ? body1 : body0;
        const btCollisionObjectWrapper* mesh = swapped_ ? body0 : body1;
        if (!mesh->getCollisionShape()->isConcave() || !convex->getCollisionShape()->isConvex()) return;
        const auto* concave = static_cast<const btConcaveShape*>(mesh->getCollisionShape());
        const btScalar triangleMargin = concave->getMargin();
        result->setPersistentManifold(triangles_.m_manifoldPtr);
        triangles_.setTimeStepAndCounters(triangleMargin, info, convex, mesh, result);
        triangles_.m_manifoldPtr->setBodies(convex->getCollisionObject(), mesh->getCollisionObject());
        triangles_.Aim(*convex, *mesh, triangleMargin, result->m_closestPointDistanceThreshold);
        concave->processAllTriangles(&triangles_, triangles_.getAabbMin(), triangles_.getAabbMax());
        result->refreshContactPoints();
        triangles_.clearWrapperData();
    }

    // The world dispatches discretely and sweeps fast bodies itself.
    btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&,
                                   btManifoldResult*) override {
        return 1;
    }

    void getAllContactManifolds(btManifoldArray& manifolds) override {
        if (triangles_.m_manifoldPtr) manifolds.push_back(triangles_.m_manifoldPtr);
    }

private:
    ReachingTriangleCallback triangles_;
    bool swapped_;
};

template <bool Swapped>
struct CreateMeshContacts : btCollisionAlgorithmCreateFunc {
    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& info,
                                                   const btCollisionObjectWrapper* body0,
                                                   const btCollisionObjectWrapper* body1) override {
        void* memory = info.m_dispatcher1->allocateCollisionAlgorithm(sizeof(MeshContactAlgorithm));
        return new (memory) MeshContactAlgorithm(info, body0, body1, Swapped);
    }
};

}  // namespace

int MeshContactAlgorithmSize() { return static_cast<int>(sizeof(MeshContactAlgorithm)); }

bool RegisterMeshContacts(btCollisionDispatcher& dispatcher) {
    // Bullet's pool hands out blocks of one size and does not check it.
    const btPoolAllocator* pool = dispatcher.getCollisionConfiguration()->getCollisionAlgorithmPool();
    if (!pool || pool->getElementSize() < MeshContactAlgorithmSize()) return false;
    static CreateMeshContacts<false> convexFirst;
    static CreateMeshContacts<true> meshFirst;
    for (int convex : {CAPSULE_SHAPE_PROXYTYPE, SPHERE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE}) {
        dispatcher.registerCollisionCreateFunc(convex, TRIANGLE_MESH_SHAPE_PROXYTYPE, &convexFirst);
        dispatcher.registerCollisionCreateFunc(TRIANGLE_MESH_SHAPE_PROXYTYPE, convex, &meshFirst);
    }
    return true;
}

}  // namespace engine
