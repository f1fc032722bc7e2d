#include <gtest/gtest.h>

#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/physics/dynamics_world.h"
#include "tests/physics/bullet_bits.h"

using namespace engine;

namespace {

using bullet_bits::SameBits;

// Paddles the game places (pose and interpolation pose alike) or carries
// (pose only), and boxes on a floor in their way, one of them jointed to a
// paddle; in Bullet's world or ours.
template <class World>
struct Scene {
    explicit Scene(bool splitIslands) {
        world = std::make_unique<World>(&dispatcher, &broadphase, &solver, &configuration);
        world->getSimulationIslandManager()->setSplitIslands(splitIslands);
        world->setGravity(btVector3(0, -9.81f, 0));
        floor.setCollisionShape(&floorShape);
        floor.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
        world->addCollisionObject(&floor);
        for (int i = 0; i < 4; ++i) {
            btVector3 inertia;
            boxShape.calculateLocalInertia(1.0f, inertia);
            btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, &boxShape, inertia);
            // The last box stands apart, on a paddle's line alone.
            const btVector3 at = i < 3 ? btVector3(0.8f * i - 1.2f, 0.25f, 0.6f) : btVector3(0, 0.25f, 6.0f);
            info.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), at);
            boxes.push_back(std::make_unique<btRigidBody>(info));
            world->addRigidBody(boxes.back().get());
        }
        for (int i = 0; i < 4; ++i) {
            btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, &paddleShape);
            paddles.push_back(std::make_unique<btRigidBody>(info));
            btRigidBody& p = *paddles.back();
            p.setCollisionFlags(p.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
            p.setActivationState(DISABLE_DEACTIVATION);
            world->addRigidBody(&p);
        }
        // Held by a joint, clear of the paddle that holds it.
        joint = std::make_unique<btPoint2PointConstraint>(*paddles[3], *boxes[3], btVector3(0, -1.0f, 0),
                                                          btVector3(0, 0.25f, 0));
        world->addConstraint(joint.get(), true);
    }
    ~Scene() {
        world->removeConstraint(joint.get());
        for (auto& p : paddles)
            if (p->isInWorld()) world->removeRigidBody(p.get());
        for (auto& b : boxes) world->removeRigidBody(b.get());
        world->removeCollisionObject(&floor);
    }

    void Step(int step) {
        const float t = 0.02f * static_cast<float>(step);
        for (size_t i = 0; i < paddles.size(); ++i) {
            btRigidBody& p = *paddles[i];
            if (!p.isInWorld()) continue;
            const btVector3 at = i < 3 ? btVector3(std::sin(0.7f * t + i) * 1.5f, 0.3f + 0.1f * i, 0.6f + 0.3f * std::cos(t))
                                       : btVector3(0.5f * std::sin(t), 1.6f, 6.0f);
            const btTransform pose(btQuaternion(btVector3(0.2f, 1.0f, 0.1f).normalized(), 0.9f * t + 0.5f * i), at);
            p.setWorldTransform(pose);
            // Placed, or carried for a while (then Bullet leaves a spin a
            // placed step must replace before anyone reads it).
            if ((step / 9 + static_cast<int>(i)) % 3 != 0) p.setInterpolationWorldTransform(pose);
        }
        world->stepSimulation(1.0f / 50.0f, 0, 1.0f / 50.0f);
    }

    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    std::unique_ptr<World> world;
    btBoxShape floorShape{btVector3(20, 0.5f, 20)};
    btBoxShape boxShape{btVector3(0.25f, 0.25f, 0.25f)};
    btCapsuleShape paddleShape{0.15f, 0.8f};
    btCollisionObject floor;
    std::vector<std::unique_ptr<btRigidBody>> boxes;
    std::vector<std::unique_ptr<btRigidBody>> paddles;
    std::unique_ptr<btPoint2PointConstraint> joint;
};

}  // namespace

// Paddles placed, carried and jointed, sweeping boxes across a floor, with
// and without islands split for the solver; the owner reads a paddle's
// velocities now and then, and one paddle leaves the world while its spin
// is pending. Every body, and every velocity read, is as in Bullet's own
// world, bit for bit.
TEST(DynamicsWorld, StepsAsBulletsOwnWorldWithPlacedKinematicBodies) {
    for (bool split : {true, false}) {
        SCOPED_TRACE(split ? "split islands" : "one island");
        Scene<btDiscreteDynamicsWorld> bullet(split);
        Scene<DynamicsWorld> ours(split);
        int deferred = 0;
        for (int step = 0; step < 240; ++step) {
            if (step == 200) {
                bullet.world->removeRigidBody(bullet.paddles[0].get());
                ours.world->removeRigidBody(ours.paddles[0].get());
            }
            bullet.Step(step);
            ours.Step(step);
            deferred += ours.world->pendingCount();
            for (size_t i = 0; i < ours.boxes.size(); ++i) {
                const btRigidBody& b = *bullet.boxes[i];
                const btRigidBody& o = *ours.boxes[i];
                ASSERT_TRUE(SameBits(b.getWorldTransform(), o.getWorldTransform())) << "box " << i << " step " << step;
                ASSERT_TRUE(SameBits(b.getLinearVelocity(), o.getLinearVelocity())) << "box " << i << " step " << step;
                ASSERT_TRUE(SameBits(b.getAngularVelocity(), o.getAngularVelocity())) << "box " << i << " step " << step;
            }
            if (step % 7 != 3) continue;
            for (size_t i = 0; i < ours.paddles.size(); ++i) {
                if (!ours.paddles[i]->isInWorld()) continue;
                ours.world->Settle(*ours.paddles[i]);
                const btRigidBody& b = *bullet.paddles[i];
                const btRigidBody& o = *ours.paddles[i];
                ASSERT_TRUE(SameBits(b.getLinearVelocity(), o.getLinearVelocity())) << "paddle " << i << " step " << step;
                ASSERT_TRUE(SameBits(b.getAngularVelocity(), o.getAngularVelocity())) << "paddle " << i << " step " << step;
                ASSERT_TRUE(SameBits(b.getInterpolationWorldTransform(), o.getInterpolationWorldTransform()));
            }
        }
        if (split) {
            EXPECT_GT(deferred, 100);  // the saving happened, not only Bullet's path
        }
    }
}
