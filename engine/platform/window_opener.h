#pragma once
// Opens a window on a thread of its own while the caller goes on loading
// the game, then hands the window over. Making the window, creating its
// OpenGL context and starting the driver take a good part of a start-up;
// done beside the scene loading, the first frame comes that much sooner.
//
// SDL's video is started on the constructing thread; the window, its
// context and `prepare` (compiling shaders, making textures: anything that
// needs the context) run on the opening thread. Until Finish() the caller
// must not touch SDL's video or events, nor OpenGL. The warm-up's helper
// windows are closed when the opener is destroyed.
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "engine/platform/gl_driver_preload.h"
#include "engine/platform/window.h"
#include "engine/render/pipeline_warmup.h"

namespace engine {

// Contexts for a warm-up's workers: each a helper window of `window`'s kind
// (Window::OpenHelper).
PipelineWarmup::OpenContext HelperContextsOf(const Window& window);

class WindowOpener {
public:
    // False from `prepare`, with the reason in its argument: the window
    // opened but cannot draw.
    using Prepare = std::function<bool(Window& window, std::string* error)>;

    // With `warmupWorkers` above 0, that many helper windows and threads
    // compile the shaders' pipeline states while `prepare` builds the
    // programs (PipelineWarmup), and the window is handed over once those
    // the first frame needs are done; the rest carry on once the first
    // frame is shown (FirstFrameShown).
    WindowOpener(const WindowOptions& options, Prepare prepare, int warmupWorkers = 0);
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
    // After the first frame's swap: the warm-up's later work starts, not
    // before, so it never slows that frame.
    void FirstFrameShown() { warmup_.StartLaterWork(); }

private:
    GlDriverPreload preload_;  // first: the driver loads while SDL's video starts
    std::unique_ptr<Window> window_;
    PipelineWarmup warmup_;  // before the thread, which uses it
    Prepare prepare_;
    std::thread thread_;
    std::string error_;
    bool started_ = false;
    bool prepared_ = false;
    bool finished_ = false;
    Outcome outcome_ = Outcome::NoWindow;
};

}  // namespace engine
