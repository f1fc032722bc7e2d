#pragma once
// Bullet's discrete dynamics world, with the spin of placed kinematic
// bodies worked out only where something reads it.
//
// Before every step Bullet derives each kinematic body's velocity from its
// last pose to its current one. A body the game places (its pose and
// Bullet's interpolation pose set alike, as a scene object followed every
// step is) gets no linear velocity, and an angular velocity of a few ulps:
// the round-off of a rotation compared with itself, at the cost of a matrix
// product, a quaternion and a root, every step. Most such bodies meet no
// moving body and no one asks. So the step sets the zero linear velocity
// and keeps the body pending; the angular velocity is worked out, by
// Bullet's own routine on the same poses, before the solver reads it (a
// body in a responding contact or a joint with a body that moves) or
// before the owner does (Settle). Until a pending body's pose changes,
// its velocities read as Bullet would have left them, bit for bit.
//
// A pending body is one whose pose the next step replaces: whoever moves
// a body between steps settles it first; the next step forgets the rest.
#include <cstdint>
#include <vector>

#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>

namespace engine {

class DynamicsWorld : public btDiscreteDynamicsWorld {
public:
    DynamicsWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase, btConstraintSolver* solver,
                  btCollisionConfiguration* configuration);

    // Gives a pending body the velocities the last step would have.
    void Settle(btRigidBody& body);
    // Drops every pending body's spin before a step that re-places them.
    void ForgetPending() { pending_.clear(); }
    int pendingCount() const { return static_cast<int>(pending_.size()); }

    // Grows whenever an object enters or leaves the world (a filter change
    // re-enters it): equal counts around a step mean the same objects.
    uint64_t membershipChanges() const { return membershipChanges_; }

    void addRigidBody(btRigidBody* body) override;
    void addRigidBody(btRigidBody* body, int group, int mask) override;
    void addCollisionObject(btCollisionObject* object, int group = btBroadphaseProxy::StaticFilter,
                            int mask = btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter) override;
    void removeRigidBody(btRigidBody* body) override;
    void removeCollisionObject(btCollisionObject* object) override;

protected:
    void saveKinematicState(btScalar timeStep) override;
    void solveConstraints(btContactSolverInfo& info) override;

private:
    struct Pending {
        btRigidBody* body;
        btScalar timeStep;
    };
    void Forget(const btCollisionObject* object);
    void SettleAt(size_t index);

    std::vector<Pending> pending_;
    uint64_t membershipChanges_ = 0;
};

}  // namespace engine
