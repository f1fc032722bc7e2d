// The world in play as a player sees it, on a tall phone, a large phone
// and a landscape window: every theme's level a few seconds into a run, an
// ollie in the air, a crash. What can be measured is: the theme's sky is
// the one drawn; the rider's silhouette (the picture with the rider, less
// the same frame without) lies where the camera puts the rider and covers
// a sensible share; sun shadows only darken, and darken the road beside
// the rider's board (blob shadows too, when the map is off); repeated
// props are drawn together and far ones culled; the board leaves the road
// in a trick; a crash flashes and jolts the camera.
//
// SKATER_RENDER_TEST_PICTURES=DIR saves every picture for a person to see.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/skater/autopilot_input.h"
#include "engine/anim/animator.h"
#include "engine/camera/camera.h"
#include "engine/camera/virtual_camera.h"
#include "engine/core/assets.h"
#include "engine/core/fields.h"
#include "engine/core/transform.h"
#include "engine/graphics/environment.h"
#include "engine/graphics/mesh_renderer.h"
#include "engine/physics/box_collider.h"
#include "engine/render/png_file.h"
#include "engine/render/scene_renderer.h"
#include "engine/storage/data_folder.h"
#include "engine/storage/preferences.h"
#include "game/level/game_manager.h"
#include "game/level/level_manager.h"
#include "game/level/player_state.h"
#include "game/riding/anim_character.h"
#include "game/riding/player_controller.h"
#include "shell/core/morvane.h"
#include "tests/render/render_fixture.h"

namespace render_test {
namespace {

struct ScreenShape {
    int width, height;
    const char* name;
};
constexpr ScreenShape kShapes[] = {{540, 960, "Phone"}, {720, 1280, "LargePhone"}, {1280, 720, "Landscape"}};

// The themes by the zenith of their sky.
struct Theme {
    const char* name;
    Color zenith;
};
constexpr Theme kThemes[] = {{"Park", {0.26f, 0.52f, 0.9f}},
                             {"Street", {0.3f, 0.55f, 0.88f}},
                             {"Seaside", {0.22f, 0.55f, 0.92f}},
                             {"Desert", {0.32f, 0.56f, 0.86f}},
                             {"Night", {0.03f, 0.04f, 0.12f}}};

// The first level of the game scene dressed in `theme`, read from the
// scene itself (the level plans change; the themes stay), or -1.
int FirstLevelIn(const Theme& theme) {
    const auto text = Assets::ReadText("scenes/Game.json");
    if (!text) return -1;
    const Json scene = Json::parse(*text);
    std::vector<std::string> order;
    for (const Json& o : scene["objects"])
        if (o.value("name", "") == "LevelManager")
            for (const Json& r : o["components"][0]["_levels"]) order.push_back(r["ref"].get<std::string>());
    for (size_t i = 0; i < order.size(); ++i)
        for (const Json& o : scene["objects"]) {
            if (o.value("id", "") != order[i]) continue;
            for (const Json& child : o.value("children", Json::array()))
                if (child.value("name", "") == "Environment") {
                    const Json& z = child["components"][0]["_skyZenith"];
                    if (std::abs(z[0].get<float>() - theme.zenith.r) < 1e-3f &&
                        std::abs(z[2].get<float>() - theme.zenith.b) < 1e-3f)
                        return static_cast<int>(i);
                }
        }
    return -1;
}

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    Rgba At(int x, int y) const {
        const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
    }
};

int Luma(Rgba c) { return (c.r * 3 + c.g * 6 + c.b) / 10; }
int Difference(Rgba a, Rgba b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }

// Pixels that differ between two pictures of the same frame.
struct Mask {
    int count = 0;
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    double cx = 0, cy = 0;
    void Add(int x, int y) {
        ++count;
        left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
        cx += x, cy += y;
    }
    bool Contains(int x, int y, int margin) const {
        return x >= left - margin && x <= right + margin && y >= top - margin && y <= bottom + margin;
    }
};

class WorldScreenTest : public RenderFixture {
protected:
    void Start(int level, ScreenShape shape, const std::string& tag) {
        shape_ = shape;
        service_->SetSize(shape.width, shape.height);
        runtime.input().SetScreenSize(shape.width, shape.height);
        // A player of their own, saved on `level`.
        folder_ = std::filesystem::temp_directory_path() / ("skater-world-screen-" + tag);
        std::filesystem::remove_all(folder_);
        DataFolder::SetPath(folder_);
        Preferences::Reopen();
        Preferences::SetInt("LEVEL_NO", level);
        MorvaneNamespace::Morvane::Initialize();
        ASSERT_TRUE(runtime.LoadSceneNow(0));
        // Riding runs without drawing; pictures are drawn when asked for.
        service_->SetEnabled(false);
        tag_ = tag;
    }
    void TearDown() override {
        RenderFixture::TearDown();
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    void BotFrame() {
        bot_.Feed(botFrame_++, shape_.width, shape_.height, runtime.input());
        runtime.Tick(1.0 / 60);
    }
    template <class Done>
    bool BotFramesUntil(int limit, Done done) {
        for (int i = 0; i < limit && !done(); ++i) BotFrame();
        return done();
    }
    bool StartRiding(int frames) {
        if (!BotFramesUntil(1200, [] { return Rider() && Rider()->IsGameRunnig(); })) return false;
        for (int i = 0; i < frames; ++i) BotFrame();
        return LevelManager::Instance() && LevelManager::Instance()->IsContinue();
    }
    // The current frame drawn again (no time passes), read back.
    Picture Draw(const std::string& name) {
        renderer_->Draw(shape_.width, shape_.height);
        Picture p{renderer_->width(), renderer_->height(), {}};
        renderer_->ReadPixels(p.rgba);
        if (const char* folder = std::getenv("SKATER_RENDER_TEST_PICTURES"); folder && *folder) {
            std::string error;
            EXPECT_TRUE(WritePng(std::filesystem::path(folder) / ("World." + tag_ + "." + name + ".png"), p.width,
                                 p.height, p.rgba, &error))
                << error;
        }
        return p;
    }
    // Where a world point lands in the picture (from the top left).
    bool Project(Vector3 world, int& x, int& y) const {
        const Camera* camera = Camera::main();
        if (!camera) return false;
        const Vector3 s = camera->WorldToScreenPoint(world);
        x = static_cast<int>(s.x);
        y = shape_.height - 1 - static_cast<int>(s.y);
        return s.z > 0 && x >= 0 && y >= 0 && x < shape_.width && y < shape_.height;
    }
    static Mask Differences(const Picture& a, const Picture& b, int threshold) {
        Mask m;
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
                if (Difference(a.At(x, y), b.At(x, y)) > threshold) m.Add(x, y);
        return m;
    }
    static PlayerController* Rider() {
        GameManager* level = GameManager::Instance();
        PlayerState* state = level ? level->playerState() : nullptr;
        return state ? state->Controller() : nullptr;
    }
    static Transform* Find(const char* path) {
        PlayerController* rider = Rider();
        return rider ? rider->transform()->root()->Find(path) : nullptr;
    }
    double Share(int pixels) const { return static_cast<double>(pixels) / (shape_.width * shape_.height); }

    ScreenShape shape_{};
    std::filesystem::path folder_;
    std::string tag_;
    AutopilotInput bot_{7};
    long long botFrame_ = 0;
};

struct ThemeCase {
    Theme theme;
    ScreenShape shape;
};
class WorldThemeTest : public WorldScreenTest, public ::testing::WithParamInterface<ThemeCase> {};

std::vector<ThemeCase> AllThemesOnAllShapes() {
    std::vector<ThemeCase> cases;
    for (const Theme& t : kThemes)
        for (const ScreenShape& s : kShapes) cases.push_back({t, s});
    return cases;
}

TEST_P(WorldThemeTest, ALevelInPlayShowsItsThemeTheRiderWhereTheCameraPutsItAndItsShadow) {
    const ThemeCase c = GetParam();
    const int level = FirstLevelIn(c.theme);
    ASSERT_GE(level, 0) << "a level is dressed as " << c.theme.name;
    Start(level, c.shape, std::string(c.theme.name) + c.shape.name);
    ASSERT_TRUE(StartRiding(200)) << "the bot rides level " << level + 1;
    const Environment* environment = Environment::current();
    ASSERT_NE(environment, nullptr) << "the level brings its environment";

    const Picture lit = Draw("InPlay");
    // The level wears its theme, and the sky at the top of the picture is
    // its gradient at that height: from the horizon toward the zenith.
    const Color zenith = environment->skyZenith(), horizon = environment->skyHorizon();
    EXPECT_NEAR(zenith.r, c.theme.zenith.r, 1e-3);
    EXPECT_NEAR(zenith.b, c.theme.zenith.b, 1e-3);
    const Camera* camera = Camera::main();
    const Vector3 eye = camera->transform()->position();
    const Vector3 up = (camera->ScreenToWorldPoint({c.shape.width * 0.5f, c.shape.height - 1.5f, 10.0f}) - eye).normalized();
    const float t = std::pow(std::clamp(up.y, 0.0f, 1.0f), 0.5f);
    const Rgba top = lit.At(lit.width / 2, 1);
    EXPECT_NEAR(top.r, (horizon.r + (zenith.r - horizon.r) * t) * 255, 10);
    EXPECT_NEAR(top.g, (horizon.g + (zenith.g - horizon.g) * t) * 255, 10);
    EXPECT_NEAR(top.b, (horizon.b + (zenith.b - horizon.b) * t) * 255, 10);

    // Copies of a prop are drawn together (one call for those at each
    // level of detail), far ones not at all.
    const SceneRenderer& scene = renderer_->scene();
    EXPECT_GT(scene.lastMeshDraws(), 40);
    EXPECT_LT(scene.lastDrawCalls() * 3, scene.lastMeshDraws() * 2);
    EXPECT_GT(scene.lastCulled(), 0);

    // The rider's silhouette: this frame with and without the rider, both without shadows.
    renderer_->scene().SetShadowMode(ShadowMode::Off);
    const Picture unshadowed = Draw("NoShadows");
    Transform* model = Find("Player/Model");
    ASSERT_NE(model, nullptr);
    model->gameObject()->SetActive(false);
    const Picture empty = Draw("NoRider");
    model->gameObject()->SetActive(true);
    renderer_->scene().SetShadowMode(ShadowMode::Map);

    const Mask rider = Differences(unshadowed, empty, 60);
    int px = 0, py = 0;
    ASSERT_TRUE(Project(Find("Player/Model/Pelvis")->position(), px, py)) << "the pelvis is in view";
    EXPECT_TRUE(rider.Contains(px, py, 4)) << "pelvis at " << px << "," << py << ", figure " << rider.left << "-"
                                           << rider.right << " × " << rider.top << "-" << rider.bottom;
    EXPECT_GT(Share(rider.count), 0.004) << "the figure reads at a glance";
    EXPECT_LT(Share(rider.count), 0.08) << "and leaves the road ahead in view";
    // Standing: taller than wide, head above the pelvis.
    EXPECT_GT(rider.bottom - rider.top, (rider.right - rider.left) * 6 / 5);
    EXPECT_LT(rider.top, py);

    // Shadows only darken, and some fall on the road beside the board.
    int bx = 0, by = 0;
    ASSERT_TRUE(Project(Find("Player/Model/Board")->position(), bx, by));
    const int reach = shape_.height / 6;
    int darkerNearBoard = 0, brighter = 0;
    for (int y = 0; y < lit.height; ++y)
        for (int x = 0; x < lit.width; ++x) {
            const int base = Luma(unshadowed.At(x, y)), drop = base - Luma(lit.At(x, y));
            if (drop < -10) ++brighter;
            if (drop > std::max(5, base / 8) && std::abs(x - bx) < reach && std::abs(y - by) < reach && !rider.Contains(x, y, -2))
                ++darkerNearBoard;
        }
    EXPECT_LT(Share(brighter), 0.001) << "a shadow pass brightened the picture";
    EXPECT_GT(Share(darkerNearBoard), 0.0003) << "the rider's shadow on the road";
}

INSTANTIATE_TEST_SUITE_P(EveryThemeEveryShape, WorldThemeTest, ::testing::ValuesIn(AllThemesOnAllShapes()),
                         [](const ::testing::TestParamInfo<ThemeCase>& info) {
                             return std::string(info.param.theme.name) + info.param.shape.name;
                         });

class WorldShapeTest : public WorldScreenTest, public ::testing::WithParamInterface<ScreenShape> {};

TEST_P(WorldShapeTest, InAnOllieTheBoardLeavesTheRoadUnderTheRider) {
    Start(0, GetParam(), std::string("Ollie") + GetParam().name);
    ASSERT_TRUE(StartRiding(200));
    Animator* figure = Find("Player/Model")->gameObject()->GetComponent<Animator>();
    AnimCharacter* character = Find("Player")->gameObject()->GetComponent<AnimCharacter>();
    ASSERT_NE(figure, nullptr);
    ASSERT_NE(character, nullptr);
    // As a trick trigger on the road does (the rider's skills: kickflip, ollie, shuvit).
    character->UseSkill(1);
    ASSERT_TRUE(BotFramesUntil(120, [&] {
        return figure->currentStateName() == "Ollie" && figure->GetCurrentAnimatorStateInfo(0).normalizedTime > 0.5f;
    })) << "the rider reached the trick";
    Transform* board = Find("Player/Model/Board");
    const float lift = board->position().y - Find("Player")->position().y;
    EXPECT_GT(lift, 0.25f) << "the board is up in the air";

    const Picture trick = Draw("Ollie");
    // The board alone out of the picture (its paint, deck and trucks), and
    // no shadows, or the board's own would count as board.
    renderer_->scene().SetShadowMode(ShadowMode::Off);
    const Picture withBoard = Draw("OllieNoShadows");
    auto show = [&](bool on) {
        board->gameObject()->GetComponent<MeshRenderer>()->SetEnabled(on);
        board->Find("Deck")->gameObject()->SetActive(on);
        board->Find("Trucks")->gameObject()->SetActive(on);
    };
    show(false);
    const Picture withoutBoard = Draw("OllieNoBoard");
    show(true);
    renderer_->scene().SetShadowMode(ShadowMode::Map);
    const Mask drawn = Differences(withBoard, withoutBoard, 60);
    ASSERT_GT(drawn.count, 20) << "the board is drawn";
    int rx = 0, ry = 0;
    const Vector3 b = board->position();
    ASSERT_TRUE(Project({b.x, Find("Player")->position().y, b.z}, rx, ry));
    EXPECT_LT(drawn.bottom, ry - 3) << "daylight between the board and the road under it";
}

TEST_P(WorldShapeTest, ACrashFlashesAndJoltsTheCamera) {
    Start(0, GetParam(), std::string("Crash") + GetParam().name);
    ASSERT_TRUE(StartRiding(200));
    // A barrier across the road a few metres ahead, as the level tool
    // places crash zones; the rider rides on into it.
    Transform* player = Find("Player");
    GameObject* barrier = GameObject::Create("Barrier");
    barrier->SetTag("Crash");
    barrier->transform()->SetPosition(player->position() + player->forward() * 6.0f + Vector3{0, 0.6f, 0});
    barrier->transform()->SetRotation(player->rotation());
    BoxCollider* volume = barrier->AddComponent<BoxCollider>();
    volume->SetSize({12.0f, 1.2f, 0.8f});
    volume->SetIsTrigger(true);
    LevelManager* level = LevelManager::Instance();
    for (int i = 0; i < 240 && level->IsContinue(); ++i) runtime.Tick(1.0 / 60);
    ASSERT_FALSE(level->IsContinue()) << "the run ended; rider at " << Rider()->Distance() << " m, lane "
                                      << Rider()->xOffset();
    VirtualCamera* camera = Find("FollowCamera")->gameObject()->GetComponent<VirtualCamera>();
    ASSERT_NE(camera, nullptr);
    const float jolt = camera->noise().impulseStrength();
    EXPECT_GT(jolt, 1.0f) << "the impact jolts the camera";
    // From here every frame is drawn, as in the game: the camera rig moves
    // (and shakes) as it draws.
    service_->SetEnabled(true);
    runtime.Tick(1.0 / 60);
    runtime.Tick(1.0 / 60);
    const Picture crash = Draw("Crash");
    Find("Player/HitParticle")->gameObject()->SetActive(false);
    const Picture unlit = Draw("CrashNoFlash");
    Find("Player/HitParticle")->gameObject()->SetActive(true);
    int hx = 0, hy = 0;
    ASSERT_TRUE(Project(Find("Player/HitParticle")->position(), hx, hy));
    const int r = shape_.height / 12;
    int flashed = 0, all = 0;
    for (int y = std::max(0, hy - r); y < std::min(crash.height, hy + r); ++y)
        for (int x = std::max(0, hx - r); x < std::min(crash.width, hx + r); ++x, ++all)
            if (Luma(crash.At(x, y)) - Luma(unlit.At(x, y)) > 40) ++flashed;
    EXPECT_GT(static_cast<double>(flashed) / all, 0.25) << "a flash where the rider hit";
    for (int i = 0; i < 10; ++i) runtime.Tick(1.0 / 60);
    EXPECT_LT(camera->noise().impulseStrength(), jolt * 0.6f) << "the jolt dies away";
    for (int i = 0; i < 30; ++i) runtime.Tick(1.0 / 60);
    EXPECT_EQ(camera->noise().impulseStrength(), 0.0f) << "and is over within half a second, end-screen camera or not";
}

INSTANTIATE_TEST_SUITE_P(EveryShape, WorldShapeTest, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<ScreenShape>& info) { return info.param.name; });

TEST_F(WorldScreenTest, WithoutTheShadowMapBlobShadowsStillDarkenTheRoadUnderTheRider) {
    Start(0, kShapes[0], "Blob");
    ASSERT_TRUE(StartRiding(200));
    renderer_->scene().SetShadowMode(ShadowMode::Off);
    const Picture none = Draw("NoShadows");
    renderer_->scene().SetShadowMode(ShadowMode::Blob);
    const Picture blob = Draw("BlobShadows");
    int bx = 0, by = 0;
    ASSERT_TRUE(Project(Find("Player")->position(), bx, by));
    const Mask darker = Differences(blob, none, 20);
    ASSERT_GT(darker.count, 30);
    EXPECT_TRUE(darker.Contains(bx, by, 2)) << "the blob lies under the rider";
    EXPECT_LT(Share(darker.count), 0.05);
}

}  // namespace
}  // namespace render_test
