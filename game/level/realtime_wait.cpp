#include "game/level/realtime_wait.h"

#include "engine/core/runtime.h"

namespace {
// Frame times are sums of binary fractions; without a little slack a span
// of whole frames could end one frame late.
constexpr double kSlack = 1e-6;

double Now() { return engine::Runtime::Current().time().realtimeSinceStartup; }
}  // namespace

RealtimeWait& RealtimeWait::Restart() {
    start_ = Now();
    return *this;
}

bool RealtimeWait::keepWaiting() { return Now() - start_ + kSlack < seconds_; }
