// The game's command line as a person meets it: refusals that say what is
// wanted with the documented exit codes, a screenshot that is never
// reported as taken when it was not, one rule for a data folder that
// cannot be written, and --record, --replay and --levels in the window
// as in the headless game.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int code = -1;
    std::string output;  // stdout and stderr together
};

class CommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        folder_ = fs::temp_directory_path() / ("skater-cli-" + std::to_string(::getpid()) + "-" + test->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "data");
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Runs the game with `args` (and `env` before it, as for a shell).
    Outcome Skater(const std::string& args, const std::string& env = "") const {
        return Run(SKATER_EXECUTABLE, args, env);
    }
    static Outcome Run(const fs::path& binary, const std::string& args, const std::string& env = "") {
        const std::string command = env + " '" + binary.string() + "' " + args + " 2>&1";
        Outcome run;
        std::FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) return run;
        char buffer[4096];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) run.output.append(buffer, n);
        const int status = pclose(pipe);
        run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    }
    std::string Data() const { return "--data-dir '" + (folder_ / "data").string() + "'"; }
    static std::string Lines(const fs::path& file) {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path folder_;
};

TEST_F(CommandLine, BadValuesAndUnknownCommandsAreRefusedInWords) {
    struct Case {
        const char* args;
        const char* says;
    };
    const Case cases[] = {
        {"--levels 0", "--levels: wants a whole number of attempts, 1 or more, not \"0\""},
        {"--levels -1", "wants a whole number of attempts, 1 or more, not \"-1\""},
        {"--levels abc", "wants a whole number of attempts, 1 or more, not \"abc\""},
        {"--frames 2.5", "--frames: wants a whole number of frames, 0 or more"},
        {"--seed 4294967296", "--seed: wants a whole number from 0 to 4294967295"},
        {"--no-such-flag", "--no-such-flag"},
        {"save bogus x", "unknown command \"bogus\""},
        {"save show", "wants exactly one FILE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const Outcome run = Skater(std::string(c.args) + " --headless " + Data());
        EXPECT_EQ(run.code, 2);
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("179769"), std::string::npos) << "no range in raw numbers";
    }
    const Outcome help = Skater("--help");
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.output.find("Exit codes: 0 done; 1"), std::string::npos);
}

TEST_F(CommandLine, AScreenshotWithoutAWindowFailsAndWritesNothing) {
    const fs::path picture = folder_ / "shot.png";
    const Outcome headless = Skater("--headless --frames 2 --screenshot '" + picture.string() + "' " + Data());
    EXPECT_EQ(headless.code, 2);
    EXPECT_NE(headless.output.find("cannot be used with --headless"), std::string::npos) << headless.output;
    const Outcome noDisplay =
        Skater("--frames 2 --screenshot '" + picture.string() + "' " + Data(), "env -u DISPLAY -u WAYLAND_DISPLAY");
    EXPECT_EQ(noDisplay.code, 1);
    EXPECT_NE(noDisplay.output.find("needs a display"), std::string::npos) << noDisplay.output;
    EXPECT_FALSE(fs::exists(picture));
}

TEST_F(CommandLine, ADataFolderThatCannotBeWrittenStopsTheWindowAndTheHeadlessGameAlike) {
    std::ofstream(folder_ / "file") << "in the way";
    const std::string data = "--data-dir '" + (folder_ / "file" / "data").string() + "'";
    // A display that does not exist: the refusal comes before any window.
    for (const std::string& mode : {std::string("--headless"), std::string("")}) {
        SCOPED_TRACE(mode.empty() ? "windowed" : mode);
        const Outcome run = Skater(mode + " --autoplay --levels 1 " + data, "DISPLAY=:no-such-display");
        EXPECT_EQ(run.code, 1);
        EXPECT_NE(run.output.find("cannot keep the game's progress"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("attempt 1"), std::string::npos) << "nothing was played";
    }
}

TEST_F(CommandLine, AReplayNamesWhatItPlaysDifferentlyFromTheCommandLine) {
    const fs::path recording = folder_ / "run.jsonl";
    const Outcome recorded = Skater("--headless --autoplay --levels 1 --seed 3 --record '" + recording.string() + "' " + Data());
    ASSERT_EQ(recorded.code, 0) << recorded.output;
    EXPECT_NE(Lines(recording).find("\"level\": 0, \"coins\": 0"), std::string::npos) << "the progress it began from";

    // Over the progress the recording left behind, with other numbers.
    const Outcome replayed = Skater("--headless --replay '" + recording.string() + "' --seed 9 --levels 4 " + Data());
    EXPECT_EQ(replayed.code, 0) << replayed.output;
    for (const char* note : {"plays with the recording's seed 3, not --seed 9",
                             "plays the recording's 1 level attempts, not --levels 4",
                             "began from saved level number 0 with 0 coins"})
        EXPECT_NE(replayed.output.find(note), std::string::npos) << note << "\n" << replayed.output;
}

TEST_F(CommandLine, TheWindowRecordsReplaysAndStopsAfterItsLevels) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    const fs::path recording = folder_ / "window.jsonl";
    const Outcome window = Skater("--autoplay --levels 1 --window-size 270x480 --record '" + recording.string() + "' " +
                              Data());
    ASSERT_EQ(window.code, 0) << window.output;  // ended by itself after its one attempt
    const std::string events = Lines(recording);
    ASSERT_NE(events.find("\"width\": 270, \"height\": 480"), std::string::npos) << events;
    ASSERT_NE(events.find("\"pointer\": \"down\""), std::string::npos) << events;

    // The headless game plays the window's recording to the same end.
    fs::create_directories(folder_ / "fresh");
    const Outcome replay = Skater("--headless --replay '" + recording.string() + "' --data-dir '" +
                              (folder_ / "fresh").string() + "'");
    EXPECT_EQ(replay.code, 0) << replay.output;
    EXPECT_NE(replay.output.find("attempt 1: level 1 (index 0) completed"), std::string::npos) << replay.output;

    // A window replaying it feeds the same input: recorded again, it is the
    // same, frame for frame.
    fs::create_directories(folder_ / "again");
    const fs::path again = folder_ / "again.jsonl";
    const Outcome rewatched = Skater("--replay '" + recording.string() + "' --window-size 270x480 --frames 300 --record '" +
                                 again.string() + "' --data-dir '" + (folder_ / "again").string() + "'");
    EXPECT_EQ(rewatched.code, 0) << rewatched.output;
    std::istringstream original(events), copy(Lines(again));
    std::string a, b;
    std::getline(original, a), std::getline(copy, b);  // headers differ in their level count
    int compared = 0;
    while (std::getline(copy, b)) {
        ASSERT_TRUE(std::getline(original, a));
        EXPECT_EQ(a, b);
        ++compared;
    }
    EXPECT_GT(compared, 0);
}

TEST_F(CommandLine, AskedForItTheGameSaysOnceWhenItFirstDrawsTheMainMenu) {
    const std::string marker = "first main-menu frame";
    auto count = [&](const std::string& text) {
        int found = 0;
        for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) ++found;
        return found;
    };
    const Outcome quiet = Skater("--headless --frames 30 " + Data());
    EXPECT_EQ(count(quiet.output), 0) << quiet.output;
    // The game scene loads at the end of the first frame: the second draws
    // its menu, and is also the last here.
    EXPECT_EQ(count(Skater("--headless --frames 1 " + Data(), "SKATER_REPORT_FIRST_FRAME=1").output), 0);
    const Outcome headless = Skater("--headless --frames 2 " + Data(), "SKATER_REPORT_FIRST_FRAME=1");
    ASSERT_EQ(headless.code, 0) << headless.output;
    ASSERT_EQ(count(headless.output), 1) << headless.output;
    const size_t at = headless.output.find("(headless): ");
    ASSERT_NE(at, std::string::npos) << headless.output;
    const double ms = std::atof(headless.output.c_str() + at + 12);
    EXPECT_GT(ms, 0.0);
    EXPECT_LT(ms, 60000.0);
    EXPECT_NE(headless.output.find("monotonic "), std::string::npos);
    EXPECT_EQ(count(Skater("--headless --frames 30 " + Data(), "SKATER_REPORT_FIRST_FRAME=1").output), 1);
    EXPECT_EQ(count(Skater("--headless --frames 30 " + Data(), "SKATER_REPORT_FIRST_FRAME=0").output), 0);

    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    EXPECT_EQ(count(Skater("--frames 1 --window-size 270x480 " + Data(), "SKATER_REPORT_FIRST_FRAME=1").output), 0);
    const Outcome window = Skater("--frames 3 --window-size 270x480 " + Data(), "SKATER_REPORT_FIRST_FRAME=1");
    ASSERT_EQ(window.code, 0) << window.output;
    EXPECT_EQ(count(window.output), 1) << window.output;
    EXPECT_NE(window.output.find("(window): "), std::string::npos) << window.output;
}

TEST_F(CommandLine, TheWindowIsAModuleTheHeadlessGameNeverLoads) {
    // What the loader would map for the binary: none of the window's,
    // drawing's or sound's libraries, and none of ours (it holds them).
    const Outcome libraries = Skater("", "LD_TRACE_LOADED_OBJECTS=1");
    ASSERT_EQ(libraries.code, 0) << libraries.output;
    ASSERT_NE(libraries.output.find("libBulletDynamics"), std::string::npos) << libraries.output;
    for (const char* library : {"libSDL2", "libepoxy", "libGL", "libskater_"})
        EXPECT_EQ(libraries.output.find(library), std::string::npos) << library << " in\n" << libraries.output;

    // A binary without its module beside it plays headless, and says which
    // file it missed; a screenshot, which needs the window, fails.
    fs::create_directories(folder_ / "bin");
    const fs::path lone = folder_ / "bin" / "skater";
    fs::copy_file(SKATER_EXECUTABLE, lone);
    const std::string display = "DISPLAY=:0";
    const Outcome played = Run(lone, "--frames 2 " + Data(), display);
    EXPECT_EQ(played.code, 0) << played.output;
    EXPECT_NE(played.output.find("no window module ("), std::string::npos) << played.output;
    EXPECT_NE(played.output.find((folder_ / "bin" / "libskater_window.so").string()), std::string::npos)
        << played.output;
    EXPECT_NE(played.output.find("running headless"), std::string::npos) << played.output;
    const fs::path picture = folder_ / "shot.png";
    const Outcome shot = Run(lone, "--frames 2 --screenshot '" + picture.string() + "' " + Data(), display);
    EXPECT_EQ(shot.code, 1) << shot.output;
    EXPECT_NE(shot.output.find("so no screenshot"), std::string::npos) << shot.output;
    EXPECT_FALSE(fs::exists(picture));
}

TEST_F(CommandLine, AWindowWithoutAnOpenGl33ContextFallsBackToTheHeadlessGame) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    // The window opens beside the game's first frame; a context the driver
    // refuses is found out after that frame, and the headless game plays.
    const Outcome run = Skater("--autoplay --levels 1 " + Data(), "MESA_GL_VERSION_OVERRIDE=3.0");
    EXPECT_EQ(run.code, 0) << run.output;
    EXPECT_NE(run.output.find("no OpenGL 3.3 core context"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("running headless"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("attempt 1: level 1 (index 0) completed"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("summary: 1 attempts"), std::string::npos) << run.output;
}

}  // namespace
