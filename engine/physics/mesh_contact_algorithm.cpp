#include "engine/physics/mesh_contact_algorithm.h"

#include <BulletCollision/CollisionDispatch/btActivatingCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btConvexConcaveCollisionAlgorithm.h>
#include <LinearMath/btPoolAllocator.h>
#include <BulletCollision/CollisionDispatch/btConvexConvexAlgorithm.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <btBulletCollisionCommon.h>

#include <optional>
#include <typeinfo>

#include "engine/physics/convex_triangle_gjk.h"

namespace engine {

namespace {

// Beyond the reach the distance search works with, so that its round-off
// can never turn a skipped triangle into one that would have given a point.
constexpr btScalar kSlack = 0.01f;

// The dispatcher's entry for a pair of shape types (Bullet keeps its table
// to itself).
struct DispatchTable : btCollisionDispatcher {
    static const btCollisionAlgorithmCreateFunc* Entry(const btCollisionDispatcher& dispatcher, int type0, int type1) {
        return (dispatcher.*&DispatchTable::m_doubleDispatchContactPoints)[type0][type1];
    }
};

// Bullet's convex-against-convex algorithm as the default configuration
// makes it (one distance search, its GJK-EPA penetration solver, no
// perturbed extra searches), when that is what `entry` creates; nullptr
// for anything else.
const btConvexConvexAlgorithm::CreateFunc* PlainConvexSearch(const btCollisionAlgorithmCreateFunc* entry) {
    if (!entry || typeid(*entry) != typeid(btConvexConvexAlgorithm::CreateFunc)) return nullptr;
    const auto* create = static_cast<const btConvexConvexAlgorithm::CreateFunc*>(entry);
    if (!create->m_pdSolver || typeid(*create->m_pdSolver) != typeid(btGjkEpaPenetrationDepthSolver)) return nullptr;
    return create;
}

// Bullet's penetration depth solver for the convex shape and the triangle,
// with the triangle's shape made only when the search needs it.
class TrianglePenetration final : public PenetrationDepth {
public:
    TrianglePenetration(btConvexPenetrationDepthSolver& solver, const btConvexShape& convex, const btVector3* triangle,
                        btScalar margin, btIDebugDraw* debugDraw)
        : solver_(solver), convex_(convex), triangle_(triangle), margin_(margin), debugDraw_(debugDraw) {}

    // The triangle as Bullet's callback makes it.
    btTriangleShape& Shape() {
        if (!shape_) {
            shape_.emplace(triangle_[0], triangle_[1], triangle_[2]);
            shape_->setMargin(margin_);
        }
        return *shape_;
    }

    bool Solve(const btTransform& convexPose, const btTransform& trianglePose, btVector3& axis, btVector3& onConvex,
               btVector3& onTriangle) override {
        btVoronoiSimplexSolver simplex;  // reset by the solver before each use
        return solver_.calcPenDepth(simplex, &convex_, &Shape(), convexPose, trianglePose, axis, onConvex, onTriangle,
                                    debugDraw_);
    }

private:
    btConvexPenetrationDepthSolver& solver_;
    const btConvexShape& convex_;
    const btVector3* triangle_;
    btScalar margin_;
    btIDebugDraw* debugDraw_;
    std::optional<btTriangleShape> shape_;
};

// Bullet's triangle callback, told where the convex shape's core lies in
// the mesh's space so it can pass over triangles out of reach. For a
// capsule or a box under Bullet's default convex algorithm it also does
// the per-triangle work itself: Bullet's early-out along the triangle's
// normal and its distance search, inlined (convex_triangle_gjk.h), in
// Bullet's order and with Bullet's arithmetic.
class ReachingTriangleCallback : public btConvexTriangleCallback {
public:
    using btConvexTriangleCallback::btConvexTriangleCallback;

    // The core of the shape in mesh space: what the search sees before it
    // adds the shape's margin (a capsule's segment, a sphere's centre, a
    // box within its margin), as a centre and up to three half axes; and
    // the distance from it within which a triangle may touch. Other shapes
    // send every triangle through. `search` is Bullet's algorithm for the
    // convex shape against a triangle, when it is the plain one.
    void Aim(const btCollisionObjectWrapper& convex, const btCollisionObjectWrapper& mesh, btScalar triangleMargin,
             btManifoldResult& result, const btDispatcherInfo& info,
             const btConvexConvexAlgorithm::CreateFunc* search) {
        const btCollisionShape* shape = convex.getCollisionShape();
        const btTransform toMesh = mesh.getWorldTransform().inverseTimes(convex.getWorldTransform());
        const btMatrix3x3& turn = toMesh.getBasis();
        const btScalar pointThreshold = result.m_closestPointDistanceThreshold;
        axes_ = 0;
        core_ = Core::kBullet;
        switch (shape->getShapeType()) {
            case CAPSULE_SHAPE_PROXYTYPE: {
                const auto* capsule = static_cast<const btCapsuleShape*>(shape);
                halfAxes_[axes_++] = turn.getColumn(capsule->getUpAxis()) * capsule->getHalfHeight();
                const std::type_info& type = typeid(*capsule);
                if (type == typeid(btCapsuleShape) || type == typeid(btCapsuleShapeX) || type == typeid(btCapsuleShapeZ)) {
                    core_ = Core::kCapsule;
                    capsule_.upAxis = capsule->getUpAxis();
                    capsule_.halfHeight = capsule->getHalfHeight();
                }
                break;
            }
            case SPHERE_SHAPE_PROXYTYPE:
                break;
            case BOX_SHAPE_PROXYTYPE: {
                const auto* box = static_cast<const btBoxShape*>(shape);
                const btVector3 half = box->getHalfExtentsWithoutMargin();
                for (int i = 0; i < 3; ++i) halfAxes_[axes_++] = turn.getColumn(i) * half[i];
                // Bullet clips polyhedra that carry their features.
                if (typeid(*box) == typeid(btBoxShape) && !box->getConvexPolyhedron()) {
                    core_ = Core::kBox;
                    box_.halfExtents = box->getImplicitShapeDimensions();
                    boxWithMargin_ = box->getHalfExtentsWithoutMargin();
                    const btScalar m = box->getMargin();
                    boxWithMargin_ += btVector3(m, m, m);
                }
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

        // Bullet's path takes the closest-point algorithms above zero.
        if (!search || search->m_numPerturbationIterations != 0 || !(pointThreshold <= 0)) core_ = Core::kBullet;
        if (core_ == Core::kBullet) return;
        convex_ = &convex;
        mesh_ = &mesh;
        result_ = &result;
        debugDraw_ = info.m_debugDraw;
        solver_ = search->m_pdSolver;
        convexShape_ = static_cast<const btConvexShape*>(shape);
        convexMargin_ = shape->getMargin();
        triangleMargin_ = triangleMargin;
        toConvex_ = convex.getWorldTransform().getBasis().inverse();
    }

    void processTriangle(btVector3* triangle, int partId, int triangleIndex) override {
        if (!TestTriangleAgainstAabb2(triangle, getAabbMin(), getAabbMax())) return;  // Bullet's first test
        if (aimed_ && OutOfReach(triangle)) return;
        if (core_ == Core::kBullet) {
            btConvexTriangleCallback::processTriangle(triangle, partId, triangleIndex);
            return;
        }
        if (ApartAlongNormal(triangle)) return;
        Search(triangle, partId, triangleIndex);
    }

private:
    enum class Core { kBullet, kCapsule, kBox };

    // Whether all of the core lies beyond the reach on the far side of one
    // plane that has the whole triangle on its other side: the triangle's
    // own plane (either face) or a plane through an edge, upright on the
    // triangle.
    bool OutOfReach(const btVector3* t) const {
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

    // The shape's farthest point towards `vec` (shape space), margin
    // included, as the shape's localGetSupportingVertex finds it. Bullet
    // scales `vec` to unit length twice over, each time by 1/sqrt of its
    // squared length `lenSqr`: that is `rlen`, worked out once by the caller.
    btVector3 SupportingVertex(const btVector3& vec, btScalar lenSqr, btScalar rlen) const {
        if (core_ == Core::kBox) {
            const btVector3& halfExtents = boxWithMargin_;
            return btVector3(btFsels(vec.x(), halfExtents.x(), -halfExtents.x()),
                             btFsels(vec.y(), halfExtents.y(), -halfExtents.y()),
                             btFsels(vec.z(), halfExtents.z(), -halfExtents.z()));
        }
        // btCapsuleShape::localGetSupportingVertexWithoutMargin
        btVector3 supVertex(0, 0, 0);
        {
            btScalar maxDot(btScalar(-BT_LARGE_FLOAT));
            btVector3 dir = vec;
            if (lenSqr < btScalar(0.0001)) {
                dir.setValue(1, 0, 0);
            } else {
                dir *= rlen;
            }
            for (const btScalar end : {capsule_.halfHeight, -capsule_.halfHeight}) {
                btVector3 pos(0, 0, 0);
                pos[capsule_.upAxis] = end;
                btScalar newDot = dir.dot(pos);
                if (newDot > maxDot) {
                    maxDot = newDot;
                    supVertex = pos;
                }
            }
        }
        // btConvexInternalShape::localGetSupportingVertex
        if (convexMargin_ != btScalar(0.)) {
            btVector3 vecnorm = vec;
            if (lenSqr < (SIMD_EPSILON * SIMD_EPSILON)) {
                vecnorm.setValue(btScalar(-1.), btScalar(-1.), btScalar(-1.));
                vecnorm.normalize();
            } else {
                vecnorm *= rlen;  // what normalize() does
            }
            supVertex += convexMargin_ * vecnorm;
        }
        return supVertex;
    }

    // Bullet's early-out: the whole shape on one side of the triangle's
    // plane, farther than the breaking distance. The two sides' directions
    // in the shape's space are each other's negatives to the bit (but for
    // the sign of a zero), so they share one squared length.
    bool ApartAlongNormal(const btVector3* triangle) const {
        const btTransform& meshPose = mesh_->getWorldTransform();
        const btTransform& convexPose = convex_->getWorldTransform();
        const btVector3 v0 = meshPose * triangle[0];
        const btVector3 v1 = meshPose * triangle[1];
        const btVector3 v2 = meshPose * triangle[2];
        btVector3 normal = (v1 - v0).cross(v2 - v0);
        normal.normalize();
        const btScalar threshold = m_manifoldPtr->getContactBreakingThreshold() + result_->m_closestPointDistanceThreshold;
        btVector3 towards = toConvex_ * normal;
        const btScalar lenSqr = towards.length2();
        const btScalar rlen = btScalar(1.) / btSqrt(lenSqr);
        for (int side = 0; side < 2; ++side) {
            if (side == 1) {
                normal *= -1;
                towards = toConvex_ * normal;
            }
            const btVector3 worldPt = convexPose * SupportingVertex(towards, lenSqr, rlen);
            const btScalar distPt = normal.dot(worldPt);
            const btScalar distTr = normal.dot(v0);
            if (distTr - distPt > threshold) return true;
        }
        return false;
    }

    // Bullet's convex algorithm for the triangle, and the point it adds.
    void Search(const btVector3* triangle, int partId, int triangleIndex) {
        const bool meshFirst = result_->getBody0Internal() == mesh_->getCollisionObject();
        if (meshFirst)
            result_->setShapeIdentifiersA(partId, triangleIndex);
        else
            result_->setShapeIdentifiersB(partId, triangleIndex);

        ConvexTriangleQuery query;
        query.convexPose = &convex_->getWorldTransform();
        query.trianglePose = &mesh_->getWorldTransform();
        query.triangle = triangle;
        query.convexMargin = convexMargin_;
        query.triangleMargin = triangleMargin_;
        query.maximumDistanceSquared = convexMargin_ + triangleMargin_ + m_manifoldPtr->getContactBreakingThreshold() +
                                       result_->m_closestPointDistanceThreshold;
        query.maximumDistanceSquared *= query.maximumDistanceSquared;
        TrianglePenetration penetration(*solver_, *convexShape_, triangle, triangleMargin_, debugDraw_);
        ConvexTriangleContact contact;
        const bool found = core_ == Core::kCapsule ? ClosestPoints(capsule_, query, penetration, contact)
                                                   : ClosestPoints(box_, query, penetration, contact);
        if (!found) return;

        // The point names the triangle, as a shape of its own in the mesh's place.
        const btCollisionObjectWrapper triangleWrap(mesh_, &penetration.Shape(), mesh_->getCollisionObject(),
                                                    mesh_->getWorldTransform(), partId, triangleIndex);
        const btCollisionObjectWrapper* kept;
        if (meshFirst) {
            kept = result_->getBody0Wrap();
            result_->setBody0Wrap(&triangleWrap);
        } else {
            kept = result_->getBody1Wrap();
            result_->setBody1Wrap(&triangleWrap);
        }
        result_->addContactPoint(contact.normalOnTriangle, contact.pointOnTriangle, contact.distance);
        if (meshFirst)
            result_->setBody0Wrap(kept);
        else
            result_->setBody1Wrap(kept);
    }

    // What the reach test sees.
    btVector3 centre_;
    btVector3 halfAxes_[3];
    int axes_ = 0;
    btScalar reach_ = 0;
    bool aimed_ = false;

    // What the inlined path works with.
    Core core_ = Core::kBullet;
    CapsuleCore capsule_;
    BoxCore box_;
    btVector3 boxWithMargin_;
    btMatrix3x3 toConvex_;  // world to the convex shape's space, as Bullet inverts it
    const btCollisionObjectWrapper* convex_ = nullptr;
    const btCollisionObjectWrapper* mesh_ = nullptr;
    btManifoldResult* result_ = nullptr;
    btIDebugDraw* debugDraw_ = nullptr;
    btConvexPenetrationDepthSolver* solver_ = nullptr;
    const btConvexShape* convexShape_ = nullptr;
    btScalar convexMargin_ = 0;
    btScalar triangleMargin_ = 0;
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
        triangles_.Aim(*convex, *mesh, triangleMargin, *result, info, TriangleSearch(*convex));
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
    // Bullet's algorithm for the convex shape against one triangle, when
    // it is the plain convex one; the entry is checked once per change.
    const btConvexConvexAlgorithm::CreateFunc* TriangleSearch(const btCollisionObjectWrapper& convex) {
        const int type = convex.getCollisionShape()->getShapeType();
        if (type != CAPSULE_SHAPE_PROXYTYPE && type != BOX_SHAPE_PROXYTYPE) return nullptr;
        if (typeid(*m_dispatcher) != typeid(btCollisionDispatcher)) return nullptr;  // may find algorithms its own way
        const btCollisionAlgorithmCreateFunc* entry =
            DispatchTable::Entry(*static_cast<btCollisionDispatcher*>(m_dispatcher), type, TRIANGLE_SHAPE_PROXYTYPE);
        if (entry != checkedEntry_) {
            checkedEntry_ = entry;
            search_ = PlainConvexSearch(entry);
        }
        return search_;
    }

    ReachingTriangleCallback triangles_;
    bool swapped_;
    const btCollisionAlgorithmCreateFunc* checkedEntry_ = nullptr;
    const btConvexConvexAlgorithm::CreateFunc* search_ = nullptr;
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
