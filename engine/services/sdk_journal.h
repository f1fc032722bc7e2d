#pragma once
// What the platform-SDK stand-ins were asked. Every call is kept in memory
// (the newest few thousand, for tests and the headless run to inspect) and
// appended to "events.jsonl" in the data folder, one JSON object per line:
//   {"sdk": "app_events", "call": "log_app_event", "name": "level_started", ...}
// Nothing here reaches a network. Callers never pass secrets in the
// arguments; the journal is a plain-text file.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct SdkCall {
    std::string sdk;
    std::string call;
    nlohmann::json arguments;  // an object
};

namespace SdkJournal {
constexpr size_t kKeptInMemory = 4096;
// A journal file larger than this is moved to "events.jsonl.1" when the
// process first writes to it, so it never grows without bound.
constexpr uintmax_t kMaxFileBytes = 4u << 20;

void Record(std::string_view sdk, std::string_view call, nlohmann::json arguments = nlohmann::json::object());
const std::vector<SdkCall>& Calls();
// The calls of one SDK, optionally of one kind, oldest first.
std::vector<SdkCall> CallsOf(std::string_view sdk, std::string_view call = {});
// Forgets the calls in memory (the file keeps them).
void Clear();
}  // namespace SdkJournal

}  // namespace engine
