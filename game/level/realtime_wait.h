#pragma once
// A reusable wait of a fixed span of real (unscaled) time, which keeps
// counting while the game is paused. Restart() marks the start and is
// what a routine awaits, so each wait lasts its span from the moment it
// was yielded:
//
//   co_await _waiter.Restart();
#include "engine/core/routine.h"

class RealtimeWait final : public engine::CustomYieldInstruction {
public:
    explicit RealtimeWait(double seconds = 0.0) : seconds_(seconds) {}

    double seconds() const { return seconds_; }
    RealtimeWait& Restart();
    bool keepWaiting() override;

private:
    double seconds_;
    double start_ = 0.0;
};
