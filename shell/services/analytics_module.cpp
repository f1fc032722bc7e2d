/*
 * Starts the app-events SDK, lets its callbacks drive activation and the time scale, and converts
 * stored remote values to the type a caller asks for. Each getter looks its key up through Find,
 * which treats a missing key and an empty entry alike, so both give the default. A value is then
 * converted according to the type it holds, with text going through the two parsers, which do not
 * depend on the locale. The event methods have empty bodies.
 */
#include "shell/services/analytics_module.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/services/app_events_sdk.h"
#include "shell/core/guarded_call.h"

namespace MorvaneNamespace {

ENGINE_REGISTER_COMPONENT(AnalyticsModule);

namespace {

// The range from tab to carriage return also takes in line feed, vertical tab and form feed.
bool IsWhite(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsWhite(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsWhite(s.back())) s.remove_suffix(1);
    return s;
}

// Rounds to the nearest whole number, halves to even; false when out of
// the int range.
bool RoundHalfEven(double value, int& out) {
    // So 2.5 gives 2 and 3.5 gives 4.
    const double r = std::nearbyint(value);  // the default rounding mode is to nearest, ties to even
    // The negated form also rejects NaN, which would pass a plain out-of-range test; casting such
    // a value to int would be undefined.
    if (!(r >= static_cast<double>(std::numeric_limits<int>::min()) &&
          r <= static_cast<double>(std::numeric_limits<int>::max())))
        return false;
    out = static_cast<int>(r);
    return true;
}

std::string TextOf(const AnalyticsModule::RemoteValue& v) {
    if (const auto* i = std::get_if<int32_t>(&v)) return std::to_string(*i);
    if (const auto* f = std::get_if<float>(&v)) {
        char buffer[32];
        // Writes the shortest text that reads back as the same float, so 0.1f becomes "0.1". No
        // terminator is added, hence the length taken from result.ptr.
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, *f);
        return std::string(buffer, result.ptr);
    }
    if (const auto* b = std::get_if<bool>(&v)) return *b ? "True" : "False";
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    return {};
}

// Only the letters A to Z are folded, whatever the locale; other bytes must match exactly. The
// size test keeps both indexes in range.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const char x = (a[i] >= 'A' && a[i] <= 'Z') ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        const char y = (b[i] >= 'A' && b[i] <= 'Z') ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
        if (x != y) return false;
    }
    return true;
}

}  // namespace

// On failure `out` is left untouched. " -42 " is trimmed, its sign noted, 42 built up digit by
// digit and then negated; a second sign or an inner space is refused.
bool AnalyticsModule::ParseInvariantInt(std::string_view text, int& out) {
    std::string_view s = Trim(text);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return false;
    long long value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
        // The limit is one above the largest int so that "-2147483648" gets through; the unsigned
        // form is refused after the loop. Stopping here also keeps long digit strings from
        // overflowing `value`.
        if (value > 2147483648LL) return false;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min()) return false;
    out = static_cast<int>(value);
    return true;
}

bool AnalyticsModule::ParseInvariantFloat(std::string_view text, float& out) {
    std::string_view s = Trim(text);
    // Only sign, digits, one decimal point and an exponent: no separators,
    // no hexadecimal, no words such as "inf".
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    }
    // Digits on both sides of the point count together, so "5." and ".5" pass but "." does not.
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        size_t expDigits = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++expDigits;
        if (expDigits == 0) return false;
    }
    // Anything left over fails the whole text, such as "1,5" or "12px".
    if (i != s.size()) return false;
    std::string_view number = s;
    // from_chars accepts a leading minus but not a plus.
    if (!number.empty() && number.front() == '+') number.remove_prefix(1);
    double value = 0.0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    // An exponent too large for a double, as in "1e999", is reported through ec and refused.
    if (result.ec != std::errc() || result.ptr != number.data() + number.size()) return false;
    // Text such as "1e39" fits a double but not a float, so it is refused before the narrowing
    // cast.
    if (std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max())) return false;
    out = static_cast<float>(value);
    return true;
}

void AnalyticsModule::Initialize() {
    remoteDataStatus_ = OnlineStatus::Pending;
    CallGuarded("Starting the app-events SDK", this, [this] {
        if (engine::AppEventsSdk::IsInitialized()) {
            engine::AppEventsSdk::ActivateApp();
        } else {
            // Both callbacks hold this reference and test it, so one that arrives after the module
            // is gone does nothing.
            engine::Ref<AnalyticsModule> self = this;
            engine::AppEventsSdk::Init(
                [self] {
                    if (self) self->FBInitResult();
                },
                [self](bool isGameShown) {
                    if (self) self->FBInitTimeHandler(isGameShown);
                });
        }
    });
}

void AnalyticsModule::FBInitResult() {
    // Being called back does not prove success, so the SDK is asked again before activation.
    if (engine::AppEventsSdk::IsInitialized()) {
        engine::AppEventsSdk::ActivateApp();
    } else {
        engine::Log::Info("Failed to Initialize the Facebook SDK", this);
    }
}

void AnalyticsModule::FBInitTimeHandler(bool isGameShown) { engine::Time::SetTimeScale(isGameShown ? 1.0f : 0.0f); }

const AnalyticsModule::RemoteValue* AnalyticsModule::Find(std::string_view key) const {
    // The map's transparent comparator allows a lookup by string_view without building a string.
    // The returned pointer refers into the map, so it must not be kept across changes made through
    // remoteData().
    auto it = remoteData_.find(key);
    if (it == remoteData_.end() || std::holds_alternative<std::monostate>(it->second)) return nullptr;
    return &it->second;
}

std::string AnalyticsModule::GetRemoteStringValue(std::string_view key, std::string_view defaultValue) const {
    const RemoteValue* v = Find(key);
    return v ? TextOf(*v) : std::string(defaultValue);
}

// Text is tried as a whole number first, then as a float that is rounded: "12" gives 12, "2.5"
// gives 2, "1e3" gives 1000. A stored bool becomes "True" or "False", which neither parser
// accepts, so it yields the default.
int AnalyticsModule::GetRemoteIntValue(std::string_view key, int defaultValue) const {
    const RemoteValue* v = Find(key);
    if (!v) return defaultValue;
    if (const auto* i = std::get_if<int32_t>(v)) return *i;
    int result = defaultValue;
    if (const auto* f = std::get_if<float>(v)) return RoundHalfEven(*f, result) ? result : defaultValue;
    const std::string text = TextOf(*v);
    // The exact parse must come first because a float cannot hold every int: "16777217" is kept,
    // while "16777217.0" takes the float route and gives 16777216.
    if (ParseInvariantInt(text, result)) return result;
    float parsed = 0.0f;
    if (ParseInvariantFloat(text, parsed) && RoundHalfEven(parsed, result)) return result;
    return defaultValue;
}

// As with the int query, a stored bool yields the default, since its text is not a number.
float AnalyticsModule::GetRemoteFloatValue(std::string_view key, float defaultValue) const {
    const RemoteValue* v = Find(key);
    if (!v) return defaultValue;
    if (const auto* i = std::get_if<int32_t>(v)) return static_cast<float>(*i);
    if (const auto* f = std::get_if<float>(v)) return *f;
    float parsed = 0.0f;
    return ParseInvariantFloat(TextOf(*v), parsed) ? parsed : defaultValue;
}

bool AnalyticsModule::GetRemoteBoolValue(std::string_view key, bool defaultValue) const {
    const RemoteValue* v = Find(key);
    if (!v) return defaultValue;
    if (const auto* i = std::get_if<int32_t>(v)) return *i != 0;
    if (const auto* f = std::get_if<float>(v)) return *f != 0.0f;
    if (const auto* b = std::get_if<bool>(v)) return *b;
    const std::string text = TextOf(*v);
    // Text is not trimmed, and a present but unrecognised text such as "yes" answers false, not
    // the default.
    return EqualsIgnoreCase(text, "true") || text == "1";
}

// No analytics back-end is attached: the events go nowhere.
void AnalyticsModule::LevelCompletedEvent(const Progression&) {}
void AnalyticsModule::LevelSkippedEvent(const Progression&) {}
// The parameters stay unnamed because the empty bodies read none of them.
void AnalyticsModule::TransactionEvent(std::string_view, std::string_view, int, long long, long long, std::string_view,
                                       std::string_view) {}
void AnalyticsModule::ContentUnlockedEvent(std::string_view, int, int, const std::vector<Parameter>&) {}
void AnalyticsModule::CustomEvent(std::string_view, int, const std::vector<Parameter>&) {}
void AnalyticsModule::LevelCompletedEventInternal(const Progression&, bool) {}
void AnalyticsModule::TransactionEventInternal(std::string_view, std::string_view, int, long long, long long,
                                               std::string_view, std::string_view, bool) {}
void AnalyticsModule::CustomEventInternal(std::string_view, int, const std::vector<Parameter>&, bool) {}

}  // namespace MorvaneNamespace
