#pragma once
// What the platform-SDK stand-ins were asked. Every call is kept in memory
// (the newest few thousand, for tests and the headless run to inspect) and
// appended to "events.jsonl" in the data folder, one JSON object per line:
//   {"sdk": "app_events", "call": "log_app_event", "name": "level_started", ...}
// Nothing here reaches a network. Callers never pass secrets in the
// arguments; the journal is a plain-text file.
//
// Calls recorded with plain fields (the braced form below) allocate nothing
// once the journal is warm: the line is written into a fixed buffer, kept
// in a preallocated ring and appended to a file that stays open. Haptics
// and app events are recorded from the frame loop, so this matters.
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct SdkCall {
    std::string sdk;
    std::string call;
    nlohmann::json arguments;  // an object
};

// One argument of a call: a key and a plain value, or an object of fields.
// Views only: the field must not outlive what it was made from.
struct SdkField {
    enum class Kind : uint8_t { Bool, Integer, Float, Double, Text, Object };

    SdkField() = default;

    SdkField(std::string_view k, bool v) : key(k), kind(Kind::Bool), boolean(v) {}
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    SdkField(std::string_view k, T v) : key(k), kind(Kind::Integer), integer(static_cast<int64_t>(v)) {}
    SdkField(std::string_view k, float v) : key(k), kind(Kind::Float), single(v) {}
    SdkField(std::string_view k, double v) : key(k), kind(Kind::Double), number(v) {}
    SdkField(std::string_view k, std::string_view v) : key(k), kind(Kind::Text), text(v) {}
    SdkField(std::string_view k, const char* v) : key(k), kind(Kind::Text), text(v ? v : "") {}
    SdkField(std::string_view k, const std::string& v) : key(k), kind(Kind::Text), text(v) {}
    SdkField(std::string_view k, std::span<const SdkField> v) : key(k), kind(Kind::Object), object(v) {}

    std::string_view key;
    Kind kind = Kind::Bool;
    bool boolean = false;
    int64_t integer = 0;
    float single = 0.0f;
    double number = 0.0;
    std::string_view text;
    std::span<const SdkField> object;
};

namespace SdkJournal {
constexpr size_t kKeptInMemory = 4096;
// A journal file larger than this is moved to "events.jsonl.1" (replacing
// the previous one), so it never grows without bound.
constexpr uintmax_t kMaxFileBytes = 4u << 20;

void Record(std::string_view sdk, std::string_view call, std::initializer_list<SdkField> arguments = {});
// Arguments that are not plain fields; allocates.
void Record(std::string_view sdk, std::string_view call, nlohmann::json arguments);
// The calls in memory, oldest first.
std::vector<SdkCall> Calls();
// The calls of one SDK, optionally of one kind, oldest first.
std::vector<SdkCall> CallsOf(std::string_view sdk, std::string_view call = {});
// Forgets the calls in memory (the file keeps them).
void Clear();
}  // namespace SdkJournal

}  // namespace engine
