// Motion clips pose an animator's children: keys are read in both rotation
// forms and checked, sampled exactly as a slerp between keys whichever way
// time runs, a state's clips blend by its parameters, a change of state
// cross-fades, additive clips move things from where they were put, a warm
// frame of posing allocates nothing, and while nothing draws only what
// something else sees is posed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

#include "engine/anim/animator.h"
#include "engine/anim/motion_clip.h"
#include "engine/core/assets.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/transform.h"
#include "engine/graphics/mesh_renderer.h"
#include "engine/graphics/render_registry.h"
#include "tests/support/allocation_counter.h"

using namespace engine;

namespace {

// A game component: it could read the pose of the object it is on.
class Watcher : public Component {
    ENGINE_COMPONENT(Watcher)
};

// Gives a test its own asset folder and a figure of one animator with an "Arm" child, whose pose
// is read back after ticks. States refer to motions by file name, so the tests call Write() before
// Make().
class MotionPoseTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = Assets::Root();
        // A folder per test: ctest runs them side by side.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder_ = std::filesystem::temp_directory_path() / ("skater-motion-pose-" + std::string(info->name()));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_ / "motions");
        Assets::SetRoot(folder_);
    }
    void TearDown() override {
        Assets::SetRoot(previous_);
        std::filesystem::remove_all(folder_);
    }
    void Write(const std::string& name, const std::string& json) {
        std::ofstream(folder_ / "motions" / (name + ".json")) << json;
    }
    // An animator with an "Arm" child, in a state built from `motions`.
    Animator* Make(std::vector<PoseMotionDesc> motions, std::string blendX = {}) {
        GameObject* root = GameObject::Create("Figure");
        // (0, 1, 0) is the pose the arm returns to when no motion drives it; later checks measure
        // from it.
        GameObject::Create("Arm", root->transform())->transform()->SetLocalPosition({0, 1, 0});
        Animator* a = root->AddComponent<Animator>();
        AnimatorStateDesc pose{"Pose", 1.0f, true, 1.0f, ""};
        pose.motions = std::move(motions);
        pose.blendX = std::move(blendX);
        AnimatorStateDesc still{"Still", 1.0f, true, 1.0f, ""};
        // The empty source lets "Stop" leave "Pose"; "Still" has no motions, which makes it a
        // change to the authored pose.
        a->SetStates({pose, still}, {{"", "Still", "Stop", true}}, "Pose");
        a->AddParameter("Lean", AnimatorControllerParameterType::Float);
        a->AddParameter("Stop", AnimatorControllerParameterType::Trigger);
        return a;
    }
    static Transform* Arm(Animator* a) { return a->transform()->Find("Arm"); }

    Runtime runtime;
    std::filesystem::path previous_, folder_;
};

TEST_F(MotionPoseTest, KeysAreReadAsEulerOrQuaternionAndMalformedClipsAreRefusedNamingThePlace) {
    // Four numbers in a rotation key are a time and Euler angles, five are a time and a quaternion
    // x, y, z, w. The second key's 0.7071068 is the sine and cosine of 45°, half of a 90° turn
    // about y.
    Write("TurnBoth", R"({"length": 1, "tracks": [{"path": "Arm",
        "rotation": [[0, 0, 90, 0], [1, 0, 0.7071068, 0, 0.7071068]]}]})");
    auto clip = MotionClip::Load("TurnBoth");
    ASSERT_NE(clip, nullptr);
    const Quaternion a = clip->tracks[0].RotationAt(0.0f), b = clip->tracks[0].RotationAt(1.0f);
    // A quaternion and its negative are the same rotation, so the size of the dot product is
    // compared: 1 means equal turns.
    EXPECT_NEAR(std::abs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w), 1.0f, 1e-5f) << "both keys are 90° about y";

    // In order: key times that run backwards, a position key lacking its z, a quaternion of length
    // zero that cannot be normalised, a clip of no length, and a field the format does not know.
    const std::pair<const char*, const char*> bad[] = {
        {"OutOfOrder", R"({"length": 1, "tracks": [{"path": "Arm", "position": [[0.5, 0, 0, 0], [0.2, 0, 0, 0]]}]})"},
        {"ShortKey", R"({"length": 1, "tracks": [{"path": "Arm", "position": [[0, 1, 2]]}]})"},
        {"ZeroQuaternion", R"({"length": 1, "tracks": [{"path": "Arm", "rotation": [[0, 0, 0, 0, 0]]}]})"},
        {"NoLength", R"({"length": 0, "tracks": []})"},
        {"Stranger", R"({"length": 1, "speed": 2})"},
    };
    for (const auto& [name, json] : bad) {
        Write(name, json);
        LogCapture log;
        EXPECT_EQ(MotionClip::Load(name), nullptr) << name;
        EXPECT_TRUE(log.Contains(LogLevel::Error, std::string("motions/") + name + ".json")) << name;
    }
}

TEST_F(MotionPoseTest, AStatesClipsBlendByItsParameterAndTheRestOfTheFigureIsLeftAlone) {
    // The two clips mirror each other in x and roll, so the blend can be read off both. Lean 0.5
    // lies three quarters of the way from -1 to 1: x is 0.75 - 0.25 = 0.5 and roll 0.25 * 40 -
    // 0.75 * 40 = -20. Lean 3 is beyond the last clip and takes it whole.
    Write("ArmLeft", R"({"length": 1, "tracks": [{"path": "Arm", "position": [[0, -1, 1, 0]], "rotation": [[0, 0, 0, 40]]}]})");
    Write("ArmRight", R"({"length": 1, "tracks": [{"path": "Arm", "position": [[0, 1, 1, 0]], "rotation": [[0, 0, 0, -40]]}]})");
    Animator* a = Make({{"ArmLeft", -1.0f, 0.0f}, {"ArmRight", 1.0f, 0.0f}}, "Lean");
    GameObject* untouched = GameObject::Create("Other", a->transform());
    untouched->transform()->SetLocalPosition({5, 5, 5});
    const struct {
        float lean, x, roll;
    } cases[] = {{-1.0f, -1.0f, 40.0f}, {1.0f, 1.0f, -40.0f}, {0.0f, 0.0f, 0.0f}, {0.5f, 0.5f, -20.0f}, {3.0f, 1.0f, -40.0f}};
    for (const auto& c : cases) {
        a->SetFloat("Lean", c.lean);
        runtime.Tick(1.0 / 60);
        EXPECT_NEAR(Arm(a)->localPosition().x, c.x, 1e-4f) << "lean " << c.lean;
        EXPECT_NEAR(Arm(a)->localPosition().y, 1.0f, 1e-4f);
        float roll = Arm(a)->localEulerAngles().z;
        // Euler angles can come back as 0 to 360, where -40 reads 320.
        if (roll > 180.0f) roll -= 360.0f;
        // Rotations blend as normalised sums, within a degree of the angle's share.
        EXPECT_NEAR(roll, c.roll, 1.0f) << "lean " << c.lean;
    }
    EXPECT_EQ(untouched->transform()->localPosition(), (Vector3{5, 5, 5}));
}

TEST_F(MotionPoseTest, AChangeOfStateCrossFadesThePoseAndAWarmFrameAllocatesNothing) {
    Write("ArmUp", R"({"length": 1, "tracks": [{"path": "Arm", "position": [[0, 0, 3, 0]]}]})");
    Animator* a = Make({{"ArmUp", 0.0f, 0.0f}});
    // Frames that warm up the animator before allocations are counted, so one-time setup in the
    // first ticks is left out.
    for (int i = 0; i < 10; ++i) runtime.Tick(1.0 / 60);
    EXPECT_NEAR(Arm(a)->localPosition().y, 3.0f, 1e-4f);
    {
        testing_support::AllocationScope scope;
        for (int i = 0; i < 30; ++i) runtime.Tick(1.0 / 60);
        EXPECT_EQ(scope.allocations(), 0);
    }
    // "Still" has no motion: the arm goes back to where it was put, over
    // the cross-fade rather than at once.
    a->SetTrigger("Stop");
    // The arm is on its way from 3 to 1, so half the fade is near 2; the bounds leave room around
    // it. By 0.175 s the fade is over.
    runtime.Tick(0.075);
    const float halfway = Arm(a)->localPosition().y;
    EXPECT_GT(halfway, 1.5f);
    EXPECT_LT(halfway, 2.5f);
    runtime.Tick(0.1);
    EXPECT_NEAR(Arm(a)->localPosition().y, 1.0f, 1e-4f);
}

TEST_F(MotionPoseTest, AnAdditiveClipMovesFromWhereThingsWereAuthoredAndAnEmptyPathIsTheAnimatorItself) {
    Write("Hop", R"({"length": 1, "additive": true, "tracks": [{"path": "", "position": [[0, 0, 0.5, 0]]},
                                                                {"path": "Arm", "rotation": [[0, 0, 90, 0]]}]})");
    Animator* a = Make({{"Hop", 0.0f, 0.0f}});
    // Set after Make() but before the first tick: these are the values the additive clip adds to,
    // 1 + 0.5 = 1.5 for y, while x gains 0.
    a->transform()->SetLocalPosition({2, 1, 0});
    Arm(a)->SetLocalEulerAngles({0, 0, 30});
    runtime.Tick(1.0 / 60);
    EXPECT_NEAR(a->transform()->localPosition().y, 1.5f, 1e-4f);
    EXPECT_NEAR(a->transform()->localPosition().x, 2.0f, 1e-4f);
    // The two turns are about different axes, so the order of the product matters: swapping the
    // factors would give another rotation.
    const Quaternion expected = Quaternion::Euler(0, 0, 30) * Quaternion::Euler(0, 90, 0);
    const Quaternion got = Arm(a)->localRotation();
    EXPECT_NEAR(std::abs(got.x * expected.x + got.y * expected.y + got.z * expected.z + got.w * expected.w), 1.0f, 1e-5f)
        << "the clip's turn after the authored one";
}

TEST_F(MotionPoseTest, AMotionNamingAMissingChildWarnsAndPosesTheRest) {
    Write("Stray", R"({"length": 1, "tracks": [{"path": "Tail", "position": [[0, 0, 1, 0]]},
                                                {"path": "Arm", "position": [[0, 0, 2, 0]]}]})");
    LogCapture log;
    // A missing child costs its own track alone; "Arm" comes after "Tail" in the list and is still
    // posed.
    Animator* a = Make({{"Stray", 0.0f, 0.0f}});
    runtime.Tick(1.0 / 60);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "\"Tail\""));
    EXPECT_NEAR(Arm(a)->localPosition().y, 2.0f, 1e-4f);
}

TEST_F(MotionPoseTest, KeysAreSampledExactlyAsASlerpBetweenThemWhicheverWayTimeRuns) {
    // Pairs far apart, nearly equal, on opposite hemispheres, and a step.
    Write("Mixed", R"({"length": 4, "tracks": [{"path": "Arm",
        "position": [[0, 0, 0, 0], [1, 1, 2, 3], [1, 5, 5, 5], [3, -1, 0, 2]],
        "rotation": [[0, 0, 0, 0], [1, 0, 120, 0], [1.5, 0, 120.02, 0], [2, 0, 0, 0.7071068, -0.7071068],
                     [2, 10, 20, 30], [3.5, -170, 40, 10]]}]})");
    auto clip = MotionClip::Load("Mixed");
    ASSERT_NE(clip, nullptr);
    const MotionTrack& track = clip->tracks[0];
    // Works out the expected values apart from the track's own lookup, and without a cursor, so it
    // does not depend on the order of the times asked for.
    auto reference = [&](float t, Quaternion& r, Vector3& p) {
        // Binary search for the keys, then Quaternion::Slerp.
        auto bracket = [t](const std::vector<float>& times, size_t& a, size_t& b, float& f) {
            f = 0.0f;
            if (t <= times.front()) a = b = 0;
            else if (t >= times.back()) a = b = times.size() - 1;
            else {
                // upper_bound finds the first key later than t. On the doubled position key at 1 s
                // that puts `a` on the second of the pair, so the position there is (5, 5, 5), the
                // value after the step.
                b = static_cast<size_t>(std::upper_bound(times.begin(), times.end(), t) - times.begin());
                a = b - 1;
                f = times[b] > times[a] ? (t - times[a]) / (times[b] - times[a]) : 0.0f;
            }
        };
        size_t a = 0, b = 0;
        float f = 0.0f;
        bracket(track.rotationTimes, a, b, f);
        // Outside the keys both indices are the same and the end key is taken as it stands,
        // without a slerp that could change its last digits.
        r = a == b ? track.rotations[a] : Quaternion::Slerp(track.rotations[a], track.rotations[b], f);
        bracket(track.positionTimes, a, b, f);
        p = track.positions[a] + (track.positions[b] - track.positions[a]) * f;
    };
    std::vector<float> times;
    // From -0.1 to 4.5 s, so reads before the first key and past the last are included.
    for (int i = -10; i <= 450; ++i) times.push_back(static_cast<float>(i) / 100.0f);  // forward
    for (int i = 450; i >= -10; i -= 7) times.push_back(static_cast<float>(i) / 100.0f);  // backward
    std::mt19937 random(7);
    for (int i = 0; i < 300; ++i) times.push_back(std::uniform_real_distribution<float>(-0.5f, 4.5f)(random));
    times.insert(times.end(), {1.0f, 1.5f, 2.0f, 3.5f, 0.0f});  // on the keys
    // The cursors live across the whole loop, so a lookup is handed whatever the last one left;
    // backward and random times check that a stale cursor does not change the answer.
    uint32_t rotationCursor = 0, positionCursor = 0;
    for (float t : times) {
        Quaternion r;
        Vector3 p;
        reference(t, r, p);
        EXPECT_EQ(track.RotationAt(t, rotationCursor), r) << "at " << t;
        EXPECT_EQ(track.PositionAt(t, positionCursor), p) << "at " << t;
    }
}

TEST_F(MotionPoseTest, WhileNothingDrawsOnlyWhatSomethingSeesIsPosedAndTheRestIsLeftWhereItWouldBe) {
    Write("Swing", R"({"length": 1, "tracks": [
        {"path": "Arm", "position": [[0, 0, 1, 0], [1, 0, 2, 1]], "rotation": [[0, 0, 0, 0], [0.5, 0, 90, 10], [1, 0, 0, 0]]},
        {"path": "Arm/Hand", "rotation": [[0, 0, 0, 0], [1, 0, 0, 60]]},
        {"path": "Leg", "position": [[0, 0, -1, 0], [1, 1, -1, 0]], "rotation": [[0, 30, 0, 0], [1, -30, 0, 0]]}]})");
    // Each figure's arm and leg carry `arm` and `leg` components.
    auto figure = [](const char* name, auto arm, auto leg) {
        GameObject* root = GameObject::Create(name);
        arm(GameObject::Create("Arm", root->transform()));
        leg(GameObject::Create("Leg", root->transform()));
        Animator* a = root->AddComponent<Animator>();
        AnimatorStateDesc swing{"Swing", 1.0f, true, 1.0f, ""};
        swing.motions = {{"Swing", 0.0f, 0.0f}};
        a->SetStates({swing});
        return a;
    };
    // Each part has a hand below it (posed on the arm), with an empty place for a hat.
    auto drawnOnly = [](GameObject* o) {
        // Renderers alone make a part drawn-only: nothing on it reads its pose while drawing is
        // off.
        o->AddComponent<MeshRenderer>();
        GameObject* hand = GameObject::Create("Hand", o->transform());
        hand->AddComponent<MeshRenderer>();
        GameObject::Create("Slot", hand->transform());
    };
    auto seen = [](GameObject* o) {
        o->AddComponent<Watcher>();
        GameObject::Create("Hand", o->transform())->AddComponent<Watcher>();
    };
    runtime.Service<RenderRegistry>().SetDrawn(false);
    Animator* posed = figure("Posed", seen, seen);           // the reference: all of it seen
    Animator* partly = figure("Partly", drawnOnly, seen);
    Animator* stopping = figure("Stopping", drawnOnly, drawnOnly);
    auto pose = [](Animator* a, const char* part) {
        const Transform* t = a->transform()->Find(part);
        return std::make_pair(t->localPosition(), t->localRotation());
    };
    for (int i = 0; i < 20; ++i) runtime.Tick(1.0 / 60);
    // Three tracks find their targets, but the leg alone carries a Watcher, so one is posed while
    // nothing draws.
    EXPECT_EQ(partly->posedCount(), 3);
    EXPECT_EQ(partly->posedUndrawnCount(), 1);
    EXPECT_EQ(pose(partly, "Leg"), pose(posed, "Leg")) << "what is seen is posed exactly as when drawn";
    EXPECT_EQ(pose(partly, "Arm").first, (Vector3{0, 0, 0})) << "a drawn-only part is left alone";
    EXPECT_NE(pose(posed, "Arm").first, (Vector3{0, 0, 0}));

    // The animator stops: what it left unposed gets the pose it would have.
    stopping->SetEnabled(false);
    EXPECT_EQ(pose(stopping, "Arm"), pose(posed, "Arm"));
    EXPECT_EQ(pose(stopping, "Arm/Hand"), pose(posed, "Arm/Hand"));
    EXPECT_EQ(pose(stopping, "Leg"), pose(posed, "Leg"));

    // Something that sees it comes to sit under a drawn-only part.
    GameObject::Create("Hat", partly->transform()->Find("Arm/Hand/Slot"))->AddComponent<Watcher>();
    // The hat hangs below arm, hand and slot, so its place depends on the arm and the hand being
    // posed; with the leg that makes three.
    runtime.Tick(1.0 / 60);
    EXPECT_EQ(partly->posedUndrawnCount(), 3);
    EXPECT_EQ(pose(partly, "Arm"), pose(posed, "Arm"));
    EXPECT_EQ(pose(partly, "Arm/Hand"), pose(posed, "Arm/Hand"));

    // Drawing resumes: everything is posed again.
    Animator* late = figure("Late", drawnOnly, drawnOnly);
    Animator* lateSeen = figure("LateSeen", seen, seen);
    runtime.Tick(1.0 / 60);
    EXPECT_EQ(late->posedUndrawnCount(), 0);
    EXPECT_EQ(pose(late, "Arm").first, (Vector3{0, 0, 0}));
    runtime.Service<RenderRegistry>().SetDrawn(true);
    // "Late" was not posed in the tick before, yet it now matches the figure that was: the state's
    // time went on while posing was left out.
    runtime.Tick(1.0 / 60);
    EXPECT_EQ(pose(late, "Arm"), pose(lateSeen, "Arm"));
    EXPECT_EQ(pose(late, "Arm/Hand"), pose(lateSeen, "Arm/Hand"));
    EXPECT_EQ(pose(late, "Leg"), pose(lateSeen, "Leg"));
}

}  // namespace
