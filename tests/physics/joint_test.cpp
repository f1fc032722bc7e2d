// Limited ball joints between bodies: anchors held together, limits held,
// nothing solved between bodies physics does not move, and a body leaving
// mid-simulation takes its constraints with it.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

#include "engine/core/scene_loader.h"
#include "engine/math/mathf.h"
#include "engine/physics/character_joint.h"
#include "tests/physics/physics_fixture.h"

using namespace physics_test;
using nlohmann::json;

namespace {

// A bone: a box 0.2 × 1 × 0.2 (mass 1) at `position`, its joint at its top,
// twisting about the bone (y).
json Bone(const char* name, Vector3 position, const char* connectedTo, bool kinematic = false,
          float twist = 180.0f, float swing = 180.0f) {
    json joint = {{"type", "CharacterJoint"}, {"anchor", {0, 0.5, 0}}, {"axis", {0, 1, 0}},
                  {"swingAxis", {1, 0, 0}}, {"twistLimit", twist}, {"swing1Limit", swing},
                  {"swing2Limit", swing}};
    if (connectedTo) joint["connectedBody"] = {{"ref", connectedTo}};
    return {{"name", name},
            {"id", name},
            {"position", {position.x, position.y, position.z}},
            {"components",
             {{{"type", "Rigidbody"}, {"mass", 1}, {"isKinematic", kinematic}},
              {{"type", "BoxCollider"}, {"size", {0.2, 1, 0.2}}},
              joint}}};
}
// A fixed post the bones hang from; it has no joint of its own.
json Post(Vector3 position, bool kinematic = true) {
    return {{"name", "Post"},
            {"id", "Post"},
            {"position", {position.x, position.y, position.z}},
            {"components",
             {{{"type", "Rigidbody"}, {"mass", 1}, {"isKinematic", kinematic}},
              {{"type", "BoxCollider"}, {"size", {0.2, 0.2, 0.2}}}}}};
}

float Degrees(float radians) { return radians * Mathf::Rad2Deg; }

// Swing: how far the bone's axis has turned away from the post's; twist:
// the turn left about the bone's axis.
struct Bend {
    float swing;
    float twist;
};
Bend BendBetween(const Transform& parent, const Transform& child) {
    const Quaternion q = Quaternion::Inverse(parent.rotation()) * child.rotation();
    const Vector3 axis = q * Vector3::up();
    const float swing = Degrees(std::acos(std::clamp(Vector3::Dot(axis, Vector3::up()), -1.0f, 1.0f)));
    const float twist = Degrees(2.0f * std::atan2(std::fabs(q.y), std::fabs(q.w)));
    return {swing, twist};
}

class Joints : public PhysicsTest {
protected:
    void Build(json objects) {
        LoadResult built = SceneLoader::BuildScene(runtime, json{{"objects", std::move(objects)}}, "joint_test",
                                                   runtime.activeScene().handle);
        ASSERT_TRUE(built.ok()) << built.error;
        for (GameObject* root : built.roots) runtime.Activate(*root);
    }
    static GameObject* Object(const char* name) { return GameObject::Find(name); }
    static Rigidbody* Body(const char* name) { return Object(name)->GetComponent<Rigidbody>(); }
    static CharacterJoint* JointOn(const char* name) { return Object(name)->GetComponent<CharacterJoint>(); }
    static float Gap(const Joint& joint) { return (joint.WorldAnchor() - joint.ConnectedWorldAnchor()).magnitude(); }
};

TEST_F(Joints, AChainHoldsTogetherUnderGravityAndPushes) {
    // Upper hangs from the world at (0, 5.5, 0), lower from upper's bottom.
    Build(json::array({Bone("Upper", {0, 5, 0}, nullptr), Bone("Lower", {0, 4, 0}, "Upper")}));
    Run(1);
    ASSERT_TRUE(JointOn("Upper")->isSolving());
    ASSERT_TRUE(JointOn("Lower")->isSolving());
    Body("Lower")->AddForce({3, 0, 0}, ForceMode::Impulse);

    float worst = 0.0f;
    float lowestLower = 10.0f;
    for (int step = 0; step < 300; ++step) {
        if (step == 100) Body("Upper")->AddForce({0, 0, -4}, ForceMode::Impulse);
        if (step == 200) Body("Lower")->AddForce({-2, 3, 2}, ForceMode::Impulse);
        Run(1);
        worst = std::max({worst, Gap(*JointOn("Upper")), Gap(*JointOn("Lower"))});
        lowestLower = std::min(lowestLower, Object("Lower")->transform()->position().y);
    }
    EXPECT_LT(worst, 0.05f) << "anchors drift apart";
    EXPECT_NEAR(JointOn("Upper")->ConnectedWorldAnchor().y, 5.5f, 1e-4f) << "the world side does not move";
    // The chain never stretches beyond its two bones below the hook.
    EXPECT_GT(lowestLower, 5.5f - 2.0f - 0.05f);
    EXPECT_GT(Body("Lower")->velocity().magnitude() + Body("Upper")->velocity().magnitude(), 0.1f) << "it swings";
}

TEST_F(Joints, TwistAndSwingStayWithinTheirLimits) {
    Build(json::array({Post({0, 5.5, 0}), Bone("Bone", {0, 5, 0}, "Post", false, 15.0f, 30.0f)}));
    Run(1);
    const Transform& post = *Object("Post")->transform();
    const Transform& bone = *Object("Bone")->transform();

    Body("Bone")->AddTorque({0, 0.03f, 0}, ForceMode::Impulse);  // 4.5 turns a second about the bone
    float twist = 0.0f;
    for (int step = 0; step < 100; ++step) {
        Run(1);
        twist = std::max(twist, BendBetween(post, bone).twist);
    }
    EXPECT_GT(twist, 12.0f) << "reached the limit";
    EXPECT_LT(twist, 15.0f + 4.0f);

    Body("Bone")->AddForce({2, 0, 1}, ForceMode::Impulse);  // swing it out sideways
    float swing = 0.0f;
    for (int step = 0; step < 100; ++step) {
        Run(1);
        swing = std::max(swing, BendBetween(post, bone).swing);
        twist = std::max(twist, BendBetween(post, bone).twist);
    }
    EXPECT_GT(swing, 25.0f) << "reached the limit";
    EXPECT_LT(swing, 30.0f + 4.0f);
    EXPECT_LT(twist, 15.0f + 4.0f);
    EXPECT_LT(Gap(*JointOn("Bone")), 0.05f);
}

TEST_F(Joints, BetweenTwoKinematicBodiesNothingIsSolvedUntilOneIsHandedToPhysics) {
    Build(json::array({Post({0, 5.5, 0}), Bone("Bone", {0, 5, 0}, "Post", true)}));
    Run(1);
    CharacterJoint& joint = *JointOn("Bone");
    EXPECT_FALSE(joint.isSolving());

    // Carried apart by hand, neither is pulled back.
    Body("Post")->SetPosition({2, 5.5, 0});
    Body("Bone")->SetPosition({-2, 5, 0});
    Run(20);
    EXPECT_EQ(Object("Post")->transform()->position(), (Vector3{2, 5.5f, 0}));
    EXPECT_EQ(Object("Bone")->transform()->position(), (Vector3{-2, 5, 0}));

    // Back together and the bone let go: now it hangs from the post.
    Body("Post")->SetPosition({0, 5.5, 0});
    Body("Bone")->SetPosition({0, 5, 0});
    Body("Bone")->SetKinematic(false);
    Run(50);
    EXPECT_TRUE(joint.isSolving());
    EXPECT_LT(Gap(joint), 0.05f);
    EXPECT_NEAR(Object("Bone")->transform()->position().y, 5.0f, 0.05f);
}

TEST_F(Joints, DestroyingTheConnectedBodyMidSimulationLetsTheOtherFallFree) {
    Build(json::array({Post({0, 5.5, 0}, false), Bone("Bone", {0, 5, 0}, "Post")}));
    // The post itself hangs from the world by a joint of its own.
    Object("Post")->AddComponent<CharacterJoint>()->SetAnchor({0, 0.1f, 0});
    Run(30);
    ASSERT_TRUE(JointOn("Bone")->isSolving());
    const float heldAt = Object("Bone")->transform()->position().y;
    EXPECT_NEAR(heldAt, 5.0f, 0.1f);

    runtime.Destroy(Object("Post"));
    Run(1);  // destroyed at the end of that frame
    ASSERT_EQ(Object("Post"), nullptr);
    const float from = Object("Bone")->transform()->position().y;
    Run(25);  // half a second of free fall
    EXPECT_FALSE(JointOn("Bone")->isSolving());
    EXPECT_NEAR(from - Object("Bone")->transform()->position().y, 0.5f * 9.81f * 0.25f, 0.25f);
    EXPECT_EQ(world().jointCount(), 1) << "the bone's joint stays, holding nothing";

    // The falling bone's own object going takes its joint out of the world.
    runtime.Destroy(Object("Bone"));
    Run(2);
    EXPECT_EQ(world().jointCount(), 0);
}

TEST_F(Joints, RemovingTheJointsOwnBodyLeavesTheConnectedOneHangingAsBefore) {
    Build(json::array({Post({0, 5.5, 0}, false), Bone("Bone", {0, 5, 0}, "Post")}));
    Object("Post")->AddComponent<CharacterJoint>()->SetAnchor({0, 0.1f, 0});
    Run(30);
    // The bone keeps its joint but loses its body (and its collider, which
    // would otherwise stand in the post's way as a static one).
    runtime.Destroy(Body("Bone"));
    runtime.Destroy(Object("Bone")->GetComponent<BoxCollider>());
    Run(1);
    ASSERT_EQ(Body("Bone"), nullptr);
    EXPECT_FALSE(JointOn("Bone")->isSolving());
    const Vector3 bone = Object("Bone")->transform()->position();
    Body("Post")->AddForce({1, 0, 0}, ForceMode::Impulse);
    Run(50);
    EXPECT_LT(Gap(*Object("Post")->GetComponent<CharacterJoint>()), 0.05f) << "the post's own joint still holds";
    EXPECT_EQ(Object("Bone")->transform()->position(), bone) << "without a body nothing moves the bone";

    // A body given to the bone again is the joint's own from then on.
    Object("Bone")->AddComponent<Rigidbody>();
    Run(2);
    EXPECT_TRUE(JointOn("Bone")->isSolving());
    EXPECT_NE(Object("Bone")->transform()->position(), bone) << "the bone hangs from the post again";
}

}  // namespace
