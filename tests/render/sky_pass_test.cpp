// The sky as drawn, pixel by pixel, against its gradient, glow and sun
// disc worked out for each pixel's own view ray: the grid the gradient is
// drawn on must cover the picture whatever the view's pitch and roll, put
// its rows where the gradient bends, and leave no gap above the ground.
#include <algorithm>
#include <cmath>
#include <sstream>

#include <glm/glm.hpp>

#include "engine/camera/camera.h"
#include "engine/graphics/environment.h"
#include "engine/render/scene_renderer.h"
#include "engine/render/sky_pass.h"
#include "tests/render/render_fixture.h"

namespace render_test {
namespace {

using SkyTest = RenderFixture;

glm::vec3 Rgb(Color c) { return {c.r, c.g, c.b}; }

TEST(SkyGradient, RunsFromTheGroundColourThroughTheHorizonToTheZenith) {
    SkyColors sky;
    sky.zenith = {0.1f, 0.2f, 0.9f};
    sky.horizon = {0.9f, 0.9f, 0.8f};
    sky.ground = {0.3f, 0.2f, 0.1f};
    const struct {
        glm::vec3 direction;
        glm::vec3 expected;
    } cases[] = {
        {{0, 5, 0}, sky.zenith},
        {{3, 0, 4}, sky.horizon},
        {{0, 1, std::sqrt(3.0f)}, glm::mix(sky.horizon, sky.zenith, std::sqrt(0.5f))},  // 30° up
        {{0, -1, 20}, glm::mix(sky.horizon, sky.ground, 6.0f / std::sqrt(401.0f))},       // a little down
        {{0, -1, 1}, sky.ground},                                                           // 45° down
    };
    for (const auto& c : cases) {
        const glm::vec3 got = SkyGradient(sky, c.direction);
        EXPECT_NEAR(got.r, c.expected.r, 1e-5f);
        EXPECT_NEAR(got.g, c.expected.g, 1e-5f);
        EXPECT_NEAR(got.b, c.expected.b, 1e-5f);
    }
    // The glow fades from the sun's colour and strength away from it.
    sky.toSun = {0, 0, 1};
    sky.sunColor = {1, 0.5f, 0};
    EXPECT_NEAR(SkyGlow(sky, {0, 0, 2}).r, 0.35f, 1e-5f);
    EXPECT_NEAR(SkyGlow(sky, {0, 0, 2}).g, 0.175f, 1e-5f);
    EXPECT_NEAR(SkyGlow(sky, {0, 1, 1}).r, 0.35f * std::pow(std::sqrt(0.5f), 24.0f), 1e-6f);
    EXPECT_EQ(SkyGlow(sky, {0, 0, -1}).r, 0.0f) << "nothing from behind";
}

TEST(SkyGradient, GroundCoversWhatLiesBelowItsFarEdge) {
    EXPECT_NEAR(GroundCoveredBelow(10.0f, 10.0f), -0.7853982f, 1e-5f);
    EXPECT_NEAR(GroundCoveredBelow(1.0f, 100.0f), -std::atan(0.01f), 1e-6f);
    EXPECT_LE(GroundCoveredBelow(0.0f, 100.0f), -1.5707f) << "the eye on the ground sees under nothing";
    EXPECT_LE(GroundCoveredBelow(-2.0f, 100.0f), -1.5707f) << "nor from below it";
    EXPECT_LE(GroundCoveredBelow(2.0f, 0.0f), -1.5707f);
}

bool IsMagenta(Rgba c) { return c.r > 200 && c.b > 200 && c.g < 60; }

class SkyPictureTest : public RenderFixture {
protected:
    // An environment whose ground lies `groundBelow` under the camera and
    // reaches `reach` from it, and a sun of `intensity`, `elevation` and
    // `azimuth` degrees from the view.
    void MakeWorld(float groundBelow, float reach, float intensity, float elevation = 20, float azimuth = 0) {
        if (!environment_) environment_ = GameObject::Create("Environment")->AddComponent<Environment>();
        environment_->SetSky({0.15f, 0.3f, 0.85f, 1}, {0.85f, 0.85f, 0.75f, 1});
        environment_->SetGround({0.35f, 0.25f, 0.15f, 1}, {0.35f, 0.25f, 0.15f, 1}, GroundPattern::Plain,
                                camera_->transform()->position().y - groundBelow);
        environment_->SetSun({1, 0.9f, 0.6f, 1}, intensity, elevation, azimuth);
        environment_->SetDrawDistance(reach);
        environment_->SetFog(environment_->skyHorizon(), reach * 0.9f, reach);
        environment_->SetShadowStrength(0.0f);
    }

    // The largest difference, in 8-bit steps, between a picture's pixels
    // (every `step`th) and the sky worked out for each one's ray; where it is.
    int WorstSkyDifference(int step, std::string* where) {
        const CameraView& view = renderer_->scene().view();
        const glm::mat4 inverse = glm::inverse(view.viewProjection);
        SkyColors sky;
        sky.zenith = Rgb(environment_->skyZenith());
        sky.horizon = Rgb(environment_->skyHorizon());
        sky.ground = Rgb(environment_->groundColor());
        sky.toSun = -glm::normalize(glm::vec3(environment_->SunDirection(view.forward).x,
                                              environment_->SunDirection(view.forward).y,
                                              environment_->SunDirection(view.forward).z));
        sky.sunColor = Rgb(environment_->sunColor()) * environment_->sunIntensity();
        int worst = 0;
        for (int y = step / 2; y < kHeight; y += step) {
            for (int x = step / 2; x < kWidth; x += step) {
                const glm::vec2 p((x + 0.5f) / kWidth * 2.0f - 1.0f, 1.0f - (y + 0.5f) / kHeight * 2.0f);
                const glm::vec3 ray = SkyRay(view, inverse, p);
                const float t = std::max(glm::dot(glm::normalize(ray), sky.toSun), 0.0f);
                const glm::vec3 expected = glm::clamp(
                    SkyGradient(sky, ray) + SkyGlow(sky, ray) + sky.sunColor * (1.2f * std::pow(t, 900.0f)),
                    glm::vec3(0.0f), glm::vec3(1.0f));
                const Rgba got = At(x, y);
                const int difference = std::max({std::abs(got.r - static_cast<int>(std::lround(expected.r * 255))),
                                                 std::abs(got.g - static_cast<int>(std::lround(expected.g * 255))),
                                                 std::abs(got.b - static_cast<int>(std::lround(expected.b * 255)))});
                if (difference > worst) {
                    worst = difference;
                    std::ostringstream s;
                    s << "(" << x << ", " << y << ") is " << got.r << " " << got.g << " " << got.b << ", not "
                      << expected.r * 255 << " " << expected.g * 255 << " " << expected.b * 255;
                    *where = s.str();
                }
            }
        }
        return worst;
    }

    // A frame looking straight up into a magenta sky, so that whatever the
    // next frame leaves undrawn shows; then the view turns to `euler`.
    void PaintMagentaThenTurn(Vector3 euler) {
        camera_->transform()->SetEulerAngles({-90, 0, 0});
        const Color zenith = environment_->skyZenith(), horizon = environment_->skyHorizon();
        environment_->SetSky({1, 0, 1, 1}, {1, 0, 1, 1});
        Frames(1);
        ASSERT_GT(Fraction(0, 0, kWidth, kHeight, IsMagenta), 0.99);
        environment_->SetSky(zenith, horizon);
        camera_->transform()->SetEulerAngles(euler);
    }

    GameObject* camera_ = nullptr;
    Environment* environment_ = nullptr;
};

TEST_F(SkyPictureTest, EveryPixelOfSkyIsItsGradientWhateverTheViewsPitchAndRoll) {
    camera_ = MakeCamera({0, 5, 0}, {0, 0, 0});
    // Ground far under the far plane: sky all round.
    MakeWorld(5000.0f, 100.0f, 0.0f);
    const struct {
        const char* name;
        Vector3 euler;
    } views[] = {
        {"level", {0, 0, 0}},          {"looking up", {-40, 0, 0}},  {"looking down", {30, 20, 0}},
        {"rolled", {10, 0, 35}},       {"on its side", {0, 0, 90}},  {"straight up", {-90, 0, 0}},
        {"straight down", {90, 0, 0}}, {"upside down", {5, 0, 180}},
    };
    for (const auto& v : views) {
        SCOPED_TRACE(v.name);
        PaintMagentaThenTurn(v.euler);
        Frames(1);
        std::string where;
        EXPECT_LE(WorstSkyDifference(3, &where), 3) << where;
        EXPECT_EQ(Fraction(0, 0, kWidth, kHeight, IsMagenta), 0.0);
    }
}

TEST_F(SkyPictureTest, TheSunsGlowAndDiscShowWhereTheSunIs) {
    camera_ = MakeCamera({0, 5, 0}, {0, 0, 0});
    MakeWorld(5000.0f, 100.0f, 0.6f, 12.0f, 10.0f);  // just above the view's middle, a little right
    environment_->SetSky({0.05f, 0.1f, 0.3f, 1}, {0.2f, 0.25f, 0.35f, 1});  // dark enough to see the disc on
    Frames(1);
    std::string where;
    EXPECT_LE(WorstSkyDifference(2, &where), 3) << where;
    // The disc stands out where the camera sees the sun.
    const Vector3 toSun = environment_->SunDirection(camera_->transform()->forward()) * -1.0f;
    const Vector3 sun = Camera::main()->WorldToScreenPoint(camera_->transform()->position() + toSun * 50.0f);
    ASSERT_GT(sun.z, 0.0f);
    EXPECT_GT(AtScreen(sun.x, sun.y).brightness(), AtScreen(sun.x + 20, sun.y).brightness() + 40);

    // Behind the camera: only the glow's edge shows.
    environment_->SetSun({1, 0.9f, 0.6f, 1}, 1.2f, 12.0f, 150.0f);
    Frames(1);
    EXPECT_LE(WorstSkyDifference(2, &where), 3) << where;
}

TEST_F(SkyPictureTest, NoGapIsLeftBetweenTheGroundsFarEdgeAndTheSky) {
    const struct {
        const char* name;
        float height, reach;
        Vector3 euler;
    } views[] = {
        {"low, looking ahead", 1.5f, 60.0f, {2, 0, 0}},
        {"high, looking down", 40.0f, 80.0f, {35, 0, 0}},
        {"rolled", 3.0f, 30.0f, {5, 0, 25}},
        {"far reaching", 2.0f, 900.0f, {0, 0, 0}},
    };
    camera_ = MakeCamera({0, 0, 0}, {0, 0, 0});  // far plane 1000 away
    for (const auto& v : views) {
        SCOPED_TRACE(v.name);
        camera_->transform()->SetPosition({0, v.height, 0});
        MakeWorld(v.height, v.reach, 0.0f);
        PaintMagentaThenTurn(v.euler);
        Frames(1);
        EXPECT_EQ(Fraction(0, 0, kWidth, kHeight, IsMagenta), 0.0);
    }
}

}  // namespace
}  // namespace render_test
