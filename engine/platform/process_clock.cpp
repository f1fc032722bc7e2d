#include "engine/platform/process_clock.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace engine {

namespace {
double ClockSeconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}
}  // namespace

double MonotonicSeconds() { return ClockSeconds(CLOCK_MONOTONIC); }

std::optional<double> SecondsSinceProcessStart() {
#if defined(__linux__)
    // Field 22 of /proc/self/stat is the start in clock ticks since boot.
    // The command name (field 2) may hold spaces and parentheses, so the
    // fields are counted from its last closing parenthesis.
    std::FILE* file = std::fopen("/proc/self/stat", "re");
    if (!file) return std::nullopt;
    char line[1024] = {};
    const size_t length = std::fread(line, 1, sizeof line - 1, file);
    std::fclose(file);
    line[length] = '\0';
    const char* at = std::strrchr(line, ')');
    if (!at) return std::nullopt;
    ++at;
    for (int field = 3; field < 22; ++field) {
        while (*at == ' ') ++at;
        while (*at && *at != ' ') ++at;
        if (!*at) return std::nullopt;
    }
    char* end = nullptr;
    const unsigned long long ticks = std::strtoull(at, &end, 10);
    const long perSecond = sysconf(_SC_CLK_TCK);
    if (end == at || perSecond <= 0) return std::nullopt;
    const double started = static_cast<double>(ticks) / static_cast<double>(perSecond);
    const double elapsed = ClockSeconds(CLOCK_BOOTTIME) - started;
    return elapsed >= 0.0 ? std::optional<double>(elapsed) : std::nullopt;
#else
    return std::nullopt;
#endif
}

}  // namespace engine
