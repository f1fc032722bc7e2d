#include "game/riding/coin_behavour.h"
#include "tests/riding/rider_scene.h"

namespace rider_test {
namespace {

class Contacts : public RiderScene {};

json Zone(const char* name, const char* tag, float z, json extra = json::array()) {
    json components = json::array({{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", {8, 2, 0.4}}}});
    for (const json& c : extra) components.push_back(c);
    return {{"name", name}, {"tag", tag}, {"position", {40, 0.8, z}}, {"components", components}};
}

TEST_F(Contacts, ACoinAtTheFinishCountsItsWholeCoinsThenEndsTheLevelAndALaterCrashDoesNothing) {
    SceneOptions options;
    options.initPosition = 125.0f;  // the straight down x = 40 toward -z
    options.extraObjects = json::array(
        {Zone("FinishCoin", "Finish", 45.0f, json::array({{{"type", "CoinBehavour"}, {"_score", 2.9}}})),
         Zone("CrashZone", "Crash", 43.0f)});
    Build(options);
    const int64_t coinsBefore = flow->CurrentCoin();
    StartRun();
    Frames(90);  // past the finish and, before the rider stops, into the crash zone

    ASSERT_LT(rider->rigidPhysic()->Body()->position().z, 43.0f - 0.5f);  // went through the crash zone
    EXPECT_EQ(flow->CurrentCoin(), coinsBefore + 2);
    EXPECT_FALSE(engine::GameObject::Find("FinishCoin")->activeSelf());
    EXPECT_FALSE(flow->IsContinue());
    EXPECT_TRUE(rider->GetComponent<AnimCharacter>()->isIdle());
    EXPECT_FALSE(rider->isFail());
    EXPECT_FALSE(rider->rigidPhysic()->Body()->isKinematic());
}

}  // namespace
}  // namespace rider_test
