#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/assets.h"
#include "engine/core/component_registry.h"
#include "engine/core/field_codecs.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/template.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

int g_awakeCount = 0;

class Spinner : public Component {
    ENGINE_COMPONENT(Spinner)
public:
    float _speed = 1.0f;
    std::vector<int> _steps;
    Color _tint;
    Ref<Transform> _pivot;
    Ref<Spinner> _partner;
    static void DeclareFields(Fields<Spinner>& f) {
        f("_speed", &Spinner::_speed)("_steps", &Spinner::_steps)("_tint", &Spinner::_tint)("_pivot", &Spinner::_pivot)(
            "_partner", &Spinner::_partner);
    }

protected:
    void Awake() override { ++g_awakeCount; }
};
ENGINE_REGISTER_COMPONENT(Spinner);

class SceneLoading : public ::testing::Test {
protected:
    void SetUp() override {
        g_awakeCount = 0;
        previousRoot = Assets::Root();
        root = fs::temp_directory_path() / ("skater-assets-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(root);
        fs::create_directories(root / "scenes");
        fs::create_directories(root / "templates");
        Assets::SetRoot(root);
        Write("build.json", R"({"scenes": ["Start", "Game"]})");
        Write("scenes/Start.json", R"({"objects": [
            {"name": "Hub", "components": [{"type": "Spinner", "_speed": 2}]},
            {"name": "Menu"}]})");
        Write("scenes/Game.json", R"({"objects": [
            {"name": "Level", "id": "level", "active": false, "position": [1, 2, 3],
             "components": [{"type": "Spinner", "_speed": 4.5, "_steps": [1, 2, 3], "_tint": "#ff8000",
                             "_pivot": {"ref": "level/Arm"}, "_partner": {"ref": "other"}}],
             "children": [{"name": "Arm", "position": [0, 1, 0]}]},
            {"name": "Other", "id": "other", "components": [{"type": "Spinner"}]},
            {"name": "Prop", "template": "Prop", "position": [5, 0, 0],
             "overrides": [{"path": "Cap", "type": "Spinner", "_speed": 9}]}]})");
        Write("templates/Prop.json", R"({"name": "Prop", "children": [
            {"name": "Cap", "components": [{"type": "Spinner", "_pivot": {"ref": "Prop"}}]}]})");
    }
    void TearDown() override {
        Assets::SetRoot(previousRoot);
        fs::remove_all(root);
    }
    void Write(const std::string& name, const std::string& text) { std::ofstream(root / name) << text; }

    fs::path root, previousRoot;
};

}  // namespace

TEST_F(SceneLoading, BindsFieldsReferencesTemplatesAndOverrides) {
    Runtime runtime;
    LogCapture log;
    ASSERT_TRUE(runtime.LoadSceneNow("Game"));
    EXPECT_EQ(runtime.activeScene().buildIndex, 1);

    GameObject* level = GameObject::Find("Level");
    ASSERT_NE(level, nullptr);
    EXPECT_FALSE(level->activeInHierarchy());
    EXPECT_EQ(level->transform()->position(), Vector3(1, 2, 3));
    auto* spinner = level->GetComponent<Spinner>();
    EXPECT_FLOAT_EQ(spinner->_speed, 4.5f);
    EXPECT_EQ(spinner->_steps, (std::vector<int>{1, 2, 3}));
    EXPECT_FLOAT_EQ(spinner->_tint.g, 128.0f / 255.0f);
    EXPECT_EQ(spinner->_pivot.get(), level->transform()->Find("Arm"));
    EXPECT_EQ(spinner->_partner.get(), GameObject::Find("Other")->GetComponent<Spinner>());

    // The inactive level's component has not woken; the others have.
    EXPECT_EQ(g_awakeCount, 2);
    level->SetActive(true);
    EXPECT_EQ(g_awakeCount, 3);

    GameObject* prop = GameObject::Find("Prop");
    auto* cap = prop->transform()->Find("Cap")->gameObject()->GetComponent<Spinner>();
    EXPECT_FLOAT_EQ(cap->_speed, 9.0f);
    EXPECT_EQ(cap->_pivot.get(), prop->transform());
    EXPECT_EQ(prop->transform()->position(), Vector3(5, 0, 0));
    EXPECT_TRUE(log.entries().empty());
}

TEST_F(SceneLoading, LoadReplacesTheSceneKeepsSurvivorsAndNotifies) {
    Runtime runtime;
    ASSERT_TRUE(runtime.LoadSceneNow(0));
    GameObject* hub = GameObject::Find("Hub");
    DontDestroyOnLoad(hub);
    Ref<GameObject> menu = GameObject::Find("Menu");

    std::vector<std::pair<int, int>> changes;
    SceneManager::activeSceneChanged().Subscribe(
        [&](const Scene& from, const Scene& to) { changes.push_back({from.buildIndex, to.buildIndex}); });
    SceneManager::LoadScene("Game");
    EXPECT_TRUE(menu != nullptr);  // loads happen at the end of the frame
    runtime.Tick(1.0 / 60);
    EXPECT_EQ(menu, nullptr);
    EXPECT_EQ(GameObject::Find("Hub"), hub);
    EXPECT_NE(GameObject::Find("Other"), nullptr);
    EXPECT_EQ(changes, (std::vector<std::pair<int, int>>{{0, 1}}));
}

TEST_F(SceneLoading, ReloadingBuildsAFreshSceneAndSeesAChangedFile) {
    Runtime runtime;
    ASSERT_TRUE(runtime.LoadSceneNow("Game"));
    GameObject* other = GameObject::Find("Other");
    other->GetComponent<Spinner>()->_speed = 42;
    other->transform()->SetPosition({7, 7, 7});
    const int awakeBefore = g_awakeCount;

    // The same file again: new objects with the authored values, woken anew.
    ASSERT_TRUE(runtime.LoadSceneNow("Game"));
    GameObject* again = GameObject::Find("Other");
    ASSERT_NE(again, nullptr);
    EXPECT_FLOAT_EQ(again->GetComponent<Spinner>()->_speed, 1.0f);
    EXPECT_EQ(again->transform()->position(), Vector3());
    EXPECT_EQ(g_awakeCount, awakeBefore * 2);
    EXPECT_EQ(GameObject::Find("Level")->GetComponent<Spinner>()->_pivot.get(),
              GameObject::Find("Level")->transform()->Find("Arm"));

    // A file changed on disk is read as it now is.
    Write("scenes/Game.json", R"({"objects": [{"name": "Other", "components": [{"type": "Spinner", "_speed": 3}]}]})");
    ASSERT_TRUE(runtime.LoadSceneNow("Game"));
    EXPECT_FLOAT_EQ(GameObject::Find("Other")->GetComponent<Spinner>()->_speed, 3.0f);
    EXPECT_EQ(GameObject::Find("Level"), nullptr);
    Write("scenes/Game.json", "{\"objects\": [");
    LogCapture log;
    EXPECT_FALSE(runtime.LoadSceneNow("Game")) << "a damaged file is not replaced by the last good one";
    EXPECT_NE(GameObject::Find("Other"), nullptr);
}

TEST_F(SceneLoading, MalformedFilesFailWithTheFileAndPlaceAndKeepTheScene) {
    struct Case {
        const char* scene;
        const char* message;
    };
    const Case cases[] = {
        {R"({"objects": [{"name": "A", "components": [{"type": "Spinner", "_speed": "fast"}]}]})",
         "scenes/Bad.json: /objects/0/components/0/_speed: expected a number"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Nope"}]}]})",
         "scenes/Bad.json: /objects/0/components/0: unknown component type \"Nope\""},
        {R"({"objects": [{"name": "A", "components": [{"type": "Spinner", "_sped": 1}]}]})",
         "unknown field \"_sped\" of Spinner"},
        {R"({"objects": [{"name": "A", "children": [{"name": "B", "layer": 40}]}]})",
         "/objects/0/children/0/layer: a layer is 0 to 31"},
        {R"({"objects": [{"template": "Missing"}]})", "the template \"Missing\" cannot be loaded"},
        {R"({"objects": [ {"name": )", "scenes/Bad.json: not valid JSON at byte"},
    };
    Runtime runtime;
    ASSERT_TRUE(runtime.LoadSceneNow(0));
    const int liveBefore = Object::LiveCount();
    for (const Case& c : cases) {
        Write("scenes/Bad.json", c.scene);
        LogCapture log;
        EXPECT_FALSE(runtime.LoadSceneNow("Bad"));
        EXPECT_TRUE(log.Contains(LogLevel::Error, c.message)) << (log.entries().empty() ? "" : log.entries()[0].message);
        EXPECT_NE(GameObject::Find("Menu"), nullptr);
        EXPECT_EQ(Object::LiveCount(), liveBefore);  // nothing of the broken file is left
    }
}

TEST_F(SceneLoading, UnresolvedReferenceWarnsAndLeavesTheFieldEmpty) {
    Write("scenes/Game.json", R"({"objects": [{"name": "A", "components": [{"type": "Spinner", "_partner": {"ref": "ghost"}}]}]})");
    Runtime runtime;
    LogCapture log;
    ASSERT_TRUE(runtime.LoadSceneNow(1));
    EXPECT_EQ(GameObject::Find("A")->GetComponent<Spinner>()->_partner, nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "reference \"ghost\" does not resolve"));
}

TEST(AssetNames, OnlyNamesInsideTheAssetsFolderAreAccepted) {
    for (const char* bad : {"../secret", "a/../../b", "/etc/passwd", "a\\b", "", "a//b", "./a", "C:x"})
        EXPECT_FALSE(Assets::IsSafeName(bad)) << bad;
    for (const char* good : {"scenes/Game.json", "templates/Rider.json", "a.b/c..d"})
        EXPECT_TRUE(Assets::IsSafeName(good)) << good;
    std::string error;
    EXPECT_FALSE(Assets::ReadText("../CMakeLists.txt", &error));
    EXPECT_NE(error.find("must stay inside the assets folder"), std::string::npos);
}
