#include "engine/render/pass_timer.h"

#include <chrono>

#include "engine/render/gl.h"

namespace engine {

namespace {
double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

const char* RenderPassName(RenderPass pass) {
    static constexpr const char* kNames[] = {"gather",      "shadows", "opaque",   "background",
                                             "see_through", "stretch", "interface"};
    static_assert(sizeof kNames / sizeof kNames[0] == static_cast<int>(RenderPass::Count));
    const int i = static_cast<int>(pass);
    return i >= 0 && i < static_cast<int>(RenderPass::Count) ? kNames[i] : "?";
}

void PassTimer::Begin() {
    if (!enabled_) return;
    seconds_.fill(0.0);
    glFinish();
    last_ = Now();
}

void PassTimer::Mark(RenderPass pass) {
    if (!enabled_) return;
    glFinish();
    const double now = Now();
    seconds_[static_cast<int>(pass)] += now - last_;
    last_ = now;
}

}  // namespace engine
