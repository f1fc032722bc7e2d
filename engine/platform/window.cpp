#include "engine/platform/window.h"

#include <SDL.h>
#include <epoxy/gl.h>

namespace engine {

namespace {
std::string SdlError(const char* what) { return std::string(what) + ": " + SDL_GetError(); }
}  // namespace

Window::Window(const WindowOptions& options) : Window(options, StartVideoOnly{}) {
    if (error_.empty()) Open();
}

Window::Window(const WindowOptions& options, StartVideoOnly) : options_(options) {
    // Touches stay touches and the mouse stays the mouse: the input layer
    // maps each itself, so neither must be synthesised from the other.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error_ = SdlError("video could not start");
        return;
    }
    ownsVideo_ = true;
}

namespace {
void SetGlAttributes() {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // Nothing is drawn into the window with a depth test: the world has a
    // picture of its own, and the interface goes on top in order. Without
    // a depth buffer a software driver also copies and blends into the
    // window on its fast path.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
}
}  // namespace

void Window::Open() {
    if (!(ownsVideo_ || helper_) || window_) return;
    // A helper is made with the attributes its window was made with, which
    // still hold: set once, they are never written beside another thread.
    if (!helper_) SetGlAttributes();
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options_.resizable) flags |= SDL_WINDOW_RESIZABLE;
    flags |= options_.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    const int width = options_.width > 0 ? options_.width : 540;
    const int height = options_.height > 0 ? options_.height : 960;
    window_ = SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                               height, flags);
    if (!window_) {
        error_ = SdlError("the window could not be created");
        return;
    }
    SDL_GLContext context = SDL_GL_CreateContext(window_);
    if (!context) {
        error_ = SdlError("no OpenGL 3.3 core context");
        return;
    }
    if (epoxy_gl_version() < 33) {
        error_ = "the OpenGL context is older than 3.3";
        SDL_GL_DeleteContext(context);
        return;
    }
    context_ = context;
    // Hidden windows (tests, screenshots) must not wait for a display.
    const bool wantVsync = options_.vsync && !options_.hidden;
    vsync_ = SDL_GL_SetSwapInterval(wantVsync ? 1 : 0) == 0 && wantVsync;
}

Window::Window(const WindowOptions& options, HelperOf) : options_(options), helper_(true) {}

void Window::ReleaseContext() {
    if (context_) SDL_GL_MakeCurrent(window_, nullptr);
}

bool Window::MakeCurrent() {
    if (!context_) return false;
    if (SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_)) == 0) return true;
    error_ = SdlError("the OpenGL context cannot be made current");
    return false;
}

std::unique_ptr<Window> Window::OpenHelper() const {
    if (!isOpen()) return nullptr;
    WindowOptions options = options_;
    options.title += " (helper)";
    options.width = options.height = 16;
    options.hidden = true;
    options.resizable = false;
    options.vsync = false;
    SDL_Window* currentWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext currentContext = SDL_GL_GetCurrentContext();
    // On this window's video, which stays up while it is open: the helper
    // starts nothing of SDL's, so it can be made on any thread.
    auto helper = std::unique_ptr<Window>(new Window(options, HelperOf{}));
    helper->Open();
    helper->ReleaseContext();
    if (currentContext) SDL_GL_MakeCurrent(currentWindow, currentContext);
    if (!helper->isOpen()) return nullptr;
    return helper;
}

void Window::CloseContext() {
    if (!context_) return;
    SDL_GL_MakeCurrent(window_, nullptr);
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    context_ = nullptr;
}

Window::~Window() {
    if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    if (window_) SDL_DestroyWindow(window_);
    if (ownsVideo_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

int Window::drawableWidth() const {
    int w = 0, h = 0;
    if (window_) SDL_GL_GetDrawableSize(window_, &w, &h);
    return w;
}

int Window::drawableHeight() const {
    int w = 0, h = 0;
    if (window_) SDL_GL_GetDrawableSize(window_, &w, &h);
    return h;
}

float Window::pixelScaleX() const {
    int w = 0, h = 0;
    if (window_) SDL_GetWindowSize(window_, &w, &h);
    return w > 0 ? static_cast<float>(drawableWidth()) / static_cast<float>(w) : 1.0f;
}

float Window::pixelScaleY() const {
    int w = 0, h = 0;
    if (window_) SDL_GetWindowSize(window_, &w, &h);
    return h > 0 ? static_cast<float>(drawableHeight()) / static_cast<float>(h) : 1.0f;
}

unsigned Window::id() const { return window_ ? SDL_GetWindowID(window_) : 0; }

const char* Window::videoDriver() const {
    const char* name = SDL_GetCurrentVideoDriver();
    return name ? name : "none";
}

void Window::SwapBuffers() {
    if (window_ && context_) SDL_GL_SwapWindow(window_);
}

}  // namespace engine
