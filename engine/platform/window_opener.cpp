/*
 * Opens the window on a second thread, where `prepare` and the optional shader warm-up run too,
 * then passes the OpenGL context to the thread that calls Finish(). The context moves by a release
 * at the end of the opening thread and a MakeCurrent() after the join. No lock guards prepared_
 * and error_: the join is what orders the thread's writes before Finish() reads them.
 */
#include "engine/platform/window_opener.h"

namespace engine {

namespace {
class HelperContext final : public PipelineWarmup::Context {
public:
    explicit HelperContext(std::unique_ptr<Window> window) : window_(std::move(window)) {}
    bool MakeCurrent() override { return window_->MakeCurrent(); }
    // The small hidden window itself is closed with the opener, on the
    // thread that runs SDL's events.
    void Release() override { window_->CloseContext(); }

private:
    std::unique_ptr<Window> window_;
};
}  // namespace

// The returned function keeps a reference, so `window` must outlive it.
PipelineWarmup::OpenContext HelperContextsOf(const Window& window) {
    return [&window]() -> std::unique_ptr<PipelineWarmup::Context> {
        std::unique_ptr<Window> helper = window.OpenHelper();
        if (!helper) return nullptr;
        return std::make_unique<HelperContext>(std::move(helper));
    };
}

WindowOpener::WindowOpener(const WindowOptions& options, Prepare prepare, int warmupWorkers)
    : window_(std::make_unique<Window>(options, Window::StartVideoOnly{})), prepare_(std::move(prepare)) {
    if (!window_->error().empty()) {
        error_ = window_->error();
        return;
    }
    started_ = true;
    thread_ = std::thread([this, warmupWorkers] {
        window_->Open();
        if (!window_->isOpen()) return;
        if (warmupWorkers > 0) warmup_.Start(warmupWorkers, HelperContextsOf(*window_));
        prepared_ = !prepare_ || prepare_(*window_, &error_);
        // After a failed `prepare` there is no first frame to wait for, so the warm-up is finished
        // at once.
        if (prepared_) warmup_.WaitForFirstFrame();
        warmup_.Finish();
        window_->ReleaseContext();
    });
}

WindowOpener::~WindowOpener() {
    // Destroying a std::thread that is still joinable ends the program, and the thread uses this
    // object's members.
    if (thread_.joinable()) thread_.join();
}

WindowOpener::Outcome WindowOpener::Finish() {
    if (thread_.joinable()) thread_.join();
    if (!window_->isOpen()) {
        if (error_.empty()) error_ = window_->error();
        return outcome_ = Outcome::NoWindow;
    }
    // Current here even when it cannot draw, so what `prepare` made can be
    // released on this thread.
    if (!window_->MakeCurrent()) {
        if (!finished_) error_ = window_->error();
        finished_ = true;
        return outcome_ = Outcome::CannotDraw;
    }
    // The first call settles the outcome.
    if (!finished_) outcome_ = prepared_ ? Outcome::Ready : Outcome::CannotDraw;
    finished_ = true;
    return outcome_;
}

}  // namespace engine
