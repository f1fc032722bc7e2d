// The generated game scene's track content: each idea has a level that
// teaches it and stays afterwards; every car comes with the gate that
// releases it and the road it drives on, every opponent manager can spawn;
// and the opponents of the first level that has them wait at their starts
// while the menu shows and ride off along the track with the bot's run.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/skater/headless_session.h"
#include "engine/core/assets.h"
#include "engine/core/game_object.h"
#include "engine/core/template.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/storage/preferences.h"
#include "game/level/game_manager.h"
#include "game/level/level_manager.h"
#include "game/level/player_state.h"
#include "game/track/ai_manager.h"
#include "game/track/player_position.h"
#include "game/track/skater_controller.h"
#include "tests/game/bot_session.h"
#include "tests/support/test_data_folder.h"

namespace {

using nlohmann::json;

// Visits a scene file's object and everything under it.
void Walk(const json& object, const std::function<void(const json&)>& visit) {
    // An object is visited before its children. The references lead into the parsed scene itself,
    // so callers may keep addresses for as long as that json lives unchanged.
    visit(object);
    if (object.contains("children"))
        for (const json& child : object["children"]) Walk(child, visit);
}

// The first entry of that type, with "components" searched before "overrides", or null if neither
// has one. The pointer leads into `object`, which has to outlive it.
const json* Component(const json& object, const std::string& type) {
    for (const char* list : {"components", "overrides"})
        if (object.contains(list))
            for (const json& c : object[list])
                if (c.value("type", "") == type) return &c;
    return nullptr;
}

// Empty when the field is not an object, such as null, or has no "ref".
std::string RefOf(const json& field) { return field.is_object() ? field.value("ref", "") : ""; }

// Loads the scene once per test and indexes its objects by id, at any depth. The index holds
// pointers into `scene`, so `scene` must not be changed after SetUp.
class LevelContent : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        const auto text = engine::Assets::ReadText("scenes/Game.json", &error);
        ASSERT_TRUE(text) << error;
        scene = json::parse(*text);
        for (const json& root : scene["objects"])
            Walk(root, [&](const json& o) {
                // If two objects share an id, the one visited later replaces the earlier.
                if (o.contains("id")) byId[o["id"].get<std::string>()] = &o;
            });
    }
    // Indices count from zero. An id that is not in the scene makes `at` throw, which fails the
    // test.
    const json& Level(int index) { return *byId.at("level" + std::to_string(index)); }

    json scene;
    std::map<std::string, const json*> byId;
};

int LevelCount(const json& scene) {
    // Only root objects are searched for the manager; without one the count is 0.
    for (const json& object : scene["objects"])
        if (const json* manager = Component(object, "LevelManager")) return static_cast<int>((*manager)["_levels"].size());
    return 0;
}

// The index of the first level holding an object that `has` picks, or -1.
int FirstLevelWith(const json& scene, const std::function<bool(const json&)>& has) {
    // Levels are taken in file order, so the answer is the lowest index only while the scene lists
    // them in ascending order.
    for (const json& root : scene["objects"]) {
        const std::string id = root.value("id", "");
        if (!id.starts_with("level")) continue;
        bool found = false;
        Walk(root, [&](const json& o) { found = found || has(o); });
        // Drops the five letters of "level": "level12" gives 12. Root ids that begin with "level"
        // must go on with a number, or stoi throws.
        if (found) return std::stoi(id.substr(5));
    }
    return -1;
}

bool IsCar(const json& o) { return o.value("template", "") == "props/Car"; }
bool IsOpponents(const json& o) { return Component(o, "AIManager") != nullptr; }

TEST_F(LevelContent, IdeasArriveOneLevelAtATimeAndCarsAndOpponentsWork) {
    const int count = LevelCount(scene);
    ASSERT_EQ(count, 20);
    // Steering, coins, crates, crash zones and narrowings come first; cars
    // are the sixth level's idea and opponents the seventh's.
    EXPECT_EQ(FirstLevelWith(scene, IsCar), 5);
    EXPECT_EQ(FirstLevelWith(scene, IsOpponents), 6);
    EXPECT_EQ(FirstLevelWith(scene, [](const json& o) { return o.value("tag", "") == "Obstacle"; }), 2);

    for (int index = 0; index < count; ++index) {
        SCOPED_TRACE("level index " + std::to_string(index));
        // The first three lists hold whole objects, while `startGates` holds the trigger component
        // itself, so its fields are read directly below.
        std::vector<const json*> cars, gates, managers, startGates;
        Walk(Level(index), [&](const json& o) {
            if (IsCar(o)) cars.push_back(&o);
            if (o.value("template", "") == "props/CarGate") gates.push_back(&o);
            if (IsOpponents(o)) managers.push_back(&o);
            if (const json* gate = Component(o, "AIStartTrigger")) startGates.push_back(gate);
        });
        EXPECT_EQ(gates.size(), cars.size());
        for (const json* car : cars) {
            const std::string id = car->value("id", "");
            SCOPED_TRACE("car " + id);
            const json* mover = Component(*car, "CarMoveController");
            ASSERT_NE(mover, nullptr);
            EXPECT_NE((*mover)["_speed"].get<float>(), 0.0f);
            const std::string road = RefOf((*mover)["_spline"]);
            // This has to stop the test before the next line, where byId[road] would insert a null
            // pointer for an unknown id and then dereference it.
            ASSERT_TRUE(byId.count(road)) << "its road \"" << road << "\" is in the scene";
            EXPECT_NE(Component(*byId[road], "SplineComponent"), nullptr);
            int releasedBy = 0;
            for (const json* gate : gates) {
                const json* trigger = Component(*gate, "CarMoveTrigger");
                ASSERT_NE(trigger, nullptr);
                // Each mention adds one, across all the level's gates. Zero means nothing releases
                // the car, and two means either two gates name it or one names it twice.
                for (const json& named : (*trigger)["_cars"]) releasedBy += RefOf(named) == id;
            }
            EXPECT_EQ(releasedBy, 1) << "exactly one gate releases it";
        }

        // Once met, opponents ride every level.
        ASSERT_EQ(managers.size(), index >= 6 ? 1u : 0u);
        // Levels 0 to 5 end here. From index 6 on the check above has made sure of exactly one
        // manager.
        if (managers.empty()) continue;
        const json& manager = *Component(*managers[0], "AIManager");
        ASSERT_EQ(startGates.size(), 1u) << "a gate holds the opponents until the rider starts";
        EXPECT_EQ(RefOf((*startGates[0])["_aiManager"]), managers[0]->value("id", ""));
        const int opponents = manager["_aiCount"].get<int>();
        EXPECT_GE(opponents, 1);
        // Spare start positions are allowed, but there must be one for each opponent.
        ASSERT_GE(manager["_startPositions"].size(), static_cast<size_t>(opponents));
        for (const json& start : manager["_startPositions"]) EXPECT_TRUE(byId.count(RefOf(start))) << start;
        // Checked first, since the loop below would pass without testing anything on an empty
        // list.
        ASSERT_FALSE(manager["_aiTemplates"].empty());
        for (const json& name : manager["_aiTemplates"])
            EXPECT_NE(engine::Template::Load(name.get<std::string>()), nullptr) << name;
    }
}

TEST(LevelOpponents, TheFirstOpponentsSpawnAndRideAlongTheTrack) {
    std::string error;
    const auto text = engine::Assets::ReadText("scenes/Game.json", &error);
    ASSERT_TRUE(text) << error;
    // The parsed scene is a temporary that ends with this statement; only the index is kept.
    const int level = FirstLevelWith(json::parse(*text), IsOpponents);
    ASSERT_GE(level, 1);

    // Set up before the preferences are written, and declared before the session so that it is
    // destroyed after it.
    const testing_support::TestDataFolder data("level-opponents");
    // Saved progress selects the level the session opens; ActiveLevelIndex confirms it at the end.
    engine::Preferences::SetInt("LEVEL_NO", level);
    engine::Preferences::Save();

    HeadlessSession session(game_test::BotSession(1, 5));
    ASSERT_TRUE(session.Start()) << session.error();

    // A std::function rather than `auto`, because the lambda calls itself by name. The search is
    // depth first and stops at the first manager.
    std::function<const AIManager*(const engine::GameObject&)> findIn = [&](const engine::GameObject& o) {
        const AIManager* found = o.GetComponent<AIManager>();
        for (int i = 0; !found && i < o.childCount(); ++i) found = findIn(*o.child(i));
        return found;
    };
    auto findManager = [&]() -> const AIManager* {
        // Null until there is a game manager, so the loop asks again after each step. This `level`
        // hides the index of the same name.
        const GameManager* level = GameManager::Instance();
        return level ? findIn(*level->gameObject()) : nullptr;
    };

    const AIManager* manager = nullptr;
    std::vector<engine::Vector3> placed;
    std::vector<float> atStart, last;
    // Negative means the rider has not started yet.
    double runStart = -1.0;
    // Each opponent where it was placed, and its progress when the rider
    // starts and ten seconds into the run.
    auto positionsNow = [&] {
        std::vector<engine::Vector3> now;
        for (const auto& ai : manager->AIList()) now.push_back(ai->transform()->position());
        return now;
    };
    // An opponent without a PlayerPosition counts as -1 each time, so its gain is 0 and it fails
    // the distance check at the end.
    auto progressNow = [&] {
        std::vector<float> now;
        for (const auto& ai : manager->AIList()) {
            const PlayerPosition* progress = ai->Controller()->gameObject()->GetComponent<PlayerPosition>();
            now.push_back(progress ? progress->ProgressDistance() : -1.0f);
        }
        return now;
    };
    while (session.Step()) {
        if (!manager) {
            manager = findManager();
            continue;
        }
        // The manager can be there before its opponents are, so steps without them are skipped.
        if (manager->AIList().empty()) continue;
        for (const auto& ai : manager->AIList()) ASSERT_TRUE(ai);
        if (placed.empty()) placed = positionsNow();
        const bool riderRunning = GameManager::Instance()->playerState()->IsGameRunnig();
        if (!riderRunning) {
            // Held at their starts while the menu shows.
            for (const auto& ai : manager->AIList()) EXPECT_FALSE(ai->IsGameRunnig());
            continue;
        }
        // Runs once, on the first step that finds the rider running, and compares with the places
        // recorded when the opponents first appeared.
        if (runStart < 0.0) {
            runStart = engine::Time::time();
            atStart = progressNow();
            const std::vector<engine::Vector3> now = positionsNow();
            for (size_t i = 0; i < now.size(); ++i)
                EXPECT_LT((now[i] - placed[i]).magnitude(), 0.3f) << "opponent " << i << " waited at its start";
        }
        // Renewed on every step of the run, so it holds the latest progress when the loop ends.
        last = progressNow();
        // Ten seconds are enough, so the session is left unfinished. If it ends sooner by itself,
        // the check on elapsed time below fails.
        if (engine::Time::time() - runStart >= 10.0) break;
    }
    ASSERT_EQ(LevelManager::Instance()->ActiveLevelIndex(), level);
    ASSERT_NE(manager, nullptr) << "the level has an AI manager";
    ASSERT_FALSE(placed.empty()) << "its opponents were spawned";
    ASSERT_GE(runStart, 0.0) << "the rider started";
    EXPECT_GT(runStart, 0.5) << "the menu showed for a while first";
    EXPECT_GE(engine::Time::time() - runStart, 10.0);
    // `placed`, `atStart` and `last` are matched by position in AIList, so the list must keep its
    // order and size during the run.
    for (size_t i = 0; i < placed.size(); ++i) {
        SCOPED_TRACE("opponent " + std::to_string(i));
        EXPECT_TRUE(manager->AIList()[i]->IsGameRunnig());
        EXPECT_GT(last[i] - atStart[i], 40.0f) << "rode at least 4 m/s along the track";
    }
}

}  // namespace
