// Motion clips pose an animator's children: keys are read in both rotation
// forms and checked, a state's clips blend by its parameters, a change of
// state cross-fades, additive clips move things from where they were put,
// and a warm frame of posing allocates nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/anim/animator.h"
#include "engine/anim/motion_clip.h"
#include "engine/core/assets.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/transform.h"
#include "tests/support/allocation_counter.h"

using namespace engine;

namespace {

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
        GameObject::Create("Arm", root->transform())->transform()->SetLocalPosition({0, 1, 0});
        Animator* a = root->AddComponent<Animator>();
        AnimatorStateDesc pose{"Pose", 1.0f, true, 1.0f, ""};
        pose.motions = std::move(motions);
        pose.blendX = std::move(blendX);
        AnimatorStateDesc still{"Still", 1.0f, true, 1.0f, ""};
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
    Write("TurnBoth", R"({"length": 1, "tracks": [{"path": "Arm",
        "rotation": [[0, 0, 90, 0], [1, 0, 0.7071068, 0, 0.7071068]]}]})");
    auto clip = MotionClip::Load("TurnBoth");
    ASSERT_NE(clip, nullptr);
    const Quaternion a = clip->tracks[0].RotationAt(0.0f), b = clip->tracks[0].RotationAt(1.0f);
    EXPECT_NEAR(std::abs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w), 1.0f, 1e-5f) << "both keys are 90° about y";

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
        if (roll > 180.0f) roll -= 360.0f;
        // Rotations blend as normalised sums, within a degree of the angle's share.
        EXPECT_NEAR(roll, c.roll, 1.0f) << "lean " << c.lean;
    }
    EXPECT_EQ(untouched->transform()->localPosition(), (Vector3{5, 5, 5}));
}

TEST_F(MotionPoseTest, AChangeOfStateCrossFadesThePoseAndAWarmFrameAllocatesNothing) {
    Write("ArmUp", R"({"length": 1, "tracks": [{"path": "Arm", "position": [[0, 0, 3, 0]]}]})");
    Animator* a = Make({{"ArmUp", 0.0f, 0.0f}});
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
    a->transform()->SetLocalPosition({2, 1, 0});
    Arm(a)->SetLocalEulerAngles({0, 0, 30});
    runtime.Tick(1.0 / 60);
    EXPECT_NEAR(a->transform()->localPosition().y, 1.5f, 1e-4f);
    EXPECT_NEAR(a->transform()->localPosition().x, 2.0f, 1e-4f);
    const Quaternion expected = Quaternion::Euler(0, 0, 30) * Quaternion::Euler(0, 90, 0);
    const Quaternion got = Arm(a)->localRotation();
    EXPECT_NEAR(std::abs(got.x * expected.x + got.y * expected.y + got.z * expected.z + got.w * expected.w), 1.0f, 1e-5f)
        << "the clip's turn after the authored one";
}

TEST_F(MotionPoseTest, AMotionNamingAMissingChildWarnsAndPosesTheRest) {
    Write("Stray", R"({"length": 1, "tracks": [{"path": "Tail", "position": [[0, 0, 1, 0]]},
                                                {"path": "Arm", "position": [[0, 0, 2, 0]]}]})");
    LogCapture log;
    Animator* a = Make({{"Stray", 0.0f, 0.0f}});
    runtime.Tick(1.0 / 60);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "\"Tail\""));
    EXPECT_NEAR(Arm(a)->localPosition().y, 2.0f, 1e-4f);
}

}  // namespace
