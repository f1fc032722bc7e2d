/*
 * Exercises scene loading from files on disk through to live objects. The SceneLoading fixture
 * writes a small assets folder, points Assets at it and puts the old root back afterwards; its
 * tests load scenes through Runtime and look the results up by name. Spinner is the probe: its
 * fields cover the kinds of value a scene can set, and its hooks record themselves in globals.
 * DeferredChildrenTest builds one scene at once and in two deferred ways, then compares text dumps
 * of what can be observed. The asset root, the hook records and the live object count are shared
 * by the whole process, so these tests must not run side by side within one.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "engine/core/assets.h"
#include "engine/core/component_registry.h"
#include "engine/core/field_codecs.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/scene_loader.h"
#include "engine/core/template.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// SetUp zeroes this before each test that uses the fixture.
int g_awakeCount = 0;
// SetUp leaves this one alone, so it keeps growing across tests; Observe clears it before each
// build. A test that reads it elsewhere has to clear it first.
std::vector<std::string> g_hooks;  // "Awake Name", "OnEnable Name", ...

// Component made to be observed: a number, a list, a colour and two references as fields, and
// hooks that write down their own name and that of their object. The order of those records is
// what the deferred tests compare.
class Spinner : public Component {
    ENGINE_COMPONENT(Spinner)
public:
    // The default shows whether a scene set the field: objects whose entry gives no _speed are
    // expected to read 1.
    float _speed = 1.0f;
    std::vector<int> _steps;
    Color _tint;
    // A reference is written as {"ref": "level/Arm"}, an id that a path of child names may follow.
    // The field's type picks what it binds to: here the object's Transform, in _partner its
    // Spinner.
    Ref<Transform> _pivot;
    Ref<Spinner> _partner;
    // The strings are the keys used in the scene file. A key that is not bound here makes the load
    // fail as an unknown field.
    static void DeclareFields(Fields<Spinner>& f) {
        f("_speed", &Spinner::_speed)("_steps", &Spinner::_steps)("_tint", &Spinner::_tint)("_pivot", &Spinner::_pivot)(
            "_partner", &Spinner::_partner);
    }

protected:
    void Awake() override {
        ++g_awakeCount;
        g_hooks.push_back("Awake " + std::string(gameObject()->name()));
    }
    void OnEnable() override { g_hooks.push_back("OnEnable " + std::string(gameObject()->name())); }
    void Start() override { g_hooks.push_back("Start " + std::string(gameObject()->name())); }
    void OnDisable() override { g_hooks.push_back("OnDisable " + std::string(gameObject()->name())); }
    void OnDestroy() override { g_hooks.push_back("OnDestroy " + std::string(gameObject()->name())); }
};
// Makes "type": "Spinner" known to the loader; an unregistered type name is a load error.
ENGINE_REGISTER_COMPONENT(Spinner);

// Gives each test its own assets folder with two scenes and a template. Members `root` and
// `previousRoot` tie SetUp to TearDown; tests overwrite files through Write before or between
// loads.
class SceneLoading : public ::testing::Test {
protected:
    void SetUp() override {
        g_awakeCount = 0;
        // Has to be read before SetRoot, or TearDown would restore the temporary folder that it is
        // about to delete.
        previousRoot = Assets::Root();
        // The test's name is part of the folder name, so tests run in separate processes do not
        // write over each other.
        root = fs::temp_directory_path() / ("skater-assets-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // An interrupted run leaves its folder behind; old files in it would mix with the new
        // ones.
        fs::remove_all(root);
        fs::create_directories(root / "scenes");
        fs::create_directories(root / "templates");
        Assets::SetRoot(root);
        // The order gives the build indices: Start is 0 and Game is 1.
        Write("build.json", R"({"scenes": ["Start", "Game"]})");
        Write("scenes/Start.json", R"({"objects": [
            {"name": "Hub", "components": [{"type": "Spinner", "_speed": 2}]},
            {"name": "Menu"}]})");
        // Level refers to "other" before that object appears in the file, so references can only
        // be bound once all objects are known. The override on Prop reaches Cap, which exists only
        // in the template.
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
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // caller loads the file or sets its write time.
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
    // "#ff8000" has 80 hexadecimal, that is 128, as its green part, and 128 / 255 is about 0.502.
    EXPECT_FLOAT_EQ(spinner->_tint.g, 128.0f / 255.0f);
    EXPECT_EQ(spinner->_pivot.get(), level->transform()->Find("Arm"));
    // The reference names the object Other, but the field is a Ref<Spinner>, so it holds that
    // object's component.
    EXPECT_EQ(spinner->_partner.get(), GameObject::Find("Other")->GetComponent<Spinner>());

    // The inactive level's component has not woken; the others have.
    EXPECT_EQ(g_awakeCount, 2);
    level->SetActive(true);
    EXPECT_EQ(g_awakeCount, 3);

    GameObject* prop = GameObject::Find("Prop");
    auto* cap = prop->transform()->Find("Cap")->gameObject()->GetComponent<Spinner>();
    // Cap has no _speed in the template, so 9 can come only from the override in the scene.
    EXPECT_FLOAT_EQ(cap->_speed, 9.0f);
    // "Prop" inside the template means the root of this instance, not an object looked up in the
    // scene.
    EXPECT_EQ(cap->_pivot.get(), prop->transform());
    EXPECT_EQ(prop->transform()->position(), Vector3(5, 0, 0));
    // Warnings would show up here too, so this also proves that every reference resolved.
    EXPECT_TRUE(log.entries().empty());
}

TEST_F(SceneLoading, LoadReplacesTheSceneKeepsSurvivorsAndNotifies) {
    Runtime runtime;
    ASSERT_TRUE(runtime.LoadSceneNow(0));
    GameObject* hub = GameObject::Find("Hub");
    DontDestroyOnLoad(hub);
    // Held as a Ref because the object is about to be destroyed: the Ref then compares equal to
    // null, where a plain pointer would dangle.
    Ref<GameObject> menu = GameObject::Find("Menu");

    std::vector<std::pair<int, int>> changes;
    SceneManager::activeSceneChanged().Subscribe(
        [&](const Scene& from, const Scene& to) { changes.push_back({from.buildIndex, to.buildIndex}); });
    // Only asks for the load; the Tick below carries it out.
    SceneManager::LoadScene("Game");
    EXPECT_TRUE(menu != nullptr);  // loads happen at the end of the frame
    runtime.Tick(1.0 / 60);
    EXPECT_EQ(menu, nullptr);
    // The same pointer, so Hub was carried over and not rebuilt.
    EXPECT_EQ(GameObject::Find("Hub"), hub);
    EXPECT_NE(GameObject::Find("Other"), nullptr);
    // Exactly one change, from index 0 to index 1.
    EXPECT_EQ(changes, (std::vector<std::pair<int, int>>{{0, 1}}));
}

// A reload reads the file again only when it may have changed: its size or
// write time moved, or it was written too recently for its write time to
// tell (two writes within one clock tick can share a time).
TEST_F(SceneLoading, AReloadTrustsAnOldUnchangedFileAndRereadsARecentOne) {
    // Looks the object up anew on each call, because every load replaces it and a kept pointer
    // would be stale.
    const auto speedOf = [] { return GameObject::Find("Other")->GetComponent<Spinner>()->_speed; };
    const auto scene = [](int speed) {
        return R"({"objects": [{"name": "Other", "components": [{"type": "Spinner", "_speed": )" +
               std::to_string(speed) + "}]}]}";
    };
    const fs::path file = root / "scenes/Game.json";
    Runtime runtime;

    // Written just now: a same-size edit at the same write time is still seen.
    Write("scenes/Game.json", scene(3));
    // The edit below keeps the size, since 3 and 4 are one digit each, and gets this time put
    // back. Nothing in the file's stamp then betrays the change; only its recent date calls for
    // another read.
    const fs::file_time_type recent = fs::last_write_time(file);
    ASSERT_TRUE(runtime.LoadSceneNow("Game"));
    EXPECT_FLOAT_EQ(speedOf(), 3.0f);
    Write("scenes/Game.json", scene(4));
    fs::last_write_time(file, recent);
    ASSERT_TRUE(runtime.LoadSceneNow("Game"));
    EXPECT_FLOAT_EQ(speedOf(), 4.0f);

    // Written an hour ago: once read, an unchanged stamp is trusted...
    const fs::file_time_type old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    // Moving the time back is itself a change of stamp, so the next load reads the file again and
    // sees it as an old one.
    fs::last_write_time(file, old);
    ASSERT_TRUE(runtime.LoadSceneNow("Game"));
    EXPECT_FLOAT_EQ(speedOf(), 4.0f);
    // Same size and, after the next line, the same old time: the load that follows is expected to
    // give the earlier 4, not 5.
    Write("scenes/Game.json", scene(5));
    fs::last_write_time(file, old);
    ASSERT_TRUE(runtime.LoadSceneNow("Game"));
    EXPECT_FLOAT_EQ(speedOf(), 4.0f) << "an old file whose size and write time stayed is not read again";
    // ...and a moved write time or size is read again.
    fs::last_write_time(file, old + std::chrono::seconds(1));
    ASSERT_TRUE(runtime.LoadSceneNow("Game"));
    EXPECT_FLOAT_EQ(speedOf(), 5.0f);
    // 60 is one digit longer than 5, so here the size alone differs while the write time is put
    // back.
    Write("scenes/Game.json", scene(60));
    fs::last_write_time(file, old + std::chrono::seconds(1));
    ASSERT_TRUE(runtime.LoadSceneNow("Game"));
    EXPECT_FLOAT_EQ(speedOf(), 60.0f);
}

TEST_F(SceneLoading, ReloadingBuildsAFreshSceneAndSeesAChangedFile) {
    Runtime runtime;
    ASSERT_TRUE(runtime.LoadSceneNow("Game"));
    GameObject* other = GameObject::Find("Other");
    // Changes made to live objects must not find their way into whatever the loader keeps for the
    // next load of the same file.
    other->GetComponent<Spinner>()->_speed = 42;
    other->transform()->SetPosition({7, 7, 7});
    const int awakeBefore = g_awakeCount;

    // The same file again: new objects with the authored values, woken anew.
    ASSERT_TRUE(runtime.LoadSceneNow("Game"));
    GameObject* again = GameObject::Find("Other");
    ASSERT_NE(again, nullptr);
    EXPECT_FLOAT_EQ(again->GetComponent<Spinner>()->_speed, 1.0f);
    EXPECT_EQ(again->transform()->position(), Vector3());
    // The first load woke two components, Other's and Cap's, and the second wakes two new ones: 2
    // becomes 4. Level stays inactive in both.
    EXPECT_EQ(g_awakeCount, awakeBefore * 2);
    // Compared with the Arm of the new Level, so a reference left pointing into the replaced scene
    // would fail.
    EXPECT_EQ(GameObject::Find("Level")->GetComponent<Spinner>()->_pivot.get(),
              GameObject::Find("Level")->transform()->Find("Arm"));

    // A file changed on disk is read as it now is.
    Write("scenes/Game.json", R"({"objects": [{"name": "Other", "components": [{"type": "Spinner", "_speed": 3}]}]})");
    ASSERT_TRUE(runtime.LoadSceneNow("Game"));
    EXPECT_FLOAT_EQ(GameObject::Find("Other")->GetComponent<Spinner>()->_speed, 3.0f);
    EXPECT_EQ(GameObject::Find("Level"), nullptr);
    // Cut off in the middle of the list, and of another size than the last good file, so it is
    // read again.
    Write("scenes/Game.json", "{\"objects\": [");
    LogCapture log;
    EXPECT_FALSE(runtime.LoadSceneNow("Game")) << "a damaged file is not replaced by the last good one";
    // The scene that was running stays when a load fails.
    EXPECT_NE(GameObject::Find("Other"), nullptr);
}

TEST_F(SceneLoading, MalformedFilesFailWithTheFileAndPlaceAndKeepTheScene) {
    struct Case {
        const char* scene;
        const char* message;
    };
    // Each message gives the place as a path from the top of the file:
    // /objects/0/components/0/_speed is the _speed of the first component of the first object.
    // Broken syntax is "not valid JSON at byte", while 1e400 is well-formed but beyond a double
    // and is reported as "not usable JSON".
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
        // Below an inactive object too: structure is checked when the file loads.
        {R"({"objects": [{"name": "A", "active": false, "children": [{"name": "B", "components": [{"type": "Nope"}]}]}]})",
         "/objects/0/children/0/components/0: unknown component type \"Nope\""},
        {R"({"objects": [{"name": "A", "active": false, "children": [{"name": "B", "id": "x"}]},
                         {"name": "C", "active": false, "children": [{"name": "D", "id": "x"}]}]})",
         "/objects/1/children/0/id: the id \"x\" is used twice"},
        {R"({"objects": [{"name": "A", "active": false, "children": [{"name": }]}]})", "scenes/Bad.json: not valid JSON at byte"},
        {R"({"objects": [{"name": "A", "position": [1e400, 0, 0]}]})", "scenes/Bad.json: not usable JSON: "},
    };
    Runtime runtime;
    ASSERT_TRUE(runtime.LoadSceneNow(0));
    // Taken once the good scene is loaded, so each failed load has to bring the count back to
    // exactly this.
    const int liveBefore = Object::LiveCount();
    for (const Case& c : cases) {
        Write("scenes/Bad.json", c.scene);
        // A fresh capture for each case, so a message logged by an earlier one cannot satisfy the
        // check.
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
    // A reference that finds nothing is no load error: the scene loads, the field stays null and a
    // warning names the reference.
    ASSERT_TRUE(runtime.LoadSceneNow(1));
    EXPECT_EQ(GameObject::Find("A")->GetComponent<Spinner>()->_partner, nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "reference \"ghost\" does not resolve"));
}

TEST(AssetNames, OnlyNamesInsideTheAssetsFolderAreAccepted) {
    // Empty parts, "." and ".." as whole parts, backslashes, drive prefixes and absolute paths are
    // refused. Dots within a part are fine, as "a.b/c..d" shows.
    for (const char* bad : {"../secret", "a/../../b", "/etc/passwd", "a\\b", "", "a//b", "./a", "C:x"})
        EXPECT_FALSE(Assets::IsSafeName(bad)) << bad;
    for (const char* good : {"scenes/Game.json", "templates/Rider.json", "a.b/c..d"})
        EXPECT_TRUE(Assets::IsSafeName(good)) << good;
    std::string error;
    EXPECT_FALSE(Assets::ReadText("../CMakeLists.txt", &error));
    EXPECT_NE(error.find("must stay inside the assets folder"), std::string::npos);
}

// The children of inactive objects may be built late; every way of
// looking at them must see what an eager build gives.
namespace {

// Level A's children (and Hidden's, inside them) can wait; Level B's are
// referenced from outside and Level C's refer outside, so both are built
// with the file; Other's reference runs through Level D.
const char* const kDeferralScene = R"({"objects": [
    {"name": "Hub", "id": "hub", "components": [{"type": "Spinner", "_partner": {"ref": "levelA"}}]},
    {"name": "Level A", "id": "levelA", "active": false, "position": [10, 0, 0], "rotation": [0, 90, 0],
     "components": [{"type": "Spinner", "_speed": 2}],
     "children": [
        {"name": "Track", "id": "trackA", "tag": "Road", "position": [0, 0, 5],
         "components": [{"type": "Spinner", "_pivot": {"ref": "trackA"}}]},
        {"name": "Points", "children": [
            {"name": "P0", "components": [{"type": "Spinner", "_partner": {"ref": "p1"}}]},
            {"name": "P1", "id": "p1", "tag": "Point", "components": [{"type": "Spinner", "enabled": false}]},
            {"name": "Hidden", "active": false, "children": [
                {"name": "Deep", "tag": "Point", "scale": 2, "position": [1, 2, 3],
                 "components": [{"type": "Spinner", "_tint": "#ff0000"}]}]}]},
        {"name": "Prop", "template": "Prop", "position": [0, 1, 0]},
        {"name": "Arm"}]},
    {"name": "Level B", "id": "levelB", "active": false, "children": [
        {"name": "Track", "id": "trackB", "tag": "Road", "components": [{"type": "Spinner"}]},
        {"name": "Arm", "position": [0, 3, 0]}]},
    {"name": "Level C", "active": false, "children": [
        {"name": "Gate", "components": [{"type": "Spinner", "_partner": {"ref": "hub"}}]}]},
    {"name": "Level D", "id": "levelD", "active": false, "children": [{"name": "Arm", "position": [0, 4, 0]}]},
    {"name": "Other", "components": [{"type": "Spinner", "_partner": {"ref": "trackB"}, "_pivot": {"ref": "levelD/Arm"}}]}]})";

// Names an object, or the object a component sits on, by its path from the root, such as "Level
// A/Points/P1". Null gives "none", so empty references can be dumped as well. Paths tell apart the
// objects called Track or Arm in several levels.
std::string PathOf(const Object* o) {
    const GameObject* go = dynamic_cast<const GameObject*>(o);
    if (const auto* c = dynamic_cast<const Component*>(o)) go = c->gameObject();
    if (!go) return "none";
    std::string path(go->name());
    for (const Transform* t = go->transform()->parent(); t; t = t->parent())
        path = std::string(t->gameObject()->name()) + "/" + path;
    return path;
}

// Three decimals hide tiny rounding differences between two ways of building the same transform.
std::string Describe(Vector3 v) {
    char text[96];
    std::snprintf(text, sizeof text, "(%.3f %.3f %.3f)", v.x, v.y, v.z);
    return text;
}

// Everything a caller can read of every object, in creation order.
std::string Dump(Runtime& runtime) {
    std::string out;
    // The order is part of the result, so a deferred build must also leave its objects in the
    // order of the eager one.
    for (const auto& o : runtime.objects()) {
        out += PathOf(o.get()) + " tag=" + std::string(o->tag()) + " self=" + std::to_string(o->activeSelf()) +
               " hierarchy=" + std::to_string(o->activeInHierarchy()) + " live=" + std::to_string(o->live()) +
               " scene=" + std::to_string(o->sceneHandle()) + " at " + Describe(o->transform()->position()) +
               " scale " + Describe(o->transform()->lossyScale()) + "\n";
        for (const auto& c : o->components()) {
            out += "  " + std::string(c->typeName()) + " enabled=" + std::to_string(c->enabled());
            // Other components give only their type and enabled state. References are printed as
            // paths, not addresses, since the dumps compared come from different runtimes.
            if (auto* s = dynamic_cast<Spinner*>(c.get()))
                out += " speed=" + std::to_string(s->_speed) + " tint.r=" + std::to_string(s->_tint.r) +
                       " pivot=" + PathOf(s->_pivot.get()) + " partner=" + PathOf(s->_partner.get());
            out += "\n";
        }
    }
    return out;
}

// Builds kDeferralScene in a chosen way, lets an observer act on it and turns all that can be seen
// into text. Results are strings because the runtime and its objects are gone when Observe
// returns.
class DeferredChildrenTest : public SceneLoading {
protected:
    struct Seen {
        std::string result;  // what the observer saw
        int builtAtLoad = 0;  // objects (and components) alive right after the load
    };

    // All at once; deferred from a description read in full; deferred
    // from the text, the children of inactive objects left unread.
    enum class Load { kEager, kDeferred, kDeferredText };

    // Loads the scene into a fresh runtime, then lets `observe` look;
    // returns what it saw, the hooks that ran and a dump of every object
    // afterwards.
    Seen Observe(Load load, const std::function<std::string(Runtime&)>& observe) {
        Seen seen;
        Runtime runtime;
        // Taken after the runtime exists, so that anything it creates for itself is not counted.
        const int before = Object::LiveCount();
        g_hooks.clear();
        const Json scene = Json::parse(kDeferralScene);
        // The argument picks the way: a plain Json is built at once, a PreparedScene may defer,
        // and one made from the string also leaves children of inactive objects unread.
        const LoadResult built =
            load == Load::kEager ? SceneLoader::BuildScene(runtime, scene, "table.json", 1)
            : load == Load::kDeferred
                ? SceneLoader::BuildScene(runtime, std::make_shared<const PreparedScene>(scene), "table.json", 1)
                : SceneLoader::BuildScene(runtime, std::make_shared<const PreparedScene>(std::string(kDeferralScene)),
                                          "table.json", 1);
        EXPECT_TRUE(built.ok()) << built.error;
        // BuildScene is called directly here, without LoadSceneNow, so the test activates the
        // returned roots itself, in file order.
        for (GameObject* root : built.roots) runtime.Activate(*root);
        // Counted before the observer runs, because looking at the scene may build what was
        // deferred.
        seen.builtAtLoad = Object::LiveCount() - before;
        seen.result = observe(runtime);
        const size_t beforeTick = g_hooks.size();
        runtime.Tick(1.0 / 60);
        std::string hooks;
        // The bar marks the first hook that ran during the Tick, so a hook that moves from the
        // observer's part to the frame, or back, changes the text.
        for (size_t i = 0; i < g_hooks.size(); ++i) hooks += (i == beforeTick ? "| " : "") + g_hooks[i] + "; ";
        // The dump comes last: it walks every object and could otherwise trigger builds that the
        // observer was meant to trigger.
        seen.result += "\nhooks: " + hooks + "\n" + Dump(runtime);
        return seen;
    }
};

// Fails with the missing name, so a lookup that comes up empty is easy to trace among the many
// observers.
GameObject* Named(std::string_view name) {
    GameObject* o = GameObject::Find(name);
    EXPECT_NE(o, nullptr) << name;
    return o;
}

}  // namespace

TEST_F(DeferredChildrenTest, EveryObserverSeesWhatAnEagerBuildGives) {
    using Observer = std::function<std::string(Runtime&)>;
    // Each observer reaches the deferred children by a different route and returns what it found
    // as text. The first does nothing, so there the Tick and the dump alone have to bring the
    // children out.
    const std::pair<const char*, Observer> observers[] = {
        {"nothing but the dump", [](Runtime&) { return std::string(); }},
        {"activation, with its hook order",
         [](Runtime&) {
             Named("Level A")->SetActive(true);
             return std::string();
         }},
        {"activation of a parent of an inactive object",
         [](Runtime&) {
             Named("Level A")->SetActive(true);
             // Hidden sits inside Level A's children, so its own deferred list becomes reachable
             // only once theirs is built.
             Named("Hidden")->SetActive(true);
             return std::to_string(Named("Deep")->activeInHierarchy());
         }},
        {"a child walk",
         [](Runtime&) {
             std::string out;
             Transform* level = Named("Level A")->transform();
             for (int i = 0; i < level->childCount(); ++i) out += std::string(level->GetChild(i)->gameObject()->name()) + ",";
             return out + std::to_string(Named("Level A")->childCount());
         }},
        {"Transform::Find through two deferred levels",
         [](Runtime&) {
             // Neither Level A nor Hidden is active. The path has to build both lists on its way,
             // and Deep's position and scale then take in every parent's transform.
             const Transform* deep = Named("Level A")->transform()->Find("Points/Hidden/Deep");
             return PathOf(deep) + " " + Describe(deep->position()) + " " + Describe(deep->lossyScale());
         }},
        {"GetComponentsInChildren, inactive included",
         [](Runtime&) {
             std::vector<Spinner*> found;
             Named("Level A")->GetComponentsInChildren(found, true);
             std::string out;
             for (Spinner* s : found) out += PathOf(s) + ",";
             return out + PathOf(Named("Level A")->GetComponentInChildren<Spinner>(true));
         }},
        {"GetComponentsInChildren, active only",
         [](Runtime&) {
             std::vector<Spinner*> found;
             Named("Level A")->GetComponentsInChildren(found);
             return std::to_string(found.size()) + PathOf(Named("Level A")->GetComponentInChildren<Spinner>());
         }},
        {"GameObject::Find of an object inside",
         [](Runtime&) {
             // Deep lies two deferred lists down and nobody has touched its parents, so the search
             // by name has to look into children not built yet.
             GameObject* deep = Named("Deep");
             return PathOf(deep) + " " + Describe(deep->transform()->position());
         }},
        {"GameObject::Find of an object a template makes", [](Runtime&) { return PathOf(Named("Cap")); }},
        {"GameObject::Find of a name used in several levels",
         [](Runtime&) { return PathOf(Named("Track")) + " " + PathOf(Named("Arm")); }},
        {"GameObject::FindWithTag",
         [](Runtime&) {
             // "Point" also occurs inside Hidden, and "Untagged" asks for objects whose entries
             // give no tag, which no tag written in the file can point to.
             std::vector<GameObject*> found;
             GameObject::FindWithTag("Point", found);
             GameObject::FindWithTag("Road", found);
             GameObject::FindWithTag("Untagged", found);
             std::string out;
             for (GameObject* o : found) out += PathOf(o) + ",";
             return out;
         }},
        {"a new child parented onto it",
         [](Runtime&) {
             // Late has to come after the four children the file gives Level A, although nothing
             // asked for those before it was attached.
             GameObject* late = GameObject::Create("Late");
             late->transform()->SetParent(Named("Level A")->transform(), false);
             return std::to_string(late->transform()->GetSiblingIndex());
         }},
        {"references resolved through and inside it",
         [](Runtime&) {
             Named("Level A")->SetActive(true);
             const auto* p0 = Named("P0")->GetComponent<Spinner>();
             const auto* track = Named("Track")->GetComponent<Spinner>();
             // Covers three cases: a reference between siblings, one from an object to itself, and
             // Other's, which runs by path through the inactive Level D.
             return PathOf(p0->_partner.get()) + " " + PathOf(track->_pivot.get()) + " " +
                    PathOf(Named("Other")->GetComponent<Spinner>()->_pivot.get());
         }},
        {"moved to survive loads, then activated",
         [](Runtime& runtime) {
             // The move happens before the children are built, so they have to take the scene
             // handle Level A has now, not the one it was loaded with.
             DontDestroyOnLoad(Named("Level A"));
             Named("Level A")->SetActive(true);
             return std::to_string(Named("Deep")->sceneHandle() == runtime.persistentSceneHandle());
         }},
        {"destroyed before anything looked",
         [](Runtime& runtime) {
             // Children that were never built must not turn up after their parent is gone.
             runtime.Destroy(Named("Level A"));
             runtime.Tick(1.0 / 60);
             return std::to_string(GameObject::Find("Deep") == nullptr);
         }},
        {"renamed and moved before it was built",
         [](Runtime&) {
             GameObject* level = Named("Level A");
             // Children built later must hang under the level as it is now: the path begins with
             // "Renamed" and positions start from the new place.
             level->SetName("Renamed");
             level->transform()->SetPosition({-5, 0, 0});
             return PathOf(level->transform()->Find("Points/P1"));
         }},
    };
    const Seen eager = Observe(Load::kEager, observers[0].second);
    for (Load load : {Load::kDeferred, Load::kDeferredText}) {
        SCOPED_TRACE(load == Load::kDeferred ? "deferred" : "deferred, from the text");
        // Shows that something really is deferred; if both ways built everything at once, the
        // comparisons below would hold trivially.
        EXPECT_LT(Observe(load, observers[0].second).builtAtLoad, eager.builtAtLoad)
            << "Level A's children were built with the file";
        for (const auto& [what, observe] : observers) {
            SCOPED_TRACE(what);
            // Observers change the scene, so both sides are built anew for every one of them.
            EXPECT_EQ(Observe(load, observe).result, Observe(Load::kEager, observe).result);
        }
    }
}

TEST_F(DeferredChildrenTest, OnlySubtreesNoReferenceCrossesAreDeferred) {
    for (const PreparedScene& prepared : {PreparedScene(Json::parse(kDeferralScene)), PreparedScene(std::string(kDeferralScene))}) {
        const Json& objects = prepared.description()["objects"];
        // Hub's reference names Level A itself, which exists from the load on. Only references
        // between its children and the outside would rule deferral out.
        EXPECT_TRUE(prepared.Defers(objects[1]));  // Level A
        EXPECT_FALSE(prepared.Defers(objects[2])) << "Level B is referenced from outside";
        EXPECT_FALSE(prepared.Defers(objects[3])) << "Level C refers outside";
        EXPECT_TRUE(prepared.Defers(objects[4]));  // Level D: only a path runs through it
        // Hub has no children, so there is nothing to defer.
        EXPECT_FALSE(prepared.Defers(objects[0]));
        // Read from the text, inactive objects' children are read when asked for.
        EXPECT_EQ(prepared.Skipped(objects[1]) != nullptr, !prepared.text().empty());
        // Both forms must give the same four children, whether they were parsed with the scene or
        // come from the kept text.
        EXPECT_EQ(prepared.ChildrenOf(objects[1])->size(), 4u);
    }
    // Only the parsed form is used here: read from the text, Level A's children are not part of
    // the description and cannot be indexed. The indices lead through Level A and Points to
    // Hidden.
    const PreparedScene described(Json::parse(kDeferralScene));
    EXPECT_TRUE(described.Defers(described.description()["objects"][1]["children"][1]["children"][2]))  // Hidden
        << "a deferred subtree inside a deferred one";
}

TEST_F(DeferredChildrenTest, ABadValueInDeferredChildrenIsReportedWhenTheyAreBuiltAndNoneIsKept) {
    Write("scenes/Game.json", R"({"objects": [
        {"name": "Level", "active": false, "children": [
            {"name": "Good", "components": [{"type": "Spinner"}]},
            {"name": "Bad", "components": [{"type": "Spinner", "_speed": "fast"}]}]}]})");
    Runtime runtime;
    // Structure is checked at load but values are not, so the wrong _speed lets the load succeed
    // and comes to light on activation.
    ASSERT_TRUE(runtime.LoadSceneNow("Game"));
    const int live = Object::LiveCount();
    LogCapture log;
    GameObject* level = GameObject::Find("Level");
    level->SetActive(true);
    // Though reported late, the message still gives the file and the full path from its top.
    EXPECT_TRUE(log.Contains(LogLevel::Error, "scenes/Game.json: /objects/0/children/1/components/0/_speed: expected a number"));
    EXPECT_EQ(level->transform()->childCount(), 0);
    // Good comes before Bad and is valid, yet it goes too: the list is kept whole or not at all.
    EXPECT_EQ(GameObject::Find("Good"), nullptr);
    EXPECT_EQ(Object::LiveCount(), live);
    // Good's Awake must not have run either, so hooks have to wait until the whole list has been
    // built.
    EXPECT_EQ(g_awakeCount, 0);
}
