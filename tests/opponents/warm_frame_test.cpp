/*
 * Checks that frames with riding opponents make no heap allocations once the scene has warmed up.
 * A manager spawns three opponents, four seconds of riding absorb the one-time allocations, and
 * the next five seconds are counted.
 */
#include "tests/opponents/opponent_scene.h"
#include "tests/support/allocation_counter.h"

namespace opponents_test {
namespace {

class WarmFrame : public OpponentScene {};

TEST_F(WarmFrame, RidingOpponentsAllocateNothing) {
    json objects = json::array();
    json manager = {{"name", "Opponents"},
                    {"components", json::array({{{"type", "AIManager"},
                                                 {"_aiCount", 3},
                                                 {"_aiTemplates", json::array({"Opponent", "OpponentSwift"})},
                                                 {"_startPositions", json::array()}}})}};
    for (int i = 0; i < 3; ++i) {
        objects.push_back({{"name", "Start" + std::to_string(i)},
                           {"position", Vec({0.0f, 0.05f, 4.0f + 8.0f * static_cast<float>(i)})}});
        manager["components"][0]["_startPositions"].push_back({{"ref", "Start" + std::to_string(i)}});
    }
    objects.push_back(manager);
    Build(objects);
    Frames(240);  // warm: past the start line and the first turn point
    // Looked up before the counting scope opens, so that the test's own work stays out of the
    // count.
    const AIManager* ai = Root("Opponents")->GetComponent<AIManager>();
    ASSERT_EQ(ai->AIList().size(), 3u);
    testing_support::AllocationScope scope;
    Frames(300);
    EXPECT_EQ(scope.allocations(), 0);
    // Opponents standing still could also pass the allocation check, so their speed shows that the
    // counted frames did real riding work.
    for (const auto& opponent : ai->AIList()) EXPECT_GT(Skater(opponent.get())->VelocityF(), 3.0f);
}

}  // namespace
}  // namespace opponents_test
