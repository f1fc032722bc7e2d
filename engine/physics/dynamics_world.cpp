#include "engine/physics/dynamics_world.h"

#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>
#include <btBulletDynamicsCommon.h>

#include <cstring>

namespace engine {

namespace {

bool SameBits(const btVector3& a, const btVector3& b) { return std::memcmp(a.m_floats, b.m_floats, 3 * sizeof(btScalar)) == 0; }

bool SameBits(const btTransform& a, const btTransform& b) {
    const btMatrix3x3& m = a.getBasis();
    const btMatrix3x3& n = b.getBasis();
    return SameBits(a.getOrigin(), b.getOrigin()) && SameBits(m[0], n[0]) && SameBits(m[1], n[1]) &&
           SameBits(m[2], n[2]);
}

// Bullet's own velocity from a pose to the same pose has an exact zero
// linear part: the difference of equal numbers, times the inverse step.
// Its angular part is the round-off worth deferring. A body that may be put
// to sleep reads both at the end of the step, so it is not deferred.
bool Placed(const btRigidBody& body, btScalar timeStep) {
    return timeStep != btScalar(0) && !body.getMotionState() &&
           body.getActivationState() == DISABLE_DEACTIVATION &&
           SameBits(body.getWorldTransform(), body.getInterpolationWorldTransform());
}

}  // namespace

DynamicsWorld::DynamicsWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase, btConstraintSolver* solver,
                             btCollisionConfiguration* configuration)
    : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, configuration) {
    pending_.reserve(64);
}

void DynamicsWorld::saveKinematicState(btScalar timeStep) {
    // As Bullet's: every awake kinematic body, in the world's order.
    pending_.clear();
    for (int i = 0; i < m_collisionObjects.size(); ++i) {
        btRigidBody* body = btRigidBody::upcast(m_collisionObjects[i]);
        if (!body || body->getActivationState() == ISLAND_SLEEPING || !body->isKinematicObject()) continue;
        if (!Placed(*body, timeStep)) {
            body->saveKinematicState(timeStep);
            continue;
        }
        const btVector3 still = (body->getWorldTransform().getOrigin() - body->getInterpolationWorldTransform().getOrigin()) / timeStep;
        body->setLinearVelocity(still);
        body->setInterpolationLinearVelocity(still);
        pending_.push_back({body, timeStep});
    }
}

void DynamicsWorld::SettleAt(size_t index) {
    // The poses are still the ones the step saw: Bullet's routine gives
    // what it would have given then.
    pending_[index].body->saveKinematicState(pending_[index].timeStep);
    pending_[index] = pending_.back();
    pending_.pop_back();
}

void DynamicsWorld::Settle(btRigidBody& body) {
    for (size_t i = 0; i < pending_.size(); ++i)
        if (pending_[i].body == &body) return SettleAt(i);
}

void DynamicsWorld::Forget(const btCollisionObject* object) {
    for (size_t i = 0; i < pending_.size(); ++i)
        if (pending_[i].body == object) {
            pending_[i] = pending_.back();
            pending_.pop_back();
            return;
        }
}

void DynamicsWorld::addRigidBody(btRigidBody* body) {
    ++membershipChanges_;
    btDiscreteDynamicsWorld::addRigidBody(body);
}

void DynamicsWorld::addRigidBody(btRigidBody* body, int group, int mask) {
    ++membershipChanges_;
    btDiscreteDynamicsWorld::addRigidBody(body, group, mask);
}

void DynamicsWorld::addCollisionObject(btCollisionObject* object, int group, int mask) {
    ++membershipChanges_;
    btDiscreteDynamicsWorld::addCollisionObject(object, group, mask);
}

void DynamicsWorld::removeRigidBody(btRigidBody* body) {
    ++membershipChanges_;
    Forget(body);
    btDiscreteDynamicsWorld::removeRigidBody(body);
}

void DynamicsWorld::removeCollisionObject(btCollisionObject* object) {
    ++membershipChanges_;
    Forget(object);
    btDiscreteDynamicsWorld::removeCollisionObject(object);
}

void DynamicsWorld::solveConstraints(btContactSolverInfo& info) {
    if (!pending_.empty()) {
        // The solver reads the velocities of the bodies in the manifolds
        // and joints it is handed. Split into islands, that is the manifolds
        // that respond and the joints with a body that moves; otherwise all.
        const bool split = getSimulationIslandManager()->getSplitIslands();
        auto moves = [](const btCollisionObject& o) { return !o.isStaticOrKinematicObject(); };
        auto settleIn = [this](const btCollisionObject* a, const btCollisionObject* b) {
            for (size_t i = pending_.size(); i-- > 0;)
                if (pending_[i].body == a || pending_[i].body == b) SettleAt(i);
        };
        if (!split) {
            while (!pending_.empty()) SettleAt(pending_.size() - 1);
        } else {
            const int manifolds = m_dispatcher1->getNumManifolds();
            for (int i = 0; i < manifolds && !pending_.empty(); ++i) {
                const btPersistentManifold* m = m_dispatcher1->getManifoldByIndexInternal(i);
                if (m_dispatcher1->needsResponse(m->getBody0(), m->getBody1())) settleIn(m->getBody0(), m->getBody1());
            }
            for (int i = 0; i < m_constraints.size() && !pending_.empty(); ++i) {
                const btTypedConstraint* c = m_constraints[i];
                if (moves(c->getRigidBodyA()) || moves(c->getRigidBodyB()))
                    settleIn(&c->getRigidBodyA(), &c->getRigidBodyB());
            }
        }
    }
    btDiscreteDynamicsWorld::solveConstraints(info);
}

}  // namespace engine
