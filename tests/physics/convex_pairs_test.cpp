/*
 * Feeds identical input to two Bullet worlds, one with Bullet's own convex algorithm and one with
 * what RegisterConvexPairs installs, and requires the results to match bit for bit. The first test
 * places two shapes by hand along fixed paths and compares the manifold points after each pose.
 * The second lets a jointed chain fall under the solver and compares the limbs' transforms after
 * each step. Manifolds persist from one step to the next, so both worlds must go through the same
 * sequence from the start.
 */
#include <gtest/gtest.h>

#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/physics/convex_pair_algorithm.h"
#include "tests/physics/bullet_bits.h"

using namespace engine;

namespace {

using bullet_bits::SamePoint;
using bullet_bits::SameBits;

// A collision world of two objects, with Bullet's convex algorithm or ours.
struct PairWorld {
    PairWorld(btCollisionShape& shapeA, btCollisionShape& shapeB, bool ours) {
        dispatcher = std::make_unique<btCollisionDispatcher>(&configuration);
        if (ours) {
            // The dispatcher fills its table of algorithms when it is built, so the replacement
            // comes after that and before the first pair picks an algorithm. The member registered
            // keeps the returned function object alive while the world runs.
            registered = RegisterConvexPairs(*dispatcher);
            EXPECT_NE(registered, nullptr);
        }
        world = std::make_unique<btCollisionWorld>(dispatcher.get(), &broadphase, &configuration);
        a.setCollisionShape(&shapeA);
        b.setCollisionShape(&shapeB);
        world->addCollisionObject(&a);
        world->addCollisionObject(&b);
    }
    // The world keeps plain pointers to a and b, which are declared after it and so destroyed
    // before it. They must be taken out here.
    ~PairWorld() {
        world->removeCollisionObject(&b);
        world->removeCollisionObject(&a);
    }

    // Sets the poses directly and runs detection only, with no solver or motion. Points left by
    // earlier calls are refreshed and kept or dropped, so the result depends on the history of
    // poses and not just on these two.
    std::vector<btManifoldPoint> Touch(const btTransform& poseA, const btTransform& poseB) {
        a.setWorldTransform(poseA);
        b.setWorldTransform(poseB);
        world->performDiscreteCollisionDetection();
        return bullet_bits::ManifoldPoints(*dispatcher);
    }

    // Members are destroyed in reverse order, so this order matters: the world goes before the
    // broadphase and the registered function, and the dispatcher and configuration they rely on go
    // last.
    btDefaultCollisionConfiguration configuration;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<btCollisionAlgorithmCreateFunc> registered;
    btDbvtBroadphase broadphase;
    std::unique_ptr<btCollisionWorld> world;
    btCollisionObject a, b;
};

}  // namespace

// Limbs of every convex kind passing a trigger-sized box (and each other),
// owned manifolds and a compound's shared one, near the origin and far from
// it: into the box, resting on it, just outside the contact distance, and
// beside it where the broadphase keeps the pair although the shapes stay
// apart. Bullet's algorithm and ours must leave the same points, bit for
// bit, step after step.
TEST(ConvexPairs, SameManifoldsAsBulletsOwnAlgorithm) {
    btCapsuleShape capsule(0.12f, 0.5f);
    btSphereShape sphere(0.15f);
    btBoxShape limb(btVector3(0.2f, 0.1f, 0.3f));
    btCylinderShape cylinder(btVector3(0.1f, 0.3f, 0.1f));
    const btVector3 corners[] = {{0.2f, 0, 0}, {-0.1f, 0.25f, 0.05f}, {0, -0.1f, 0.3f}, {0.05f, 0.1f, -0.2f}};
    // The hull takes bare floats, so the stride steps over the fourth, unused float in each
    // btVector3.
    btConvexHullShape hull(&corners[0][0], 4, sizeof(btVector3));
    btCompoundShape compound;
    compound.addChildShape(btTransform(btQuaternion(btVector3(0, 0, 1), 0.7f), btVector3(0.1f, 0.2f, 0)), &capsule);
    btBoxShape volume(btVector3(2.0f, 1.0f, 0.4f));
    btCapsuleShapeX otherCapsule(1.0f, 2.0f);  // about as tall and wide as the box
    struct Case {
        const char* name;
        btCollisionShape* mover;
        btCollisionShape* fixed;
        float offset;  // of the whole scene from the origin
    };
    // At 3000 neighbouring floats lie about 0.00024 apart, far more than near the origin, so a
    // different order of arithmetic can show up in the rounded results there.
    const Case cases[] = {
        {"capsule and box", &capsule, &volume, 0},       {"sphere and box", &sphere, &volume, 0},
        {"cylinder and box", &cylinder, &volume, 0},     {"hull and box", &hull, &volume, 0},
        {"compound and box", &compound, &volume, 0},     {"capsule and capsule", &capsule, &otherCapsule, 0},
        {"sphere and capsule", &sphere, &otherCapsule, 0}, {"box and capsule", &limb, &otherCapsule, 0},
        {"capsule and box, far out", &capsule, &volume, 3000},
        {"box and capsule, far out", &limb, &otherCapsule, -2500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const btVector3 offset(c.offset, 0.5f * c.offset, -c.offset);
        const btTransform fixedPose(btQuaternion(btVector3(0, 1, 0), 0.3f), offset);
        // Swapping which shape is object a covers both orders, as the result need not be
        // symmetric. Each order gets fresh worlds, so no manifold carries over.
        for (bool moverFirst : {false, true}) {
            PairWorld bullet(moverFirst ? *c.mover : *c.fixed, moverFirst ? *c.fixed : *c.mover, false);
            PairWorld ours(moverFirst ? *c.mover : *c.fixed, moverFirst ? *c.fixed : *c.mover, true);
            int touching = 0, poses = 0;
            // Paths past the fixed shape's side: through it, grazing it, and
            // within its box but clear of it.
            for (float side : {0.0f, 0.5f, 1.1f, 1.3f, 1.45f, 1.6f, 2.2f}) {
                for (int step = 0; step < 90; ++step) {
                    const float t = static_cast<float>(step) / 90.0f;
                    const btVector3 at(-3.0f + 6.0f * t, side + 0.05f * std::sin(9.0f * t), 0.6f * std::cos(5.0f * t));
                    const btQuaternion turn(btVector3(0.4f, 1.0f, 0.2f).normalized(), 4.0f * t);
                    const btTransform moverPose(turn, offset + at);
                    const btTransform& poseA = moverFirst ? moverPose : fixedPose;
                    const btTransform& poseB = moverFirst ? fixedPose : moverPose;
                    const auto expected = bullet.Touch(poseA, poseB);
                    const auto actual = ours.Touch(poseA, poseB);
                    ++poses;
                    ASSERT_EQ(expected.size(), actual.size()) << "side " << side << " step " << step;
                    for (size_t k = 0; k < expected.size(); ++k)
                        ASSERT_TRUE(SamePoint(expected[k], actual[k])) << "side " << side << " step " << step;
                    if (!expected.empty()) ++touching;
                }
            }
            // Straight down onto the fixed shape's top, unturned, through
            // the contact distance in steps of 2 mm.
            btVector3 fixedMin, fixedMax, moverMin, moverMax;
            c.fixed->getAabb(btTransform::getIdentity(), fixedMin, fixedMax);
            c.mover->getAabb(btTransform::getIdentity(), moverMin, moverMax);
            for (int step = 0; step < 100; ++step) {
                // Runs from 0.15 apart down to 0.048 deep.
                const float gap = 0.15f - 0.002f * static_cast<float>(step);
                const btVector3 at(0.1f, fixedMax.y() - moverMin.y() + gap, 0.05f);
                // The mover takes the fixed shape's rotation and is placed in that shape's frame,
                // so the gap between the two bounding boxes is measured along their shared y axis.
                const btTransform moverPose(fixedPose.getBasis(), fixedPose * at);
                const btTransform& poseA = moverFirst ? moverPose : fixedPose;
                const btTransform& poseB = moverFirst ? fixedPose : moverPose;
                const auto expected = bullet.Touch(poseA, poseB);
                const auto actual = ours.Touch(poseA, poseB);
                ++poses;
                ASSERT_EQ(expected.size(), actual.size()) << "gap " << gap;
                for (size_t k = 0; k < expected.size(); ++k) ASSERT_TRUE(SamePoint(expected[k], actual[k])) << "gap " << gap;
                if (!expected.empty()) ++touching;
            }
            // Seven paths of 90 steps and 100 steps down make 730 poses, so touching must lie
            // between 92 and 547. Shapes that missed altogether, or never came apart, would
            // compare too little.
            EXPECT_GT(touching, poses / 8);
            EXPECT_LT(touching, poses - poses / 4);
        }
    }
}

// A chain of limbs falling through trigger volumes onto a floor and
// tumbling there: the whole simulation, solver included, steps to the same
// poses bit for bit with Bullet's algorithm and with ours.
TEST(ConvexPairs, ADynamicsWorldStepsAsWithBulletsOwnAlgorithm) {
    struct Scene {
        explicit Scene(bool ours) {
            dispatcher = std::make_unique<btCollisionDispatcher>(&configuration);
            if (ours) registered = RegisterConvexPairs(*dispatcher);
            world = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), &broadphase, &solver, &configuration);
            world->setGravity(btVector3(0, -9.81f, 0));
            floor.setCollisionShape(&floorShape);
            floor.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
            world->addCollisionObject(&floor);
            for (int i = 0; i < 4; ++i) {
                auto& trigger = triggers.emplace_back(std::make_unique<btCollisionObject>());
                trigger->setCollisionShape(&triggerShape);
                // Triggers get contacts but no response from the solver, so the limbs fall through
                // them yet their pairs still run the convex algorithm.
                trigger->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE);
                // Centres at x = -2, -0.5, 1 and 2.5, each box standing from the floor's top at y
                // = 0 up to y = 2. The limbs start above them, at y = 3 or more.
                trigger->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(1.5f * i - 2.0f, 1.0f, 0)));
                world->addCollisionObject(trigger.get());
            }
            for (int i = 0; i < 6; ++i) {
                btCollisionShape* shape = i % 3 == 0 ? static_cast<btCollisionShape*>(&boxShape)
                                          : i % 3 == 1 ? static_cast<btCollisionShape*>(&capsuleShape)
                                                       : static_cast<btCollisionShape*>(&sphereShape);
                btVector3 inertia;
                shape->calculateLocalInertia(2.0f, inertia);
                // No motion state, so the pose is kept in the body's own world transform, which
                // the test compares.
                btRigidBody::btRigidBodyConstructionInfo info(2.0f, nullptr, shape, inertia);
                info.m_startWorldTransform =
                    btTransform(btQuaternion(btVector3(0, 0, 1), 0.4f * i), btVector3(0.45f * i - 1.2f, 3.0f + 0.1f * i, 0.05f * i));
                auto& limb = limbs.emplace_back(std::make_unique<btRigidBody>(info));
                world->addRigidBody(limb.get());
                limb->setLinearVelocity(btVector3(0.8f, -0.5f, 0.3f * (i % 2 ? 1 : -1)));
            }
            for (size_t i = 1; i < limbs.size(); ++i) {
                auto& joint = joints.emplace_back(std::make_unique<btPoint2PointConstraint>(
                    *limbs[i - 1], *limbs[i], btVector3(0.22f, 0, 0), btVector3(-0.22f, 0, 0)));
                // Passing true turns off collisions between the two limbs a joint links; limbs
                // further apart in the chain can still meet.
                world->addConstraint(joint.get(), true);
            }
        }
        ~Scene() {
            // Joints refer to limbs, so they leave the world first. The rest must leave too before
            // the members are destroyed, since the world holds plain pointers and outlives the
            // bodies declared below it.
            for (auto& joint : joints) world->removeConstraint(joint.get());
            for (auto& limb : limbs) world->removeRigidBody(limb.get());
            for (auto& trigger : triggers) world->removeCollisionObject(trigger.get());
            world->removeCollisionObject(&floor);
        }

        btDefaultCollisionConfiguration configuration;
        std::unique_ptr<btCollisionDispatcher> dispatcher;
        std::unique_ptr<btCollisionAlgorithmCreateFunc> registered;
        btDbvtBroadphase broadphase;
        btSequentialImpulseConstraintSolver solver;
        std::unique_ptr<btDiscreteDynamicsWorld> world;
        btBoxShape floorShape{btVector3(20, 0.5f, 20)};
        btBoxShape triggerShape{btVector3(0.5f, 1.0f, 2.0f)};
        btBoxShape boxShape{btVector3(0.2f, 0.1f, 0.15f)};
        btCapsuleShape capsuleShape{0.1f, 0.3f};
        btSphereShape sphereShape{0.12f};
        btCollisionObject floor;
        std::vector<std::unique_ptr<btCollisionObject>> triggers;
        std::vector<std::unique_ptr<btRigidBody>> limbs;
        std::vector<std::unique_ptr<btPoint2PointConstraint>> joints;
    };
    Scene bullet(false), ours(true);
    ASSERT_NE(ours.registered, nullptr);
    int manifolds = 0;
    for (int step = 0; step < 180; ++step) {
        // With zero substeps Bullet advances by exactly the given time in one step, with no
        // leftover time and no interpolated poses, so the two worlds stay in lockstep.
        bullet.world->stepSimulation(1.0f / 60.0f, 0, 1.0f / 60.0f);
        ours.world->stepSimulation(1.0f / 60.0f, 0, 1.0f / 60.0f);
        ASSERT_EQ(bullet.dispatcher->getNumManifolds(), ours.dispatcher->getNumManifolds()) << "step " << step;
        manifolds = std::max(manifolds, ours.dispatcher->getNumManifolds());
        // Checked after each step, because one differing bit feeds into the steps that follow; the
        // message then names the first step where the worlds part.
        for (size_t i = 0; i < ours.limbs.size(); ++i)
            ASSERT_TRUE(SameBits(bullet.limbs[i]->getWorldTransform(), ours.limbs[i]->getWorldTransform()))
                << "limb " << i << " step " << step;
    }
    EXPECT_GT(manifolds, 6);  // limbs met the floor, the triggers and each other
}
