/*
 * Checks that a scene file read before its load gives that load the same text, parsed Json,
 * skipped children and error messages as a read made on the spot. A fixture points the asset root
 * at a temporary folder with one scene, and the tests then start a read ahead and go through
 * Assets::ReadText and ReadSceneJson, or through a whole Runtime load. The asset root and the
 * pending read ahead are shared between tests, so the fixture puts the root back when a test ends.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/core/assets.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/scene_read_ahead.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Level is inactive, so its children array is what the reader leaves as text. Inside it are a
// nested inactive object, an exponent number and a name outside ASCII, so the skipped part has
// more than plain cases.
constexpr const char* kScene = R"({"objects": [
    {"name": "Menu", "id": "menu"},
    {"name": "Level", "id": "level", "active": false, "children": [
        {"name": "Arm", "id": "arm", "tag": "Limb", "position": [1, 2.5, -3e-2],
         "children": [{"name": "Hand", "active": false}]},
        {"name": "Café", "position": [0.1, 0, 0]}]}]})";

class SceneReadAhead : public ::testing::Test {
protected:
    void SetUp() override {
        // The old root has to be saved before SetRoot replaces it, or TearDown would have nothing
        // to go back to.
        previousRoot = Assets::Root();
        // The test's name is part of the folder name, so two tests of this fixture running at once
        // don't write over each other's scene.
        root = fs::temp_directory_path() /
               ("skater-read-ahead-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // A run that was cut short may have left its folder behind; remove_all does nothing if
        // there is none.
        fs::remove_all(root);
        fs::create_directories(root / "scenes");
        Assets::SetRoot(root);
        Write("build.json", R"({"scenes": ["Game"]})");
        Write("scenes/Game.json", kScene);
    }
    void TearDown() override {
        Assets::SetRoot(previousRoot);  // lets go of any read ahead
        fs::remove_all(root);
    }
    // The stream is a temporary, closed at the end of the statement, so the text is in the file
    // before the next line reads it. An existing file is replaced.
    void Write(const std::string& name, const std::string& text) { std::ofstream(root / name) << text; }

    // The error a load of the game scene logs, with or without a read ahead.
    std::string LoadError(bool ahead) {
        if (ahead) {
            EXPECT_TRUE(detail::StartReadAhead("scenes/Game.json"));
        }
        Runtime runtime;
        // Capture starts after the runtime is built, so messages from its construction can't be
        // taken for the load's error. Only the first message counts, and a load that logs nothing
        // gives an empty string.
        LogCapture log;
        EXPECT_FALSE(runtime.LoadSceneNow("Game"));
        return log.entries().empty() ? "" : log.entries().front().message;
    }

    fs::path root, previousRoot;
};

// Compares addresses, not characters: a view with equal text in another buffer fails. An empty
// view at the very end passes, since the end itself is allowed.
bool Within(std::string_view view, std::string_view text) {
    return view.data() >= text.data() && view.data() + view.size() <= text.data() + text.size();
}

}  // namespace

TEST_F(SceneReadAhead, TheLoadGetsTheTextAndTheReadingItWouldHaveMadeItself) {
    std::string error;
    // This read and its parse come before any read ahead is started, so they are the baseline for
    // the comparisons below.
    const std::optional<std::string> own = Assets::ReadText("scenes/Game.json", &error);
    ASSERT_TRUE(own) << error;
    Json ownRead;
    SkippedChildrenMap ownSkipped;
    ASSERT_TRUE(ReadSceneJson(*own, ownRead, ownSkipped));

    ASSERT_TRUE(detail::StartReadAhead("scenes/Game.json"));
    // The skipped views point into this string, so it must outlive them and stay unmodified.
    const std::optional<std::string> text = Assets::ReadText("scenes/Game.json");
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, *own);
    Json read;
    SkippedChildrenMap skipped;
    ASSERT_TRUE(ReadSceneJson(*text, read, skipped));
    EXPECT_EQ(read, ownRead);
    // Level gives the one entry. Hand is inactive too, but it lies inside Level's unread text and
    // gets none of its own.
    ASSERT_EQ(skipped.size(), 1u);
    const SkippedChildren& children = skipped.begin()->second;
    const SkippedChildren& ownChildren = ownSkipped.begin()->second;
    // The key is the address of the Level object inside read, at index 1 after Menu. A map whose
    // keys still pointed into another Json would fail here.
    EXPECT_EQ(skipped.begin()->first, &read["objects"][1].get_ref<const Json::object_t&>());
    // Every view is into this text, the caller's, with the same contents.
    EXPECT_TRUE(Within(children.text, *text));
    EXPECT_EQ(children.text, ownChildren.text);
    // Pointers to members let one loop compare the six lists, first by content and then by where
    // the views point.
    for (auto list : {&SkippedChildren::ids, &SkippedChildren::names, &SkippedChildren::tags,
                      &SkippedChildren::templates, &SkippedChildren::references, &SkippedChildren::types}) {
        EXPECT_EQ(children.*list, ownChildren.*list);
        for (std::string_view view : children.*list) EXPECT_TRUE(Within(view, *text)) << view;
    }
    // Names come in document order and from every depth: Hand is listed after its parent Arm. The
    // two escaped bytes are the UTF-8 form of é.
    EXPECT_EQ(children.names, (std::vector<std::string_view>{"Arm", "Hand", "Caf\xc3\xa9"}));

    // The read ahead was used up: the next read is the file's own.
    Write("scenes/Game.json", R"({"objects": []})");
    EXPECT_EQ(Assets::ReadText("scenes/Game.json"), R"({"objects": []})");
}

TEST_F(SceneReadAhead, AFileChangedAfterTheReadAheadIsReadAgain) {
    ASSERT_TRUE(detail::StartReadAhead("scenes/Game.json"));
    const std::string changed = R"({"objects": [{"name": "Other"}]})";
    Write("scenes/Game.json", changed);
    // Both writes can fall within one step of the file system's clock, so the time is pushed five
    // seconds on to make the change visible.
    fs::last_write_time(root / "scenes/Game.json", fs::file_time_type::clock::now() + std::chrono::seconds(5));
    EXPECT_EQ(Assets::ReadText("scenes/Game.json"), changed);
    Json read;
    SkippedChildrenMap skipped;
    ASSERT_TRUE(ReadSceneJson(changed, read, skipped));
    EXPECT_EQ(read["objects"][0]["name"], "Other");
}

TEST_F(SceneReadAhead, OtherFilesAndOtherTextsAreReadAsEver) {
    Write("scenes/Other.json", R"({"objects": [{"name": "Other", "active": false, "children": []}]})");
    ASSERT_TRUE(detail::StartReadAhead("scenes/Game.json"));
    EXPECT_EQ(Assets::ReadText("scenes/Other.json"),
              R"({"objects": [{"name": "Other", "active": false, "children": []}]})");
    // This text never came from a file. Its own inactive object must yield views into this string,
    // not into the game scene's text.
    const std::string other = R"({"objects": [{"name": "A", "active": false, "children": [{"name": "B"}]}]})";
    Json read;
    SkippedChildrenMap skipped;
    ASSERT_TRUE(ReadSceneJson(other, read, skipped));
    ASSERT_EQ(skipped.size(), 1u);
    EXPECT_TRUE(Within(skipped.begin()->second.text, other));
    // The game scene's read ahead is still there for its load.
    Runtime runtime;
    ASSERT_TRUE(runtime.LoadSceneNow("Game"));
    EXPECT_NE(GameObject::Find("Menu"), nullptr);
    EXPECT_NE(GameObject::Find("Arm"), nullptr);  // built from the text left unread
}

TEST_F(SceneReadAhead, AMissingOrMalformedFileGivesTheMessageOfTheLoadsOwnRead) {
    // The first three faults sit inside the children of an inactive object, so text that is left
    // unread must still have its syntax checked. Column 22 is the second comma, column 74 is the q
    // after the backslash, and column 75 is one past the last character of the cut-off text. In
    // the fourth, 1e400 is valid grammar but too large for a double, so the message has no
    // position.
    const std::pair<const char*, const char*> cases[] = {
        {"{\"objects\": [\n {\"name\": \"Level\", \"active\": false, \"children\": [\n  {\"position\": [1, 2,, 3]}]}]}",
         "line 3, column 22"},
        {R"({"objects": [{"name": "Level", "active": false, "children": [{"name": "A\q"}]}]})", "line 1, column 74"},
        {R"({"objects": [{"name": "Level", "active": false, "children": [{"name": "A"})", "line 1, column 75"},
        {R"({"objects": [{"name": "Level", "active": false, "position": [1e400, 0, 0], "children": [{"name": "A"}]}]})",
         "not usable JSON"},
    };
    for (const auto& [scene, where] : cases) {
        SCOPED_TRACE(scene);
        Write("scenes/Game.json", scene);
        const std::string own = LoadError(false);
        EXPECT_NE(own.find("scenes/Game.json"), std::string::npos) << own;
        EXPECT_NE(own.find(where), std::string::npos) << own;
        EXPECT_EQ(LoadError(true), own);
        // Drops whatever the failed load left pending, so the next case's plain load starts
        // without a read ahead.
        detail::ForgetReadAhead();
    }
    // LoadError still expects StartReadAhead to return true here: the result doesn't tell whether
    // the file exists, and the load is what reports it.
    fs::remove(root / "scenes/Game.json");
    const std::string own = LoadError(false);
    EXPECT_NE(own.find("Missing asset"), std::string::npos) << own;
    EXPECT_EQ(LoadError(true), own);
}
