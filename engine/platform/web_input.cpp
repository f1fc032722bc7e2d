#include "engine/platform/web_input.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include "engine/platform/web_canvas.h"

namespace engine {

namespace {
// Where the canvas's top left is in the viewport (CSS pixels): mouse moves
// are heard on the whole document, so their positions are made relative here.
EM_JS(double, skater_canvas_edge, (const char* selector, int top), {
    const canvas = document.querySelector(UTF8ToString(selector));
    if (!canvas) return 0;
    const box = canvas.getBoundingClientRect();
    return top ? box.top : box.left;
});

// The canvas's touches are the game's: no scrolling or zooming (the page's
// touch-action does most of that) and no mouse events made up from them,
// which would press a button twice. Only a cancelable event can be
// refused; refusing any other is an error in the browser's eyes.
EM_JS(void, skater_keep_touches, (const char* selector), {
    const canvas = document.querySelector(UTF8ToString(selector));
    if (!canvas) return;
    const refuse = (event) => { if (event.cancelable) event.preventDefault(); };
    for (const name of ['touchstart', 'touchmove', 'touchend', 'touchcancel'])
        canvas.addEventListener(name, refuse, {passive: false});
});

EM_BOOL OnTouchEvent(int type, const EmscriptenTouchEvent* event, void* self) {
    static_cast<WebInput*>(self)->OnTouch(type, event);
    return EM_FALSE;  // refused (or not) by skater_keep_touches
}
EM_BOOL OnMouseEvent(int type, const EmscriptenMouseEvent* event, void* self) {
    static_cast<WebInput*>(self)->OnMouse(type, event);
    return type == EMSCRIPTEN_EVENT_MOUSEDOWN;  // keep the page from selecting text
}
EM_BOOL OnVisibilityEvent(int, const EmscriptenVisibilityChangeEvent* event, void* self) {
    static_cast<WebInput*>(self)->OnVisibility(event->hidden);
    return EM_FALSE;
}
EM_BOOL OnBlurEvent(int, const EmscriptenFocusEvent*, void* self) {
    static_cast<WebInput*>(self)->OnVisibility(false);  // lifts what is held, keeps playing
    return EM_FALSE;
}

// Registers the callbacks for `self`, or removes them (null).
void Listen(const char* target, WebInput* self) {
    const auto touch = self ? OnTouchEvent : nullptr;
    const auto mouse = self ? OnMouseEvent : nullptr;
    emscripten_set_touchstart_callback(target, self, EM_TRUE, touch);
    emscripten_set_touchmove_callback(target, self, EM_TRUE, touch);
    emscripten_set_touchend_callback(target, self, EM_TRUE, touch);
    emscripten_set_touchcancel_callback(target, self, EM_TRUE, touch);
    emscripten_set_mousedown_callback(target, self, EM_TRUE, mouse);
    // Moves and releases anywhere on the page, so a drag that leaves the
    // canvas still ends.
    emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, self, EM_TRUE, mouse);
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, self, EM_TRUE, mouse);
    emscripten_set_visibilitychange_callback(self, EM_TRUE, self ? OnVisibilityEvent : nullptr);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, self, EM_TRUE, self ? OnBlurEvent : nullptr);
}
}  // namespace

WebInput::WebInput(const WebCanvas& canvas, InputState& input) : canvas_(canvas), input_(input) {
    skater_keep_touches(canvas_.selector());
    Listen(canvas_.selector(), this);
}

WebInput::~WebInput() { Listen(canvas_.selector(), nullptr); }

Vector2 WebInput::ToScreen(double cssX, double cssY) const {
    const float scale = canvas_.pixelsPerCssPixel();
    return {static_cast<float>(cssX) * scale, static_cast<float>(canvas_.height()) - static_cast<float>(cssY) * scale};
}

void WebInput::OnTouch(int type, const void* data) {
    if (ignorePointers_) return;
    const auto* event = static_cast<const EmscriptenTouchEvent*>(data);
    for (int i = 0; i < event->numTouches; ++i) {
        const EmscriptenTouchPoint& t = event->touches[i];
        if (!t.isChanged) continue;
        const Vector2 at = ToScreen(t.targetX, t.targetY);
        switch (type) {
            case EMSCRIPTEN_EVENT_TOUCHSTART: router_.FingerDown(t.identifier, at, input_); break;
            case EMSCRIPTEN_EVENT_TOUCHMOVE: router_.FingerMove(t.identifier, at, input_); break;
            default: router_.FingerUp(t.identifier, at, input_); break;  // end or cancel
        }
    }
}

void WebInput::OnMouse(int type, const void* data) {
    if (ignorePointers_) return;
    const auto* event = static_cast<const EmscriptenMouseEvent*>(data);
    const char* canvas = canvas_.selector();
    const Vector2 at = ToScreen(static_cast<double>(event->clientX) - skater_canvas_edge(canvas, 0),
                                static_cast<double>(event->clientY) - skater_canvas_edge(canvas, 1));
    switch (type) {
        case EMSCRIPTEN_EVENT_MOUSEDOWN:
            if (event->button == 0) router_.MouseDown(at, input_);
            break;
        case EMSCRIPTEN_EVENT_MOUSEMOVE: router_.MouseMove(at, input_); break;
        case EMSCRIPTEN_EVENT_MOUSEUP:
            if (event->button == 0) router_.MouseUp(at, input_);
            break;
        default: break;
    }
}

void WebInput::OnVisibility(bool hidden) {
    const bool changed = hidden != hidden_;
    hidden_ = hidden;
    router_.ReleaseAll(input_);  // no release would come for what was held
    if (changed && onVisibility) onVisibility(hidden);
}

}  // namespace engine
