// Property curves of animation clips: what a curve gives at a time, what a
// playing clip writes into the objects below it, and how authored clips
// are read (older clips without curves still load; bad values are refused
// naming the file and the place).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "engine/anim/animation.h"
#include "engine/core/assets.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/template.h"
#include "engine/core/transform.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"

using namespace engine;

namespace {

// A key lists time, value, in tangent and out tangent; with the last two left out the tangents are
// zero and the curve is flat at that key. `path` names an object relative to the animated one, and
// an empty path is that object itself.
ClipCurve Curve(std::string path, AnimatedProperty property, std::initializer_list<Keyframe> keys) {
    return ClipCurve{std::move(path), property, AnimationCurve(keys)};
}

TEST(ClipCurve, SamplesItsKeysAndStepsTheActiveSwitch) {
    struct Case {
        const char* what;
        ClipCurve curve;
        float time;
        float expected;
    };
    // The rise is 0.8 over 0.25 s, a slope of 3.2, and giving that as the out tangent of the first
    // key and the in tangent of the second makes a straight line: 0.2 + 3.2 * 0.125 = 0.6 in the
    // middle.
    const ClipCurve ramp = Curve("", AnimatedProperty::LocalScaleY, {{0.0f, 0.2f, 0.0f, 3.2f}, {0.25f, 1.0f, 3.2f, 0.0f}});
    // Zero tangents at both ends give 3t² - 2t³, so t = 0.1 reads 0.03 - 0.002 = 0.028 and the
    // middle stays at 0.5.
    const ClipCurve eased = Curve("", AnimatedProperty::CanvasGroupAlpha, {{0.0f, 0.0f}, {1.0f, 1.0f}});
    // An Active curve is stepped, not interpolated: at 0.2499 s it still reads 1, and exactly on
    // the key at 0.25 s it reads the new 0.
    const ClipCurve hide = Curve("", AnimatedProperty::Active, {{0.0f, 1.0f}, {0.25f, 0.0f}});
    const ClipCurve late = Curve("", AnimatedProperty::Active, {{0.1f, 0.0f}, {0.3f, 1.0f}});
    const Case cases[] = {
        {"straight line, start", ramp, 0.0f, 0.2f},
        {"straight line, middle", ramp, 0.125f, 0.6f},
        {"straight line, end", ramp, 0.25f, 1.0f},
        {"after the last key it holds", ramp, 0.5f, 1.0f},
        {"flat tangents ease: half way", eased, 0.5f, 0.5f},
        {"flat tangents ease: slow start", eased, 0.1f, 0.028f},
        {"active holds its key until the next", hide, 0.2499f, 1.0f},
        {"active switches at its key", hide, 0.25f, 0.0f},
        {"before the first key, the first", late, 0.0f, 0.0f},
        {"switched on at its key", late, 0.3f, 1.0f},
        {"and kept after it", late, 5.0f, 1.0f},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.curve.Sample(c.time), c.expected, 1e-3f) << c.what;
}

// Plays clips on a small tree: the Animation sits on "Panel", and curves reach "Content" below it
// by name and "Badge" one level further as "Content/Badge". The component pointers are kept so a
// test can read back what a clip wrote.
class ClipPlayback : public ::testing::Test {
protected:
    void SetUp() override {
        root = GameObject::Create("Panel");
        content = GameObject::Create("Content", root->transform());
        badge = GameObject::Create("Badge", content->transform());
        rect = &RectTransform::Of(*content);
        rect->SetSizeDelta({100, 100});
        image = content->AddComponent<Image>();
        group = content->AddComponent<CanvasGroup>();
        animation = root->AddComponent<Animation>();
    }
    // ASSERT_TRUE returns from the function it stands in, so this helper has to be void. Adding a
    // clip under a name already in use replaces the old one.
    void Play(const AnimationClip& clip) {
        animation->AddClip(clip);
        ASSERT_TRUE(animation->Play(clip.name));
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) runtime.Tick(0.05);
    }

    Runtime runtime;
    GameObject* root = nullptr;
    GameObject* content = nullptr;
    GameObject* badge = nullptr;
    RectTransform* rect = nullptr;
    Image* image = nullptr;
    CanvasGroup* group = nullptr;
    Animation* animation = nullptr;
};

TEST_F(ClipPlayback, EveryKindOfPropertyFollowsItsCurveFrameByFrame) {
    AnimationClip clip{"Show", 0.5f, WrapMode::Once};
    // The tangents equal the slope between the keys, for example (10 - 0) / 0.5 = 20 for x, so the
    // two-key curves other than the badge's are straight lines that can be worked out by hand. The
    // badge curve steps at 0.15 s, and the single key on the root holds 3 throughout.
    clip.curves = {
        Curve("Content", AnimatedProperty::LocalPositionX, {{0, 0, 20, 20}, {0.5f, 10, 20, 20}}),
        Curve("Content", AnimatedProperty::LocalScaleZ, {{0, 2, -2, -2}, {0.5f, 1, -2, -2}}),
        Curve("Content", AnimatedProperty::AnchoredPositionY, {{0, 40, -80, -80}, {0.5f, 0, -80, -80}}),
        Curve("Content", AnimatedProperty::ColorG, {{0, 0, 2, 2}, {0.5f, 1, 2, 2}}),
        Curve("Content", AnimatedProperty::CanvasGroupAlpha, {{0, 1, -2, -2}, {0.5f, 0, -2, -2}}),
        Curve("Content/Badge", AnimatedProperty::Active, {{0, 0}, {0.15f, 1}}),
        Curve("", AnimatedProperty::LocalScaleX, {{0, 3, 0, 0}}),
    };
    // The position has a curve for x and none for z, so the 9 has to survive the writes to the
    // other axis.
    content->transform()->SetLocalPosition({0, 7, 9});
    Play(clip);
    struct Step {
        int frames;  // of 0.05 s, run before the checks
        float x, scaleZ, anchoredY, green, alpha;
        bool badgeOn;
    };
    // Frames add up across the rows: the checks run at 0.05 s, 0.2 s and past the 0.5 s end. At
    // 0.2 s x is 20 * 0.2 = 4, scale z is 2 - 0.4 = 1.6 and the badge is on, its key at 0.15 s
    // being passed.
    const Step steps[] = {
        {1, 1.0f, 1.9f, 36.0f, 0.1f, 0.9f, false},
        {3, 4.0f, 1.6f, 24.0f, 0.4f, 0.6f, true},
        // Past the end: a one-shot clip leaves the pose at its length.
        {7, 10.0f, 1.0f, 0.0f, 1.0f, 0.0f, true},
    };
    for (const Step& s : steps) {
        Frames(s.frames);
        SCOPED_TRACE(animation->GetState("Show")->time());
        EXPECT_NEAR(content->transform()->localPosition().x, s.x, 1e-3f);
        EXPECT_NEAR(content->transform()->localScale().z, s.scaleZ, 1e-3f);
        EXPECT_NEAR(rect->anchoredPosition().y, s.anchoredY, 1e-3f);
        EXPECT_NEAR(image->color().g, s.green, 1e-3f);
        EXPECT_NEAR(group->alpha(), s.alpha, 1e-3f);
        EXPECT_EQ(badge->activeSelf(), s.badgeOn);
    }
    // The axes and channels no curve names are left alone.
    EXPECT_FLOAT_EQ(content->transform()->localPosition().z, 9.0f);
    EXPECT_FLOAT_EQ(image->color().r, 1.0f);
    EXPECT_FLOAT_EQ(root->transform()->localScale().x, 3.0f);
    EXPECT_FLOAT_EQ(root->transform()->localScale().y, 1.0f);
    // The clip has stopped, yet the last pose stays in place: stopping at the end does not put old
    // values back.
    EXPECT_FALSE(animation->isPlaying());
}

TEST_F(ClipPlayback, WrapModesSpeedAndAJumpToTheEndDecideWhereTheCurvesAreRead) {
    // Alpha equals the clip time on this one-second line, so the group's alpha shows directly at
    // which time the curves were read.
    const auto line = [](const char* name, WrapMode mode) {
        AnimationClip clip{name, 1.0f, mode};
        clip.curves = {Curve("Content", AnimatedProperty::CanvasGroupAlpha, {{0, 0, 1, 1}, {1, 1, 1, 1}})};
        return clip;
    };
    Play(line("Loop", WrapMode::Loop));
    Frames(25);  // 1.25 s
    EXPECT_NEAR(group->alpha(), 0.25f, 1e-3f);
    Play(line("PingPong", WrapMode::PingPong));
    Frames(30);  // 1.5 s: on the way back
    EXPECT_NEAR(group->alpha(), 0.5f, 1e-3f);
    Play(line("Hold", WrapMode::ClampForever));
    // Two seconds, twice the length: the pose is held at 1 and the clip still counts as playing.
    Frames(40);
    EXPECT_NEAR(group->alpha(), 1.0f, 1e-3f);
    EXPECT_TRUE(animation->IsPlaying("Hold"));

    // Played backwards, a one-shot clip ends on its first pose.
    animation->AddClip(line("Back", WrapMode::Once));
    animation->GetState("Back")->SetSpeed(-2.0f);
    // With the speed already negative, playing begins at the end: two frames at -2 take 0.2 s off
    // 1 and leave 0.8. The ten frames after that run past the start, which ends the clip at 0.
    animation->Play("Back");
    Frames(2);
    EXPECT_NEAR(group->alpha(), 0.8f, 1e-3f);
    Frames(10);
    EXPECT_NEAR(group->alpha(), 0.0f, 1e-3f);
    EXPECT_FALSE(animation->isPlaying());

    // Jumped to its end, the clip's last pose is written on the next frame.
    animation->AddClip(line("Once", WrapMode::Once));
    animation->Play("Once");
    animation->GetState("Once")->SetNormalizedTime(1.0f);
    Frames(1);
    EXPECT_NEAR(group->alpha(), 1.0f, 1e-3f);
    EXPECT_FALSE(animation->isPlaying());

    // Sample() writes the current time at once, between frames.
    animation->Play("Loop");
    animation->GetState("Loop")->SetTime(0.4f);
    animation->Sample();
    EXPECT_NEAR(group->alpha(), 0.4f, 1e-3f);

    // A clip replaced while it plays drives what the new one names.
    AnimationClip swapped{"Loop", 1.0f, WrapMode::Loop};
    // The new "Loop" has no alpha curve, so alpha stays at the 0.4 sampled before while blue takes
    // the constant of its one key.
    swapped.curves = {Curve("Content", AnimatedProperty::ColorB, {{0, 0.25f}})};
    animation->AddClip(swapped);
    Frames(1);
    EXPECT_FLOAT_EQ(image->color().b, 0.25f);
    EXPECT_NEAR(group->alpha(), 0.4f, 1e-3f);
}

TEST_F(ClipPlayback, ATargetThatIsNotThereIsReportedOnceAndTheOtherCurvesStillPlay) {
    // Looping keeps the clip alive through the twelve frames, 0.6 s, so a warning given per frame
    // or per loop would show up in the counts.
    AnimationClip clip{"Show", 0.5f, WrapMode::Loop};
    clip.curves = {Curve("Missing", AnimatedProperty::LocalScaleX, {{0, 2}}),
                   Curve("Content/Badge", AnimatedProperty::CanvasGroupAlpha, {{0, 0.5f}}),
                   Curve("Content", AnimatedProperty::ColorA, {{0, 0.25f}})};
    LogCapture log;
    Play(clip);
    Frames(12);
    EXPECT_EQ(log.Count(LogLevel::Warning, "clip \"Show\" animates \"localScale.x\" of \"Missing\", which is not there"),
              1);
    EXPECT_EQ(log.Count(LogLevel::Warning,
                        "clip \"Show\" animates \"canvasGroup.alpha\" of \"Content/Badge\", which has no such property"),
              1);
    EXPECT_EQ(log.Count(LogLevel::Warning), 2);
    EXPECT_FLOAT_EQ(image->color().a, 0.25f);
    animation->Stop();
    animation->Play("Show");  // said once, not on every start
    EXPECT_EQ(log.Count(LogLevel::Warning), 2);

    // A target destroyed while the clip plays is skipped.
    runtime.Destroy(content);
    Frames(2);
    EXPECT_TRUE(animation->isPlaying());
}

class ClipFiles : public ::testing::Test {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        // Assets::Root() is shared by the whole process, so the old root is remembered, as an
        // absolute path, for TearDown() to put back.
        shipped = fs::absolute(Assets::Root());
        // Process id and test name keep tests that run side by side out of one another's folder.
        folder = fs::temp_directory_path() / ("skater-clip-files-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder / "animations");
        fs::create_directories(folder / "templates");
        Assets::SetRoot(folder);
    }
    void TearDown() override {
        Assets::SetRoot(shipped);
        std::filesystem::remove_all(folder);
    }
    // The temporary stream closes at the end of the statement, so the text is in the file before a
    // load reads it.
    void Write(const std::string& name, const std::string& text) { std::ofstream(folder / name) << text; }

    std::filesystem::path shipped, folder;
};

TEST_F(ClipFiles, ClipsWithAndWithoutCurvesLoad) {
    Write("animations/TimingOnly.json", R"({"length": 0.5, "wrapMode": 2})");
    // Keys may be lists or objects, and a curve without a path means the animated object itself.
    // The second curve's missing tangents are flat, which gives 0.5 halfway at 0.05 s.
    Write("animations/Pop.json", R"({"length": 0.3, "curves": [
        {"path": "Label", "property": "localScale.x", "keys": [[0, 0.5], [0.3, 1, 0, 0]]},
        {"property": "color.a", "keys": [{"time": 0, "value": 0}, {"time": 0.1, "value": 1}]}]})");
    const auto timing = AnimationClip::Load("TimingOnly");
    ASSERT_NE(timing, nullptr);
    EXPECT_FLOAT_EQ(timing->length, 0.5f);
    EXPECT_EQ(timing->wrapMode, WrapMode::Loop);
    EXPECT_TRUE(timing->curves.empty());
    const auto pop = AnimationClip::Load("Pop");
    ASSERT_NE(pop, nullptr);
    ASSERT_EQ(pop->curves.size(), 2u);
    EXPECT_EQ(pop->curves[0].path, "Label");
    EXPECT_EQ(pop->curves[0].property, AnimatedProperty::LocalScaleX);
    EXPECT_EQ(pop->curves[1].path, "");
    EXPECT_EQ(pop->curves[1].property, AnimatedProperty::ColorA);
    EXPECT_NEAR(pop->curves[1].Sample(0.05f), 0.5f, 1e-3f);
}

TEST_F(ClipFiles, BadCurvesAreRefusedNamingTheFileAndThePlace) {
    struct Case {
        const char* curves;
        const char* place;
        const char* message;
    };
    // The cases are wrapped in a clip of 0.5 s, which is what the key at 0.9 s exceeds; 1e39 is
    // above the largest float, about 3.4e38. `place` is the path to the refused part inside the
    // JSON, down to a single number of a key where that is the cause.
    const Case cases[] = {
        {R"([{"property": "rotation", "keys": [[0, 1]]}])", "/curves/0/property", "unknown property \"rotation\""},
        {R"([{"path": "../Other", "property": "active", "keys": [[0, 1]]}])", "/curves/0/path",
         "must name objects below the animated one"},
        {R"([{"path": "A//B", "property": "active", "keys": [[0, 1]]}])", "/curves/0/path", "below the animated one"},
        {R"([{"property": "active"}])", "/curves/0", "needs at least one key"},
        {R"([{"keys": [[0, 1]]}])", "/curves/0", "needs a \"property\""},
        {R"([{"property": "active", "keys": []}])", "/curves/0", "needs at least one key"},
        {R"([{"property": "color.a", "keys": [[0, 0], [0.1, 1.5]]}])", "/curves/0/keys",
         "\"color.a\" takes values from 0 to 1"},
        {R"([{"property": "canvasGroup.alpha", "keys": [[0, -1]]}])", "/curves/0/keys", "takes values from 0 to 1"},
        {R"([{"property": "active", "keys": [[0, 2]]}])", "/curves/0/keys", "takes values from 0 to 1"},
        {R"([{"property": "localScale.x", "keys": [[-0.1, 1]]}])", "/curves/0/keys", "before the clip's start"},
        {R"([{"property": "localScale.x", "keys": [[0, 1], [0.9, 2]]}])", "/curves/0",
         "a key at 0.9 s lies beyond the clip's length of 0.5 s"},
        {R"([{"property": "localScale.x", "keys": [[0, "big"]]}])", "/curves/0/keys/0/1", "expected a number"},
        {R"([{"property": "localScale.x", "keys": [[0, 1e39]]}])", "/curves/0/keys/0/1", "number out of range"},
        {R"([{"property": "localScale.x", "keys": [[0, 1]], "ease": 1}])", "/curves/0/ease",
         "unknown curve field \"ease\""},
        {R"([{"property": "active", "keys": [[0, 1]]}, {"property": "active", "keys": [[0, 0]]}])", "/curves/1",
         "\"active\" of \"\" is animated twice"},
        {R"({"property": "active"})", "/curves", "expected a list"},
    };
    int index = 0;
    for (const Case& c : cases) {
        const std::string name = "Bad" + std::to_string(index++);
        Write("animations/" + name + ".json", std::string(R"({"length": 0.5, "curves": )") + c.curves + "}");
        LogCapture log;
        EXPECT_EQ(AnimationClip::Load(name), nullptr) << c.curves;
        // The closing colon pins the end of the place: "/curves/0" would otherwise also match
        // "/curves/0/keys".
        const std::string where = "animations/" + name + ".json" + c.place + ": ";
        EXPECT_EQ(log.Count(LogLevel::Error, where), 1) << c.curves << " should name " << where;
        EXPECT_EQ(log.Count(LogLevel::Error, c.message), 1) << c.curves << " should say " << c.message;
    }
}

TEST_F(ClipFiles, AnInlineClipWithABadCurveIsRefusedNamingTheTemplate) {
    Write("templates/Panel.json", R"({"name": "Panel", "components": [{"type": "Animation",
        "_clips": [{"name": "Show", "length": 0.25, "curves": [{"property": "localScale.w", "keys": [[0, 1]]}]}]}]})");
    LogCapture log;
    Runtime runtime;
    const Template* panel = Template::Load("Panel");
    ASSERT_NE(panel, nullptr);  // the file itself is sound JSON
    // The clip inside the template is read when the component is built, so loading succeeds and
    // instantiating is what returns null.
    EXPECT_EQ(runtime.Instantiate(*panel), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error, "unknown property \"localScale.w\""), 1);
    EXPECT_EQ(log.Count(LogLevel::Error, "Panel.json"), 1);
    EXPECT_EQ(log.Count(LogLevel::Error, "_clips/0/curves/0/property"), 1);
}

}  // namespace
