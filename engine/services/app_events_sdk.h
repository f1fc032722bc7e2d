#pragma once
// Stand-in for the social network's app-events SDK: initialisation with a
// completion callback and a callback for when the SDK covers or uncovers
// the game, the app-activation event and named app events with
// parameters. Calls are recorded in the SDK journal (sdk "app_events");
// nothing leaves the machine.
//
// By default initialisation completes within Init, as a fast SDK's does:
// the completion callback has run when Init returns. With a configured
// delay it is asynchronous, as on a slow phone: Init returns at once and
// the completion callback runs on the main thread in a later frame, once
// the delay of real time has passed. Until then IsInitialized is false and
// events are refused.
// Callbacks run inside a guard: an exception they throw is logged.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace engine {

namespace AppEventsSdk {

using ParameterValue = std::variant<int, float, std::string>;
using Parameters = std::map<std::string, ParameterValue, std::less<>>;
using InitCompleteCallback = std::function<void()>;
using HideGameCallback = std::function<void(bool isGameShown)>;

constexpr size_t kMaxEventNameLength = 40;
constexpr size_t kMaxParameters = 25;

// Starts initialisation; needs a current runtime, whose frames deliver
// the completion. A second call while pending or initialised is refused
// with a warning.
void Init(InitCompleteCallback onInitComplete, HideGameCallback onHideGame);
bool IsInitialized();
// Reports that the app came to the foreground.
void ActivateApp();
// Logs an app event. Names are 1-40 letters, digits, '_', '-' or spaces,
// starting with a letter, digit or '_'; at most 25 parameters. Refused
// with an error before initialisation or when malformed.
void LogAppEvent(std::string_view name, std::optional<float> valueToSum = std::nullopt,
                 const Parameters& parameters = {});

// Behaviour of the stand-in (start-up timing, failures, the SDK's own
// screens). Seconds of real time from Init to completion; 0 means at once,
// within Init.
void SetInitDelay(double realSeconds);
// When false, initialisation completes without succeeding.
void SetInitSucceeds(bool succeeds);
// The SDK covers (false) or uncovers (true) the game: the hide-game
// callback is told.
void SetGameShown(bool isGameShown);
// Back to a fresh, uninitialised SDK with the default behaviour.
void Reset();

// Runs the completion when due; the runtime's service calls it each frame.
void Poll(double realtimeSinceStartup, long long frameCount);

}  // namespace AppEventsSdk

}  // namespace engine
