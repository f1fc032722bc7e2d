// SDL events become the engine's touches and pointer: positions in drawable
// pixels from the bottom left, the mouse as the primary pointer and as a
// touch while its button is held, fingers on small ids.
#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/core/input.h"
#include "engine/platform/sdl_input.h"

namespace render_test {
namespace {

using namespace engine;

// Hand-made SDL events go through an SdlInput, and the tests check what reaches an InputState and
// a WindowRequests. The fixture keeps those three for one test: Send passes an event in, and Frame
// starts the next frame on both input objects. Touches and the pointer are checked after a Frame,
// the request flags straight after Send. Mouse events carry logical window units and finger events
// fractions of the window, so the expected pixels are worked out differently for each.
SDL_Event Mouse(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = x;
        e.motion.y = y;
    } else {
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
    }
    return e;
}

// SDL gives finger positions as fractions from the top left, so 0.25 means a quarter of the
// window, not a logical unit.
SDL_Event Finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

class SdlInputTest : public ::testing::Test {
protected:
    // Both axes scale by 2 (1080 / 540 and 1920 / 960); the mouse positions expected below rest on
    // that factor.
    void SetUp() override {
        // A high-density window: 540 × 960 logical, 1080 × 1920 pixels.
        sdl.SetWindowSize(1080, 1920, 540, 960);
    }
    void Send(const SDL_Event& e) { sdl.Handle(e, input, requests); }
    void Frame() {
        input.BeginFrame();
        sdl.BeginFrame();
    }
    SdlInput sdl;
    InputState input;
    WindowRequests requests;
};

TEST_F(SdlInputTest, TheMouseIsThePointerAndTouchZeroWhileItsButtonIsHeld) {
    Send(Mouse(SDL_MOUSEMOTION, 100, 100));
    Frame();
    EXPECT_EQ(input.touchCount(), 0) << "hovering is no touch";
    // The centre of the logical pixel is scaled, not its corner: (100 + 0.5) × 2 = 201.
    EXPECT_NEAR(input.mousePosition().x, 201, 0.01f);
    EXPECT_NEAR(input.mousePosition().y, 1920 - 201, 0.01f) << "from the bottom, in pixels";

    Send(Mouse(SDL_MOUSEBUTTONDOWN, 270, 480));
    Frame();
    ASSERT_EQ(input.touchCount(), 1);
    EXPECT_EQ(input.GetTouch(0).fingerId, 0);
    EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Began);
    EXPECT_TRUE(input.GetMouseButtonDown());
    EXPECT_NEAR(input.GetTouch(0).position.x, 541, 0.01f);

    Send(Mouse(SDL_MOUSEMOTION, 300, 480));
    Frame();
    EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Moved);
    // The move is 300 - 270 = 30 logical units, so 60 pixels; the half cancels out.
    EXPECT_NEAR(input.GetTouch(0).deltaPosition.x, 60, 0.01f);

    Send(Mouse(SDL_MOUSEBUTTONUP, 300, 480));
    Frame();
    ASSERT_EQ(input.touchCount(), 1);
    EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Ended);
    EXPECT_TRUE(input.GetMouseButtonUp());
    // An ended touch is reported for one frame, then dropped by the next.
    Frame();
    EXPECT_EQ(input.touchCount(), 0);
}

TEST_F(SdlInputTest, FingersGetSmallIdsAndTheFirstOneDrivesThePointer) {
    Send(Finger(SDL_FINGERDOWN, 987654321, 0.25f, 0.25f));
    Send(Finger(SDL_FINGERDOWN, 42, 0.75f, 0.75f));
    Frame();
    ASSERT_EQ(input.touchCount(), 2);
    EXPECT_EQ(input.GetTouch(0).fingerId, 0);
    EXPECT_EQ(input.GetTouch(1).fingerId, 1);
    EXPECT_NEAR(input.GetTouch(0).position.x, 270, 0.01f);
    // The height flips but gets no half pixel: (1 - 0.25) × 1920 = 1440.
    EXPECT_NEAR(input.GetTouch(0).position.y, 1440, 0.01f);
    EXPECT_TRUE(input.GetMouseButton());
    EXPECT_NEAR(input.mousePosition().x, 270, 0.01f);

    // The mouse cannot take the pointer from a finger.
    Send(Mouse(SDL_MOUSEBUTTONDOWN, 10, 10));
    Send(Finger(SDL_FINGERUP, 987654321, 0.25f, 0.25f));
    Frame();
    // The first Frame reports the lifted finger as ended; this second one removes it, leaving the
    // finger with id 1.
    Frame();
    ASSERT_EQ(input.touchCount(), 1);
    EXPECT_EQ(input.GetTouch(0).fingerId, 1);
    EXPECT_FALSE(input.GetMouseButton());
    // A new finger takes the freed id.
    Send(Finger(SDL_FINGERDOWN, 7, 0.5f, 0.5f));
    Frame();
    ASSERT_EQ(input.touchCount(), 2);
    // The index is not the id: the older finger keeps index 0 with id 1, and the newcomer follows
    // it with id 0.
    EXPECT_EQ(input.GetTouch(1).fingerId, 0);
}

TEST_F(SdlInputTest, LosingFocusLiftsEverythingHeld) {
    Send(Mouse(SDL_MOUSEBUTTONDOWN, 100, 100));
    Send(Finger(SDL_FINGERDOWN, 5, 0.5f, 0.5f));
    Frame();
    ASSERT_EQ(input.touchCount(), 2);
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    Send(focus);
    Frame();
    for (int i = 0; i < input.touchCount(); ++i) EXPECT_EQ(input.GetTouch(i).phase, TouchPhase::Ended);
    EXPECT_FALSE(input.GetMouseButton());
    Frame();
    EXPECT_EQ(input.touchCount(), 0);
}

TEST_F(SdlInputTest, KeysAndWindowEventsBecomeRequests) {
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_F12;
    Send(key);
    EXPECT_TRUE(requests.screenshot);
    EXPECT_FALSE(requests.quit);
    key.key.repeat = 1;
    key.key.keysym.sym = SDLK_ESCAPE;
    Send(key);
    EXPECT_FALSE(requests.quit) << "a held key repeats nothing";
    // The same Escape event now counts as a fresh press, so the refusal above came from the repeat
    // flag alone.
    key.key.repeat = 0;
    Send(key);
    EXPECT_TRUE(requests.quit);
    SDL_Event resize{};
    resize.type = SDL_WINDOWEVENT;
    resize.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    Send(resize);
    EXPECT_TRUE(requests.resized);
}

}  // namespace
}  // namespace render_test
