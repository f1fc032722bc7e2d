#pragma once
// Clocks for measuring start-up: the time since the operating system
// started this process (so loading the program and its libraries counts),
// and a monotonic clock another process can compare stamps against.
#include <optional>

namespace engine {

// Seconds since the process began, as the kernel recorded its start
// (to its clock tick, usually 10 ms); nothing where the system does not
// say (the browser).
std::optional<double> SecondsSinceProcessStart();

// Seconds on the system's monotonic clock (CLOCK_MONOTONIC), shared by
// every process on the machine.
double MonotonicSeconds();

}  // namespace engine
