/*
 * Checks an attribution configuration and marks a process-wide SDK state as started when it
 * passes. Start journals each attempt, accepted or not, with the token reduced to its presence and
 * length, and changes the state after the checks succeed. The host component separately asks the
 * runtime to keep its scene object across loads; Start does not depend on it.
 */
#include "engine/services/attribution_sdk.h"

#include <algorithm>

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/services/sdk_journal.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(AttributionHost);

namespace {
constexpr size_t kTokenLength = 12;

// The environment is Sandbox until a start is accepted, so it tells nothing about the
// configuration while started is false.
struct SdkState {
    bool started = false;
    AttributionEnvironment environment = AttributionEnvironment::Sandbox;
};
SdkState& Sdk() {
    static SdkState state;
    return state;
}
}  // namespace

std::string_view ToString(AttributionEnvironment environment) {
    // A value outside the enum also reads as "sandbox".
    return environment == AttributionEnvironment::Production ? "production" : "sandbox";
}

std::string_view ToString(AttributionLogLevel level) {
    switch (level) {
        case AttributionLogLevel::Verbose: return "verbose";
        case AttributionLogLevel::Debug: return "debug";
        case AttributionLogLevel::Info: return "info";
        case AttributionLogLevel::Warn: return "warn";
        case AttributionLogLevel::Error: return "error";
        case AttributionLogLevel::Assert: return "assert";
        case AttributionLogLevel::Suppress: return "suppress";
    }
    // Reached by a number cast to the enum from outside 1 to 7. setLogLevel compares against this
    // exact text, so the two must change together.
    return "unknown";
}

AttributionConfig::AttributionConfig(std::string appToken, AttributionEnvironment environment,
                                     bool allowSuppressLogLevel)
    : appToken_(std::move(appToken)), environment_(environment), allowSuppressLogLevel_(allowSuppressLogLevel) {}

void AttributionConfig::setLogLevel(AttributionLogLevel level) {
    // An unknown level leaves the previous one in place.
    if (ToString(level) == "unknown") {
        Log::Error("Unknown attribution log level " + std::to_string(static_cast<int32_t>(level)));
        return;
    }
    // With allowSuppressLogLevel false, Suppress (7) is stored as Assert (6); other levels are
    // stored unchanged.
    logLevel_ = level == AttributionLogLevel::Suppress && !allowSuppressLogLevel_ ? AttributionLogLevel::Assert : level;
}

bool AttributionConfig::HasWellFormedToken() const {
    return appToken_.size() == kTokenLength && std::all_of(appToken_.begin(), appToken_.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
           });
}

void AttributionHost::Awake() {
    if (Runtime::HasCurrent()) Runtime::Current().DontDestroyOnLoad(gameObject());
}

void AttributionSdk::Start(const AttributionConfig& config) {
    SdkState& s = Sdk();
    // Built before the checks so that a refused start is journalled with the same details. The
    // token's text must stay out of these arguments, since the journal is a plain file.
    nlohmann::json args = {{"appTokenSet", !config.appToken_.empty()},
                           {"appTokenLength", config.appTokenLength()},
                           {"environment", ToString(config.environment())},
                           {"logLevel", ToString(config.logLevel())},
                           {"allowSuppressLogLevel", config.allowSuppressLogLevel()},
                           {"sendInBackground", config.sendInBackground()}};
    std::string refusal;
    // The order picks the message: a second start is reported as such whatever its token, and an
    // empty token is called missing, not malformed with 0 characters.
    if (s.started)
        refusal = "the attribution SDK is already started";
    else if (config.appToken_.empty())
        refusal = "the attribution app token is missing";
    else if (!config.HasWellFormedToken())
        refusal = "the attribution app token is malformed (expected 12 lowercase letters and digits, got " +
                  std::to_string(config.appTokenLength()) + " characters)";
    args["accepted"] = refusal.empty();
    SdkJournal::Record("attribution", "start", std::move(args));
    if (!refusal.empty()) {
        Log::Error("Attribution SDK not started: " + refusal);
        return;
    }
    // Reached by an accepted start alone, so a refused second start cannot change the environment
    // in use.
    s.started = true;
    s.environment = config.environment();
}

bool AttributionSdk::IsStarted() { return Sdk().started; }
AttributionEnvironment AttributionSdk::environment() { return Sdk().environment; }
void AttributionSdk::Reset() { Sdk() = SdkState{}; }

}  // namespace engine
