#pragma once
// A hidden window with an OpenGL context for the whole test program, and
// per test a runtime drawn by the frame renderer into a small portrait
// picture. Pictures are read back top row first; helpers ask what a region
// shows. Without a display the tests are skipped with the reason (make test
// runs them under Xvfb).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/runtime.h"
#include "engine/math/color.h"
#include "engine/platform/window.h"
#include "engine/render/frame_renderer.h"
#include "engine/render/render_service.h"

namespace render_test {

using namespace engine;

struct Rgba {
    int r = 0, g = 0, b = 0, a = 0;
    int brightness() const { return (r + g + b) / 3; }
};

// What a colour looks like: a channel well above the other two, etc.
inline bool IsRed(Rgba c) { return c.r > 150 && c.g < 90 && c.b < 90; }
inline bool IsGreen(Rgba c) { return c.g > 150 && c.r < 90 && c.b < 90; }
inline bool IsBlue(Rgba c) { return c.b > 150 && c.r < 90 && c.g < 90; }
inline bool IsYellow(Rgba c) { return c.r > 170 && c.g > 150 && c.b < 90; }
inline bool IsBright(Rgba c) { return c.r > 200 && c.g > 200 && c.b > 200; }
inline bool IsDark(Rgba c) { return c.brightness() < 40; }

class RenderFixture : public ::testing::Test {
protected:
    static constexpr int kWidth = 270;
    static constexpr int kHeight = 480;

    static void SetUpTestSuite() {
        WindowOptions options;
        options.title = "render test";
        options.width = kWidth;
        options.height = kHeight;
        options.hidden = true;
        window_ = std::make_unique<Window>(options);
    }
    static void TearDownTestSuite() { window_.reset(); }

    void SetUp() override {
        if (!window_ || !window_->isOpen())
            GTEST_SKIP() << "no OpenGL window: " << (window_ ? window_->error() : std::string("none"));
        renderer_ = std::make_unique<FrameRenderer>();
        ASSERT_TRUE(renderer_->Init()) << renderer_->error();
        service_ = &RenderService::Install(runtime, *renderer_);
        service_->SetSize(kWidth, kHeight);
        runtime.input().SetScreenSize(kWidth, kHeight);
    }
    // The renderer goes while the context is still there; nothing ticks
    // the runtime after this.
    void TearDown() override { renderer_.reset(); }

    // Runs frames on the virtual clock and reads the picture back.
    void Frames(int count = 1, double seconds = 1.0 / 60) {
        for (int i = 0; i < count; ++i) runtime.Tick(seconds);
        renderer_->ReadPixels(pixels_);
        SavePictureForReview();
    }
    // With SKATER_RENDER_TEST_PICTURES=DIR, saves the picture as
    // DIR/<test name>.png for a person to look at.
    void SavePictureForReview() const;

    // x from the left, y from the top, in picture pixels.
    Rgba At(int x, int y) const {
        const size_t i = (static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 4;
        return {pixels_[i], pixels_[i + 1], pixels_[i + 2], pixels_[i + 3]};
    }
    // Screen coordinates (from the bottom left), as the engine uses them.
    Rgba AtScreen(float x, float y) const {
        return At(static_cast<int>(x), kHeight - 1 - static_cast<int>(y));
    }
    // Fraction of the pixels in [x0, x1) × [y0, y1) (from the top left)
    // for which `test` holds.
    double Fraction(int x0, int y0, int x1, int y1, const std::function<bool(Rgba)>& test) const {
        int hits = 0, all = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x, ++all)
                if (test(At(x, y))) ++hits;
        return all ? static_cast<double>(hits) / all : 0.0;
    }

    GameObject* MakeCamera(Vector3 position, Vector3 euler, Color background = {0.2f, 0.35f, 0.6f, 1});

    Runtime runtime;
    std::unique_ptr<FrameRenderer> renderer_;
    RenderService* service_ = nullptr;
    std::vector<uint8_t> pixels_;

    static std::unique_ptr<Window> window_;
};

}  // namespace render_test
