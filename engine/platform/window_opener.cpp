#include "engine/platform/window_opener.h"

namespace engine {

WindowOpener::WindowOpener(const WindowOptions& options, Prepare prepare)
    : window_(std::make_unique<Window>(options, Window::StartVideoOnly{})), prepare_(std::move(prepare)) {
    if (!window_->error().empty()) {
        error_ = window_->error();
        return;
    }
    started_ = true;
    thread_ = std::thread([this] {
        window_->Open();
        if (!window_->isOpen()) return;
        prepared_ = !prepare_ || prepare_(*window_, &error_);
        window_->ReleaseContext();
    });
}

WindowOpener::~WindowOpener() {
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
    if (!finished_) outcome_ = prepared_ ? Outcome::Ready : Outcome::CannotDraw;
    finished_ = true;
    return outcome_;
}

}  // namespace engine
