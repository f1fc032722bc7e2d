#pragma once
// Opens a window on a thread of its own while the caller goes on loading
// the game, then hands the window over. Making the window, creating its
// OpenGL context and starting the driver take a good part of a start-up;
// done beside the scene loading, the first frame comes that much sooner.
//
// SDL's video is started on the constructing thread; the window, its
// context and `prepare` (compiling shaders, making textures: anything that
// needs the context) run on the opening thread. Until Finish() the caller
// must not touch SDL's video or events, nor OpenGL.
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "engine/platform/window.h"

namespace engine {

class WindowOpener {
public:
    // False from `prepare`, with the reason in its argument: the window
    // opened but cannot draw.
    using Prepare = std::function<bool(Window& window, std::string* error)>;

    WindowOpener(const WindowOptions& options, Prepare prepare);
    ~WindowOpener();
    WindowOpener(const WindowOpener&) = delete;
    WindowOpener& operator=(const WindowOpener&) = delete;

    // False when SDL's video did not even start (nothing is being opened).
    bool started() const { return started_; }

    enum class Outcome { Ready, NoWindow, CannotDraw };
    // Waits for the opening thread and makes the context current on this
    // one; error() says why when the outcome is not Ready. Called again, it
    // makes the context current again and gives the same outcome.
    Outcome Finish();
    const std::string& error() const { return error_; }
    // The window (open only after a Ready finish).
    Window& window() { return *window_; }

private:
    std::unique_ptr<Window> window_;
    Prepare prepare_;
    std::thread thread_;
    std::string error_;
    bool started_ = false;
    bool prepared_ = false;
    bool finished_ = false;
    Outcome outcome_ = Outcome::NoWindow;
};

}  // namespace engine
