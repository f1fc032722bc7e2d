/*
 * Checks how transforms combine down a parent chain, how component routines stop when an object
 * above them is deactivated, and what seeded random numbers promise. The transform and routine
 * tests each build a Runtime first and then create objects through GameObject. Poses are read
 * again after each change, so a world pose kept from an earlier read would show up as a wrong
 * position. Routines advance through Runtime::Tick, while the random test needs no runtime.
 */
#include <gtest/gtest.h>

#include "engine/core/component.h"
#include "engine/core/random.h"
#include "engine/core/runtime.h"

using namespace engine;

namespace {
// The tolerance is per component, since rotations built from angles leave small rounding errors
// that an exact comparison would reject.
void ExpectNear(Vector3 a, Vector3 b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}
}  // namespace

TEST(Transform, WorldPoseFollowsTheParentChain) {
    Runtime runtime;
    Transform* parent = GameObject::Create("parent")->transform();
    parent->SetLocalPosition({10, 0, 0});
    parent->SetLocalRotation(Quaternion::Euler(0, 90, 0));
    parent->SetLocalScale({2, 2, 2});
    Transform* child = GameObject::Create("child", parent)->transform();
    // Scale applies first, then rotation, then position: (0, 0, 1) doubles to (0, 0, 2), the yaw
    // of 90 turns it to (2, 0, 0), and the parent's offset makes it (12, 0, 0).
    child->SetLocalPosition({0, 0, 1});
    ExpectNear(child->position(), {12, 0, 0});  // forward of the parent is +x
    ExpectNear(child->forward(), Vector3::right());
    // The child differs from its parent by an offset alone, so going out through the parent and
    // back through the child just subtracts that offset, giving (1, 2, 2).
    ExpectNear(child->InverseTransformPoint(parent->TransformPoint({1, 2, 3})), Vector3(1, 2, 3) - Vector3(0, 0, 1));

    // Reparenting keeps the world pose unless asked not to.
    child->SetParent(nullptr);
    ExpectNear(child->position(), {12, 0, 0});
    // Detaching made the local position equal to the world one, (12, 0, 0). With false those local
    // numbers stay as they are and the world pose moves instead.
    child->SetParent(parent, false);
    ExpectNear(child->localPosition(), {12, 0, 0});
    EXPECT_EQ(parent->Find("child"), child);
    EXPECT_EQ(parent->Find("missing"), nullptr);

    // No cycles: a parent cannot become its own descendant's child.
    parent->SetParent(child);
    EXPECT_EQ(parent->parent(), nullptr);
}

TEST(Transform, KeptWorldPoseFollowsEveryChangeAboveIt) {
    Runtime runtime;
    Transform* root = GameObject::Create("root")->transform();
    Transform* middle = GameObject::Create("middle", root)->transform();
    Transform* leaf = GameObject::Create("leaf", middle)->transform();
    leaf->SetLocalPosition({0, 0, 1});
    ExpectNear(leaf->position(), {0, 0, 1});  // read once, so it is kept

    root->SetLocalPosition({5, 0, 0});
    ExpectNear(leaf->position(), {5, 0, 1});
    // The leaf's offset of 1 along z turns to x, so 5 + 1 gives 6. Scaling the root by 3 then
    // stretches that offset but not the root's own position: 5 + 3 gives 8.
    middle->SetLocalRotation(Quaternion::Euler(0, 90, 0));
    ExpectNear(leaf->position(), {6, 0, 0});
    root->SetLocalScale({3, 3, 3});
    ExpectNear(leaf->position(), {8, 0, 0});
    ExpectNear(leaf->lossyScale(), {3, 3, 3});
    // Undoes the earlier yaw, so the offset of 3 points along z again.
    middle->Rotate({0, -90, 0});
    ExpectNear(leaf->position(), {5, 0, 3});
    root->SetPosition({0, 1, 0});
    ExpectNear(leaf->position(), {0, 1, 3});
    root->SetRotation(Quaternion::Euler(0, 180, 0));
    ExpectNear(leaf->position(), {0, 1, -3});
    ExpectNear(leaf->forward(), Vector3::back());

    // Moving a subtree to another parent, keeping the world pose or not.
    Transform* other = GameObject::Create("other")->transform();
    other->SetLocalPosition({0, 0, 10});
    ExpectNear(other->position(), {0, 0, 10});
    // The middle's local pose is back to identity by now, so only the new parent's 10 and the
    // leaf's own 1 count. The old root's scale and half turn must drop out.
    middle->SetParent(other, false);
    ExpectNear(leaf->position(), {0, 0, 11});
    other->SetLocalPosition({0, 0, 20});
    ExpectNear(leaf->position(), {0, 0, 21});
    // Keeping the world pose leaves the leaf at 21, and the later move of other must no longer
    // reach it.
    middle->SetParent(nullptr);
    ExpectNear(leaf->position(), {0, 0, 21});
    other->SetLocalPosition({});
    ExpectNear(leaf->position(), {0, 0, 21});
}

namespace {
// Inner counts the frames it lives through, and Outer finishes only once the routine held in inner
// has ended. The handle must be set before Outer starts, because Outer awaits it straight away.
class Ticker : public Component {
    ENGINE_COMPONENT(Ticker)
public:
    int ticks = 0;
    RoutineHandle inner;
    bool outerDone = false;
    Routine Inner() {
        for (int i = 0; i < 3; ++i) {
            // Counting comes before the wait, so a routine stopped during its first wait has still
            // counted once.
            ++ticks;
            co_await NextFrame{};
        }
    }
    Routine Outer() {
        co_await inner;
        outerDone = true;
    }
};
}  // namespace

TEST(Transform, DeactivatingAParentStopsTheChildsRoutines) {
    Runtime runtime;
    GameObject* parent = GameObject::Create("parent");
    auto* t = GameObject::Create("child", parent->transform())->AddComponent<Ticker>();
    t->inner = t->StartCoroutine(t->Inner());
    t->StartCoroutine(t->Outer());
    // Six frames are more than Inner's three waits need, which leaves room for Outer to resume
    // afterwards.
    for (int i = 0; i < 6; ++i) runtime.Tick(0.016);
    EXPECT_EQ(t->ticks, 3);
    EXPECT_TRUE(t->outerDone);  // waited for the other routine to end

    t->ticks = 0;
    t->StartCoroutine(t->Inner());
    // The routine belongs to the child, so the stop has to reach it through the hierarchy. The one
    // tick expected below is from the part of Inner before its first wait.
    parent->SetActive(false);
    for (int i = 0; i < 6; ++i) runtime.Tick(0.016);
    EXPECT_EQ(t->ticks, 1);
    // A count of zero means the routine is gone, not merely paused until the parent is active
    // again.
    EXPECT_EQ(runtime.routines().RunningCount(), 0);
}

TEST(Random, SeededSequencesRepeatAndRangesHold) {
    RandomGenerator a(42), b(42), c(43);
    bool differs = false;
    for (int i = 0; i < 100; ++i) {
        const uint32_t x = a.NextUInt();
        EXPECT_EQ(x, b.NextUInt());
        // One difference in a hundred draws is enough, as different seeds may agree now and then.
        // Once differs is true, c is no longer drawn from.
        differs = differs || x != c.NextUInt();
    }
    EXPECT_TRUE(differs);

    // A fixed seed makes the counts below the same on each run, so the spread check can't fail by
    // chance.
    Random::InitState(7);
    int seen[5] = {};
    for (int i = 0; i < 5000; ++i) {
        const int r = Random::Range(0, 5);
        // These have to be ASSERTs: a value out of range would otherwise index past the end of
        // seen.
        ASSERT_GE(r, 0);
        ASSERT_LT(r, 5);  // the top is exclusive
        ++seen[r];
        const float f = Random::Range(-2.0f, 3.0f);
        ASSERT_GE(f, -2.0f);
        // Unlike the integer form, the float range may return its top value.
        ASSERT_LE(f, 3.0f);
        ASSERT_LE(Random::insideUnitCircle().sqrMagnitude(), 1.0f + 1e-6f);
    }
    // An even spread gives 5000 / 5 = 1000 per value, so 800 allows a shortfall of a fifth.
    for (int n : seen) EXPECT_GT(n, 800);
    // Empty and reversed integer ranges return the first argument.
    EXPECT_EQ(Random::Range(3, 3), 3);
    EXPECT_EQ(Random::Range(5, 2), 5);
}
