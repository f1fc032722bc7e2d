/*
 * Splits a frame's wall time and drawing-thread processor time among its passes, from differences
 * between successive clock readings. Begin or Resume must take a reading before the first Mark,
 * which charges everything since then to its pass.
 */
#include "engine/render/pass_timer.h"

#include <chrono>
#include <ctime>

#include "engine/render/gl.h"

namespace engine {

namespace {
double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
double ThreadNow() {
#ifdef CLOCK_THREAD_CPUTIME_ID
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
#else
    return 0.0;
#endif
}
}  // namespace

const char* RenderPassName(RenderPass pass) {
    static constexpr const char* kNames[] = {"gather",      "shadows", "opaque",   "background",
                                             "see_through", "stretch", "interface"};
    // Catches a missing or extra name, but not a wrong order.
    static_assert(sizeof kNames / sizeof kNames[0] == static_cast<int>(RenderPass::Count));
    const int i = static_cast<int>(pass);
    return i >= 0 && i < static_cast<int>(RenderPass::Count) ? kNames[i] : "?";
}

void PassTimer::Begin() {
    if (!enabled_) return;
    seconds_.fill(0.0);
    threadSeconds_.fill(0.0);
    Resume();
}

void PassTimer::Resume() {
    if (!enabled_) return;
    // Work still queued from before would otherwise be charged to the next pass marked.
    glFinish();
    last_ = Now();
    lastThread_ = ThreadNow();
}

void PassTimer::Mark(RenderPass pass) {
    if (!enabled_) return;
    glFinish();
    const double now = Now(), thread = ThreadNow();
    // Adds up, so a pass marked twice in a frame keeps both parts.
    seconds_[static_cast<int>(pass)] += now - last_;
    threadSeconds_[static_cast<int>(pass)] += thread - lastThread_;
    last_ = now;
    lastThread_ = thread;
}

}  // namespace engine
