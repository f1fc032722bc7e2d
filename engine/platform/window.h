#pragma once
// The game's window: an SDL2 window with an OpenGL 3.3 core context made
// current on the calling thread. Without a display SDL's offscreen driver
// (SDL_VIDEODRIVER=offscreen) still gives a context through EGL; tests and
// screenshots without a screen run under Xvfb.
#include <memory>
#include <string>

struct SDL_Window;

namespace engine {

struct WindowOptions {
    std::string title = "Window";
    int width = 540;   // logical size; portrait by default
    int height = 960;
    bool resizable = true;
    bool hidden = false;  // screen tests and screenshots need no visible window
    bool vsync = true;
};

class Window {
public:
    // Opens the window, or leaves it closed with the reason in error().
    explicit Window(const WindowOptions& options);

    // Opening in two steps, for a window opened on another thread while
    // the game loads (WindowOpener): this starts SDL's video on the calling
    // thread (as SDL wants) and opens nothing; Open() then makes the window
    // and its context, current on the thread that calls it. On failure the
    // reason is in error().
    struct StartVideoOnly {};
    Window(const WindowOptions& options, StartVideoOnly);
    void Open();

    // Moves the context to another thread: ReleaseContext() on the thread
    // that has it current, then MakeCurrent() on the other.
    void ReleaseContext();
    bool MakeCurrent();

    // A small hidden window of the same kind with a context of its own
    // (not sharing this one's objects), for drawing on another thread:
    // its framebuffer has this window's format. Made on the calling thread
    // (any thread, while this window is open), where whatever context was
    // current stays current; the helper's is current nowhere until its
    // MakeCurrent. Null when it cannot be made. It must go before this
    // window does.
    std::unique_ptr<Window> OpenHelper() const;
    // Lets go of the context (on the thread that has it current, or
    // where none is): what it held is freed; the window stays.
    void CloseContext();
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    bool isOpen() const { return context_ != nullptr; }
    const std::string& error() const { return error_; }

    // Size of the drawable area in pixels (more than the logical size on
    // high-density screens). Engine screen coordinates are these pixels.
    int drawableWidth() const;
    int drawableHeight() const;
    // Pixels per logical unit, for turning mouse coordinates into pixels.
    float pixelScaleX() const;
    float pixelScaleY() const;
    unsigned id() const;
    const char* videoDriver() const;

    // True when swapping waits for the display (the frame rate is paced).
    bool vsync() const { return vsync_; }

    void SwapBuffers();
    SDL_Window* native() const { return window_; }

private:
    struct HelperOf {};
    Window(const WindowOptions& options, HelperOf);

    WindowOptions options_;
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    bool ownsVideo_ = false;
    bool helper_ = false;  // on another window's video
    bool vsync_ = false;
    std::string error_;
};

}  // namespace engine
