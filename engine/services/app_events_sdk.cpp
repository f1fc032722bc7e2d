/*
 * Runs an app-events SDK in memory around one shared state that moves from None through Pending to
 * Done. Init stores the callbacks and the request time, then either completes at once or leaves
 * completion to Poll, which the pump service calls from the frame loop. Activation and events are
 * accepted once initialisation has succeeded; refused calls are logged and still reach the journal
 * with accepted set to false. Reset puts the shared state back to its defaults.
 */
#include "engine/services/app_events_sdk.h"

#include <array>
#include <exception>

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/runtime_service.h"
#include "engine/core/time.h"
#include "engine/services/sdk_journal.h"

namespace engine {

namespace {

using AppEventsSdk::InitCompleteCallback;

// Done means the completion has run, not that it succeeded: a failed initialisation is Done with
// initialized false, and a further Init stays refused until Reset.
enum class InitState { None, Pending, Done };

struct SdkState {
    InitState init = InitState::None;
    bool initialized = false;
    double initRequestedAt = 0.0;
    long long initRequestedFrame = 0;
    InitCompleteCallback onInitComplete;
    AppEventsSdk::HideGameCallback onHideGame;
    double initDelay = 0.0;
    bool initSucceeds = true;
};

SdkState& Sdk() {
    static SdkState state;
    return state;
}

// Drives the pending initialisation from the frame loop.
class AppEventsPump final : public RuntimeService {
public:
    void AfterRoutines(const TimeState& time) override {
        AppEventsSdk::Poll(time.realtimeSinceStartup, time.frameCount);
    }
};

// Keeps a throwing game callback from unwinding into the frame loop or into Init. The what text is
// used when the thrown object is not a std::exception and so has no message of its own.
template <class F>
void Guarded(const char* what, F&& call) {
    try {
        call();
    } catch (const std::exception& e) {
        Log::Exception(e);
    } catch (...) {
        Log::Exception(std::string("Unknown exception in the app-events SDK's ") + what);
    }
}

bool ValidEventName(std::string_view name) {
    // The length counts bytes. This test must come first, because front() below needs a non-empty
    // name.
    if (name.empty() || name.size() > AppEventsSdk::kMaxEventNameLength) return false;
    auto word = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    };
    // The first character is held to a stricter set: "_start 1" passes, while "-start" and "
    // start" are refused.
    if (!word(name.front())) return false;
    for (char c : name)
        if (!word(c) && c != '-' && c != ' ') return false;
    return true;
}

nlohmann::json ToJson(const AppEventsSdk::Parameters& parameters) {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& parameter : parameters)
        std::visit([&](const auto& v) { out[parameter.first] = v; }, parameter.second);
    return out;
}

}  // namespace

namespace AppEventsSdk {

namespace {
void Complete(SdkState& s) {
    // The outcome is stored before the callback runs, so a callback that asks IsInitialized or
    // logs an event sees the final state. The callback also runs after a failed initialisation.
    s.init = InitState::Done;
    s.initialized = s.initSucceeds;
    SdkJournal::Record("app_events", "init_complete", {{"initialized", s.initialized}});
    if (s.onInitComplete) Guarded("completion callback", s.onInitComplete);
}
}  // namespace

void Init(InitCompleteCallback onInitComplete, HideGameCallback onHideGame) {
    SdkState& s = Sdk();
    if (s.init != InitState::None) {
        Log::Warning("The app-events SDK is already initialising or initialised; Init ignored");
        SdkJournal::Record("app_events", "init", {{"accepted", false}});
        return;
    }
    if (!Runtime::HasCurrent()) {
        // Completion is delivered by the frame loop; without one it never would be.
        Log::Error("The app-events SDK needs a running runtime to initialise; Init ignored");
        SdkJournal::Record("app_events", "init", {{"accepted", false}});
        return;
    }
    Runtime& runtime = Runtime::Current();
    s.init = InitState::Pending;
    s.onInitComplete = std::move(onInitComplete);
    s.onHideGame = std::move(onHideGame);
    s.initRequestedAt = runtime.time().realtimeSinceStartup;
    s.initRequestedFrame = runtime.time().frameCount;
    // The pump is what calls Poll, so a delayed completion depends on this service.
    runtime.Service<AppEventsPump>();
    SdkJournal::Record("app_events", "init", {{"accepted", true}, {"delay", s.initDelay}});
    // Without a delay the SDK is ready before Init returns, as a fast one is.
    if (s.initDelay <= 0.0) Complete(s);
}

bool IsInitialized() { return Sdk().initialized; }

void Poll(double realtimeSinceStartup, long long frameCount) {
    SdkState& s = Sdk();
    if (s.init != InitState::Pending) return;
    // The frame test keeps even a tiny delay from completing in the frame that called Init. With
    // Init in frame 100 at 5.0 s and a delay of 0.5 s, frame 110 at 5.4 s still waits and the
    // first later frame at 5.5 s or beyond completes.
    if (frameCount <= s.initRequestedFrame || realtimeSinceStartup - s.initRequestedAt < s.initDelay) return;
    Complete(s);
}

void ActivateApp() {
    if (!IsInitialized()) {
        Log::Error("ActivateApp called before the app-events SDK is initialised");
        SdkJournal::Record("app_events", "activate_app", {{"accepted", false}});
        return;
    }
    SdkJournal::Record("app_events", "activate_app", {{"accepted", true}});
}

void LogAppEvent(std::string_view name, std::optional<float> valueToSum, const Parameters& parameters) {
    bool accepted = true;
    if (!IsInitialized() || !ValidEventName(name) || parameters.size() > kMaxParameters) {
        accepted = false;
        std::string refusal;
        // Tests the conditions in the same order as above, so the message gives the first one that
        // failed.
        if (!IsInitialized())
            refusal = "before the app-events SDK is initialised";
        else if (!ValidEventName(name))
            refusal = "with a malformed name (1-40 letters, digits, '_', '-' or spaces)";
        else
            refusal = "with " + std::to_string(parameters.size()) + " parameters (at most 25)";
        Log::Error("App event \"" + std::string(name) + "\" logged " + refusal);
    }
    // Too many parameters would overrun the fixed array below, so they go through the allocating
    // overload. Such an event has already been refused, so accepted is false here.
    if (parameters.size() > kMaxParameters) {
        nlohmann::json args = {{"name", name}, {"parameters", ToJson(parameters)}, {"accepted", accepted}};
        if (valueToSum) args["valueToSum"] = *valueToSum;
        SdkJournal::Record("app_events", "log_app_event", std::move(args));
        return;
    }
    // Levels log events as they start and end: this path allocates nothing.
    std::array<SdkField, kMaxParameters> fields{};
    size_t count = 0;
    // The fields are views of the keys and strings in parameters, which outlive the Record calls
    // below. The early return above keeps count within the array.
    for (const auto& parameter : parameters)
        fields[count++] = std::visit([&parameter](const auto& v) { return SdkField(parameter.first, v); }, parameter.second);
    const SdkField params("parameters", std::span<const SdkField>(fields.data(), count));
    // A missing value leaves its key out of the line instead of writing null.
    if (valueToSum)
        SdkJournal::Record("app_events", "log_app_event",
                           {{"name", name}, params, {"valueToSum", *valueToSum}, {"accepted", accepted}});
    else
        SdkJournal::Record("app_events", "log_app_event", {{"name", name}, params, {"accepted", accepted}});
}

// Negative values and NaN become 0. Poll reads the delay afresh, so a change while pending moves
// the due time, though completion still waits for a later frame.
void SetInitDelay(double realSeconds) { Sdk().initDelay = realSeconds > 0.0 ? realSeconds : 0.0; }
// Read when completion runs, so it can still be changed while initialisation is pending.
void SetInitSucceeds(bool succeeds) { Sdk().initSucceeds = succeeds; }

void SetGameShown(bool isGameShown) {
    SdkState& s = Sdk();
    SdkJournal::Record("app_events", "hide_game", {{"isGameShown", isGameShown}});
    if (s.onHideGame) Guarded("hide-game callback", [&] { s.onHideGame(isGameShown); });
}

// Also drops the callbacks and a pending initialisation; Poll then returns at once because the
// state is None.
void Reset() { Sdk() = SdkState{}; }

}  // namespace AppEventsSdk
}  // namespace engine
