/*
 * Keeps a short list of the damage reports that storage has made and passes each one on to the
 * log. Take compares a log entry with that list by level and text, and removes the first match.
 */
#include "engine/storage/recovered_damage.h"

#include <string>
#include <vector>

namespace engine::RecoveredDamage {

namespace {
struct Pending {
    LogLevel level;
    std::string message;
};
// Reports nobody asked about are few (one per damaged file at start-up);
// the oldest go first past this many.
constexpr size_t kMaxPending = 64;
std::vector<Pending>& PendingReports() {
    static std::vector<Pending> reports;
    return reports;
}
}  // namespace

void Report(LogLevel level, std::string_view message) {
    // The report is stored before it is logged, so a log listener that calls Take from inside the
    // log call already finds it.
    std::vector<Pending>& reports = PendingReports();
    if (reports.size() == kMaxPending) reports.erase(reports.begin());
    reports.push_back({level, std::string(message)});
    switch (level) {
        case LogLevel::Info: Log::Info(message); break;
        case LogLevel::Warning: Log::Warning(message); break;
        case LogLevel::Error: Log::Error(message); break;
        case LogLevel::Exception: Log::Exception(message); break;
    }
}

bool Take(const LogEntry& entry) {
    std::vector<Pending>& reports = PendingReports();
    for (auto it = reports.begin(); it != reports.end(); ++it) {
        // Only one match is removed, so two identical reports answer two calls.
        if (it->level == entry.level && it->message == entry.message) {
            reports.erase(it);
            return true;
        }
    }
    return false;
}

}  // namespace engine::RecoveredDamage
