/*
 * Sorts SDL events into pointer and touch calls on the router and into request flags for the
 * caller. Positions are converted with the sizes last given to SetWindowSize, so that call has to
 * come before the first pointer event and again after a resize. The flags are only ever set here,
 * so the caller clears them between uses.
 */
#include "engine/platform/sdl_input.h"

#include <SDL.h>

namespace engine {

// Sizes of zero or less fall back to 1 pixel or a scale of 1, which rules out a division by zero.
// A drawable width of 2560 over 1280 logical units gives a scale of 2.
void SdlInput::SetWindowSize(int pixelWidth, int pixelHeight, int logicalWidth, int logicalHeight) {
    pixelWidth_ = pixelWidth > 0 ? pixelWidth : 1;
    pixelHeight_ = pixelHeight > 0 ? pixelHeight : 1;
    scaleX_ = logicalWidth > 0 ? static_cast<float>(pixelWidth_) / static_cast<float>(logicalWidth) : 1.0f;
    scaleY_ = logicalHeight > 0 ? static_cast<float>(pixelHeight_) / static_cast<float>(logicalHeight) : 1.0f;
}

// With a scale of 2 and a drawable height of 1440, logical (0, 0) becomes (1, 1439).
Vector2 SdlInput::MouseToScreen(float x, float y) const {
    // The centre of the logical pixel, in drawable pixels from the bottom.
    return {(x + 0.5f) * scaleX_, static_cast<float>(pixelHeight_) - (y + 0.5f) * scaleY_};
}

// SDL gives finger positions as fractions of the window with y growing downwards: 0.25 on a height
// of 1000 becomes 750 from the bottom.
Vector2 SdlInput::FingerToScreen(float normalizedX, float normalizedY) const {
    return {normalizedX * static_cast<float>(pixelWidth_), (1.0f - normalizedY) * static_cast<float>(pixelHeight_)};
}

void SdlInput::Handle(const SDL_Event& event, InputState& input, WindowRequests& requests) {
    switch (event.type) {
    case SDL_QUIT:
        requests.quit = true;
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) requests.resized = true;
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) requests.quit = true;
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) router_.ReleaseAll(input);
        break;
    case SDL_KEYDOWN:
        // A held key keeps sending presses; skipping the repeats makes one press one request.
        if (event.key.repeat) break;
        if (event.key.keysym.sym == SDLK_ESCAPE) requests.quit = true;
        if (event.key.keysym.sym == SDLK_F12) requests.screenshot = true;
        break;
    case SDL_MOUSEBUTTONDOWN:
        // SDL can report a touch as a mouse event too. The finger cases already handle that touch,
        // so taking it here as well would press twice.
        if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) break;
        router_.MouseDown(MouseToScreen(static_cast<float>(event.button.x), static_cast<float>(event.button.y)), input);
        break;
    case SDL_MOUSEMOTION:
        if (event.motion.which == SDL_TOUCH_MOUSEID) break;
        router_.MouseMove(MouseToScreen(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y)), input);
        break;
    case SDL_MOUSEBUTTONUP:
        if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) break;
        router_.MouseUp(MouseToScreen(static_cast<float>(event.button.x), static_cast<float>(event.button.y)), input);
        break;
    case SDL_FINGERDOWN:
        router_.FingerDown(event.tfinger.fingerId, FingerToScreen(event.tfinger.x, event.tfinger.y), input);
        break;
    case SDL_FINGERMOTION:
        router_.FingerMove(event.tfinger.fingerId, FingerToScreen(event.tfinger.x, event.tfinger.y), input);
        break;
    case SDL_FINGERUP:
        router_.FingerUp(event.tfinger.fingerId, FingerToScreen(event.tfinger.x, event.tfinger.y), input);
        break;
    default:
        break;
    }
}

}  // namespace engine
