#include "engine/platform/sdl_input.h"

#include <SDL.h>

namespace engine {

void SdlInput::SetWindowSize(int pixelWidth, int pixelHeight, int logicalWidth, int logicalHeight) {
    pixelWidth_ = pixelWidth > 0 ? pixelWidth : 1;
    pixelHeight_ = pixelHeight > 0 ? pixelHeight : 1;
    scaleX_ = logicalWidth > 0 ? static_cast<float>(pixelWidth_) / static_cast<float>(logicalWidth) : 1.0f;
    scaleY_ = logicalHeight > 0 ? static_cast<float>(pixelHeight_) / static_cast<float>(logicalHeight) : 1.0f;
}

void SdlInput::BeginFrame() { cooling_.fill(false); }

Vector2 SdlInput::MouseToScreen(float x, float y) const {
    // The centre of the logical pixel, in drawable pixels from the bottom.
    return {(x + 0.5f) * scaleX_, static_cast<float>(pixelHeight_) - (y + 0.5f) * scaleY_};
}

Vector2 SdlInput::FingerToScreen(float normalizedX, float normalizedY) const {
    return {normalizedX * static_cast<float>(pixelWidth_), (1.0f - normalizedY) * static_cast<float>(pixelHeight_)};
}

int SdlInput::TakeId() {
    for (int id = 0; id < InputState::kMaxTouches; ++id) {
        const auto i = static_cast<size_t>(id);
        if (!fingers_[i].down && !cooling_[i] && id != mouseTouchId_) return id;
    }
    return -1;  // more fingers than the engine tracks: the extra one is ignored
}

int SdlInput::FindFinger(int64_t sdlId) const {
    for (int id = 0; id < InputState::kMaxTouches; ++id)
        if (fingers_[static_cast<size_t>(id)].down && fingers_[static_cast<size_t>(id)].sdlId == sdlId) return id;
    return -1;
}

void SdlInput::ReleaseAll(InputState& input) {
    if (mouseTouchId_ >= 0) {
        input.TouchUp(mouseTouchId_, mousePosition_);
        input.PointerUp(mousePosition_);
        cooling_[static_cast<size_t>(mouseTouchId_)] = true;
        mouseTouchId_ = -1;
    }
    for (int id = 0; id < InputState::kMaxTouches; ++id) {
        Finger& f = fingers_[static_cast<size_t>(id)];
        if (!f.down) continue;
        input.TouchUp(id, f.position);
        if (id == pointerFinger_) input.PointerUp(f.position);
        f.down = false;
        cooling_[static_cast<size_t>(id)] = true;
    }
    pointerFinger_ = -1;
}

void SdlInput::Handle(const SDL_Event& event, InputState& input, WindowRequests& requests) {
    switch (event.type) {
    case SDL_QUIT:
        requests.quit = true;
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) requests.resized = true;
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) requests.quit = true;
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) ReleaseAll(input);
        break;
    case SDL_KEYDOWN:
        if (event.key.repeat) break;
        if (event.key.keysym.sym == SDLK_ESCAPE) requests.quit = true;
        if (event.key.keysym.sym == SDLK_F12) requests.screenshot = true;
        break;
    case SDL_MOUSEBUTTONDOWN: {
        if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) break;
        if (mouseTouchId_ >= 0 || pointerFinger_ >= 0) break;
        mousePosition_ = MouseToScreen(static_cast<float>(event.button.x), static_cast<float>(event.button.y));
        const int id = TakeId();
        input.PointerDown(mousePosition_);
        if (id >= 0) {
            mouseTouchId_ = id;
            input.TouchDown(id, mousePosition_);
        }
        break;
    }
    case SDL_MOUSEMOTION:
        if (event.motion.which == SDL_TOUCH_MOUSEID || pointerFinger_ >= 0) break;
        mousePosition_ = MouseToScreen(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y));
        input.PointerMove(mousePosition_);
        if (mouseTouchId_ >= 0) input.TouchMove(mouseTouchId_, mousePosition_);
        break;
    case SDL_MOUSEBUTTONUP:
        if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) break;
        if (mouseTouchId_ < 0) break;
        mousePosition_ = MouseToScreen(static_cast<float>(event.button.x), static_cast<float>(event.button.y));
        input.PointerUp(mousePosition_);
        input.TouchUp(mouseTouchId_, mousePosition_);
        cooling_[static_cast<size_t>(mouseTouchId_)] = true;
        mouseTouchId_ = -1;
        break;
    case SDL_FINGERDOWN: {
        if (FindFinger(event.tfinger.fingerId) >= 0) break;
        const int id = TakeId();
        if (id < 0) break;
        Finger& f = fingers_[static_cast<size_t>(id)];
        f = Finger{event.tfinger.fingerId, true, FingerToScreen(event.tfinger.x, event.tfinger.y)};
        input.TouchDown(id, f.position);
        if (pointerFinger_ < 0 && mouseTouchId_ < 0) {
            pointerFinger_ = id;
            input.PointerDown(f.position);
        }
        break;
    }
    case SDL_FINGERMOTION: {
        const int id = FindFinger(event.tfinger.fingerId);
        if (id < 0) break;
        Finger& f = fingers_[static_cast<size_t>(id)];
        f.position = FingerToScreen(event.tfinger.x, event.tfinger.y);
        input.TouchMove(id, f.position);
        if (id == pointerFinger_) input.PointerMove(f.position);
        break;
    }
    case SDL_FINGERUP: {
        const int id = FindFinger(event.tfinger.fingerId);
        if (id < 0) break;
        Finger& f = fingers_[static_cast<size_t>(id)];
        f.position = FingerToScreen(event.tfinger.x, event.tfinger.y);
        f.down = false;
        cooling_[static_cast<size_t>(id)] = true;
        input.TouchUp(id, f.position);
        if (id == pointerFinger_) {
            input.PointerUp(f.position);
            pointerFinger_ = -1;
        }
        break;
    }
    default:
        break;
    }
}

}  // namespace engine
