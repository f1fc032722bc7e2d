#pragma once
// The engine's log: errors for misuse by a caller, warnings for unassigned
// references, information for outside failures, and caught exceptions. Each
// entry may name the object it concerns. Tests capture entries with
// LogCapture; otherwise they go to standard error.
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Object;

enum class LogLevel : int { Info, Warning, Error, Exception };

struct LogEntry {
    LogLevel level = LogLevel::Info;
    std::string message;
    std::string context;  // name of the context object, empty when none
};

namespace Log {
void Info(std::string_view message, const Object* context = nullptr);
void Warning(std::string_view message, const Object* context = nullptr);
void Error(std::string_view message, const Object* context = nullptr);
void Exception(const std::exception& e, const Object* context = nullptr);
void Exception(std::string_view message, const Object* context = nullptr);
// Entries at or above this level are written to standard error when no
// capture is active. Info by default.
void SetEchoLevel(LogLevel level);
}  // namespace Log

// While alive, collects every entry instead of printing it. Nestable: the
// innermost capture receives the entries.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<LogEntry>& entries() const { return entries_; }
    void clear() { entries_.clear(); }
    // Number of entries of `level` whose message contains `text`.
    int Count(LogLevel level, std::string_view text = {}) const;
    bool Contains(LogLevel level, std::string_view text) const { return Count(level, text) > 0; }

private:
    friend void Write(LogLevel, std::string_view, const Object*);
    std::vector<LogEntry> entries_;
    LogCapture* outer_ = nullptr;
};

const char* ToString(LogLevel level);

}  // namespace engine
