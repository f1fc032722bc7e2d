/*
 * Starts each UI test with a canvas and an event system that have already been through one frame.
 * The helpers build objects under that canvas and set pointer input, and Frame then advances the
 * runtime, so a test makes a change, runs a frame and reads the result. Buttons made here share
 * one click counter, which shows that a press landed but not on which button.
 */
#pragma once
// A runtime with a 1080x1920 reference canvas and an event system, and
// helpers to build rectangles and press the screen.
#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "engine/core/runtime.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/canvas_scaler.h"
#include "engine/ui/event_system.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"

namespace ui_test {

using namespace engine;

class UIFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The screen starts at the reference size, so canvas units and pixels agree until a test
        // resizes it; 540x960 would give a scale of 0.5.
        runtime.input().SetScreenSize(1080, 1920);
        canvasObject = GameObject::Create("Canvas");
        canvas = canvasObject->AddComponent<Canvas>();
        scaler = canvasObject->AddComponent<CanvasScaler>();
        scaler->SetReferenceResolution({1080, 1920});
        scaler->SetMatchWidthOrHeight(0);
        events = GameObject::Create("EventSystem")->AddComponent<EventSystem>();
        runtime.Tick(1.0 / 60);
    }

    RectTransform& MakeRect(const char* name, Transform* parent, Vector2 anchorMin, Vector2 anchorMax, Vector2 pivot,
                            Vector2 position, Vector2 size) {
        // A null parent puts the rectangle directly under the fixture's canvas.
        GameObject* o = GameObject::Create(name, parent ? parent : canvasObject->transform());
        RectTransform& rt = RectTransform::Of(*o);
        rt.SetAnchors(anchorMin, anchorMax);
        rt.SetPivot(pivot);
        rt.SetSizeDelta(size);
        rt.SetAnchoredPosition(position);
        return rt;
    }
    // A centred button of the given size at a canvas position.
    Button& MakeButton(Vector2 position, Vector2 size, Transform* parent = nullptr) {
        // Anchors at one half measure the position from the parent's centre, so {0, 0} on the
        // canvas is kCentre on screen.
        RectTransform& rt = MakeRect("Button", parent, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, position, size);
        rt.gameObject()->AddComponent<Image>();
        Button* b = rt.gameObject()->AddComponent<Button>();
        b->onClick().Subscribe([this] { ++clicks; });
        return *b;
    }

    void Frame() { runtime.Tick(1.0 / 60); }
    void Tap(Vector2 down, Vector2 up) {
        runtime.input().PointerDown(down);
        // The press gets a frame of its own, so it is handled before the release is set.
        Frame();
        runtime.input().PointerUp(up);
        Frame();
    }
    void Tap(Vector2 at) { Tap(at, at); }

    Runtime runtime;
    GameObject* canvasObject = nullptr;
    Canvas* canvas = nullptr;
    CanvasScaler* scaler = nullptr;
    EventSystem* events = nullptr;
    int clicks = 0;
    static constexpr Vector2 kCentre{540, 960};
};

inline void ExpectRect(const Rect& actual, const Rect& expected) {
    EXPECT_NEAR(actual.x, expected.x, 0.01f);
    EXPECT_NEAR(actual.y, expected.y, 0.01f);
    EXPECT_NEAR(actual.width, expected.width, 0.01f);
    EXPECT_NEAR(actual.height, expected.height, 0.01f);
}

}  // namespace ui_test
