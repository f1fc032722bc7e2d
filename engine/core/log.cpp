/*
 * Sends each log entry to one of two places. While a LogCapture is alive the entry is stored in
 * the innermost one, whatever its level; otherwise it is printed to standard error unless it lies
 * below the echo level. The functions in Log only choose the level and pass the entry to Write.
 * Captures are chained through outer_, so they have to be destroyed in the reverse order of their
 * construction.
 */
#include "engine/core/log.h"

#include <cstdio>

#include "engine/core/object.h"

namespace engine {

namespace {
LogCapture* g_capture = nullptr;
LogLevel g_echoLevel = LogLevel::Info;
}  // namespace

const char* ToString(LogLevel level) {
    switch (level) {
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
        case LogLevel::Exception: return "exception";
    }
    return "?";
}

void Write(LogLevel level, std::string_view message, const Object* context) {
    // Copies the name, so a stored entry stays readable after the object is gone.
    std::string contextName = context ? std::string(context->name()) : std::string();
    if (g_capture) {
        g_capture->entries_.push_back({level, std::string(message), std::move(contextName)});
        return;
    }
    if (static_cast<int>(level) < static_cast<int>(g_echoLevel)) return;
    if (contextName.empty()) {
        // The length is passed explicitly because a string_view need not end in a zero byte.
        std::fprintf(stderr, "[%s] %.*s\n", ToString(level), static_cast<int>(message.size()), message.data());
    } else {
        std::fprintf(stderr, "[%s] %.*s (%s)\n", ToString(level), static_cast<int>(message.size()), message.data(),
                     contextName.c_str());
    }
}

namespace Log {
void Info(std::string_view m, const Object* c) { Write(LogLevel::Info, m, c); }
void Warning(std::string_view m, const Object* c) { Write(LogLevel::Warning, m, c); }
void Error(std::string_view m, const Object* c) { Write(LogLevel::Error, m, c); }
void Exception(const std::exception& e, const Object* c) { Write(LogLevel::Exception, e.what(), c); }
void Exception(std::string_view m, const Object* c) { Write(LogLevel::Exception, m, c); }
void SetEchoLevel(LogLevel level) { g_echoLevel = level; }
}  // namespace Log

LogCapture::LogCapture() : outer_(g_capture) { g_capture = this; }
LogCapture::~LogCapture() { g_capture = outer_; }

// An empty text is found in every message, so leaving it out counts all entries of the level.
int LogCapture::Count(LogLevel level, std::string_view text) const {
    int n = 0;
    for (const LogEntry& e : entries_) {
        if (e.level == level && e.message.find(text) != std::string::npos) ++n;
    }
    return n;
}

}  // namespace engine
