// The shot behind the end screens, in the game as the bot plays it: after
// the finish the camera stands clear of the finish gate, ahead of the
// rider, with the rider in the middle of the picture (between the title
// and the button) and the gate behind; once the failed screen is up, it
// stands over the road where the rider came off, looking out after a
// rider gone over the edge at the figure resting on the ground there.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/skater/headless_session.h"
#include "engine/camera/camera.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/graphics/environment.h"
#include "engine/graphics/mesh_renderer.h"
#include "game/level/end_screen_camera.h"
#include "game/level/game_manager.h"
#include "game/level/level_manager.h"
#include "game/level/player_state.h"
#include "game/riding/path_follower.h"
#include "game/riding/player_controller.h"
#include "tests/game/bot_session.h"
#include "tests/support/test_data_folder.h"

namespace {

namespace fs = std::filesystem;
using engine::Vector3;

class EndScreenShot : public ::testing::Test {
protected:

    // Plays until the end screen has faded in; false if it never does.
    static bool PlayToTheEndScreen(HeadlessSession& session) {
        while (session.Step()) {
            const LevelManager* flow = LevelManager::Instance();
            if (flow && flow->IsEndScreenShown()) return true;
        }
        return false;
    }
    static const PlayerController& Rider() { return *GameManager::Instance()->playerState()->Controller(); }
    static Vector3 Seen(Vector3 world) { return engine::Camera::main()->WorldToViewportPoint(world); }
    static bool InView(Vector3 viewport) {
        return viewport.z > 0.0f && viewport.x > 0.0f && viewport.x < 1.0f && viewport.y > 0.0f && viewport.y < 1.0f;
    }

    testing_support::TestDataFolder data{"end-shot"};
};

TEST_F(EndScreenShot, AfterTheFinishTheRiderIsFramedClearOfTheGate) {
    // Two attempts: the session outlives the first attempt's end screen.
    HeadlessSession session(game_test::BotSession(2, 3));
    ASSERT_TRUE(session.Start()) << session.error();
    ASSERT_TRUE(PlayToTheEndScreen(session));
    ASSERT_EQ(LevelManager::Instance()->outcome(), LevelManager::Outcome::Completed);

    std::vector<engine::GameObject*> finishes;
    engine::GameObject::FindWithTag(PlayerController::FinishTag, finishes);
    const engine::GameObject* finish = nullptr;
    for (const engine::GameObject* f : finishes)
        if (f->activeInHierarchy()) finish = f;
    ASSERT_NE(finish, nullptr);

    const Vector3 camera = engine::Camera::main()->transform()->position();
    const Vector3 rider = Rider().rigidPhysic()->transform()->position();
    const Vector3 ahead = Rider().pathFollower()->transform()->forward();
    EXPECT_GT(Vector3::Distance(camera, finish->transform()->position()), 5.0f) << "not parked in the gate";
    EXPECT_GT(Vector3::Dot(camera - rider, ahead), 3.0f) << "ahead of the rider, looking back";
    EXPECT_GT(camera.y, rider.y + 1.0f) << "above the rider";
    // The rider stands in the middle, between the title and the button.
    for (float height : {0.2f, 0.9f, 1.6f}) {
        const Vector3 at = Seen(rider + Vector3::up() * height);
        EXPECT_GT(at.x, 0.3f);
        EXPECT_LT(at.x, 0.7f);
        EXPECT_GT(at.y, 0.3f);
        EXPECT_LT(at.y, 0.65f);
    }
    EXPECT_TRUE(InView(Seen(finish->transform()->position()))) << "with the finish behind";
}

// Taps start, then from `frame` on holds a drag from the middle to `toX`
// (of 1080).
std::string DragScript(int frame, int toX) {
    return R"({"skater_input": 1, "seed": 3, "levels": 2, "width": 1080, "height": 1920}
{"frame": 60, "pointer": "down", "x": 540, "y": 540}
{"frame": 61, "pointer": "up", "x": 540, "y": 540}
{"frame": )" + std::to_string(frame) +
           R"(, "pointer": "down", "x": 540, "y": 672}
{"frame": )" + std::to_string(frame + 1) +
           R"(, "pointer": "move", "x": )" + std::to_string(toX) + R"(, "y": 672}
)";
}

TEST_F(EndScreenShot, AfterAFallOffTheEdgeTheRoadWhereTheRiderLeftIsInView) {
    const fs::path fall = data.path() / "fall.jsonl";
    std::ofstream(fall) << DragScript(150, 1000);
    SessionOptions options;
    options.headless = true;
    options.replay = fall.string();
    HeadlessSession session(options);
    ASSERT_TRUE(session.Start()) << session.error();
    ASSERT_TRUE(PlayToTheEndScreen(session));
    ASSERT_EQ(LevelManager::Instance()->outcome(), LevelManager::Outcome::Failed);
    for (int i = 0; i < 60; ++i) session.Step();  // the shot glides in once the screen is up

    const engine::Transform* camera = engine::Camera::main()->transform();
    const engine::Transform* track = Rider().pathFollower()->transform();
    const engine::Transform* body = Rider().followCamera()->m_LookAt.get();
    ASSERT_NE(body, nullptr) << "the riding camera watches the ragdoll";
    EXPECT_GT(camera->position().y, track->position().y + 3.0f) << "over the road";
    // The road a metre in from the middle on the side the rider left by
    // (every road is at least four metres wide), and the camera looking
    // out that way.
    const float side = Vector3::Dot(body->position() - track->position(), track->right()) > 0.0f ? 1.0f : -1.0f;
    EXPECT_GT(side, 0.0f) << "the drag to the right took the rider off the right edge";
    EXPECT_TRUE(InView(Seen(track->position() + track->right() * side))) << "the road where the rider came off";
    EXPECT_GT(Vector3::Dot(camera->forward(), track->right()) * side, 0.0f) << "looking out after the rider";

    // The ground beyond the road is only drawn: the bones fall on through
    // it, unseen, while the drawn figure rests on it, in the shot, for as
    // long as the screen is up.
    const engine::Environment* world = engine::Environment::current();
    ASSERT_NE(world, nullptr);
    const EndScreenCamera* shot = engine::GameObject::Find("EndScreenShot")->GetComponent<EndScreenCamera>();
    ASSERT_TRUE(shot->fallenFigure().resting());
    for (int i = 0; i < 180; ++i) session.Step();
    EXPECT_LT(body->position().y, world->groundHeight() - 2.0f) << "the ragdoll's physics is left alone";
    const engine::GameObject* figure = engine::GameObject::Find("FallenFigure");
    ASSERT_NE(figure, nullptr);
    std::vector<engine::MeshRenderer*> parts;
    figure->GetComponentsInChildren(parts);
    EXPECT_GE(parts.size(), 10u) << "head, torso, hips, arms and legs";
    for (const engine::MeshRenderer* part : parts) {
        const Vector3 at = part->transform()->position();
        EXPECT_GT(at.y, world->groundHeight() - 0.05f) << part->gameObject()->name() << " above the ground";
        EXPECT_LT(at.y, world->groundHeight() + 2.0f) << part->gameObject()->name() << " on the ground";
        EXPECT_TRUE(InView(Seen(at))) << part->gameObject()->name() << " in the shot";
    }
}

}  // namespace
