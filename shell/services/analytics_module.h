#pragma once
// The shell's facade for analytics and remote settings (Morvane::Analytics()):
// starts the social network's app-events SDK, pauses the game while that
// SDK covers the screen, and answers remote-setting queries with values
// parsed by fixed, culture-independent rules. No remote source is attached,
// so every query yields the caller's default; the event operations send
// nothing.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/core/component.h"

namespace MorvaneNamespace {

class AnalyticsModule : public engine::Component {
    ENGINE_COMPONENT(AnalyticsModule)
public:
    enum class OnlineStatus : int32_t { Pending = 0, Failure = 1, Success = 2 };

    struct Parameter {
        enum class ValueType : int32_t { String = 0, Double = 1, Integer = 2 };
        Parameter(std::string name, std::string value)
            : name(std::move(name)), valueType(ValueType::String), valueString(std::move(value)) {}
        const std::string name;
        const ValueType valueType;
        const std::string valueString;
        const double valueDouble = 0.0;
        const int valueInt = 0;
    };

    // Event records: read-only once made.
    struct Checkpoint {
        enum class CheckpointState : int32_t { First = 0, Middle = 1, Last = 2 };
        Checkpoint(int index, CheckpointState state) : index(index), state(state) {}
        const int index;
        const CheckpointState state;
    };

    struct Progression {
        explicit Progression(int level, std::string levelName = {}) : level(level), levelName(std::move(levelName)) {}
        Progression(int level, std::string levelName, Checkpoint checkpoint)
            : level(level), levelName(std::move(levelName)), checkpoint(checkpoint), hasCheckpoint(true) {}
        Progression(int level, std::string levelName, Checkpoint checkpoint, bool hasCheckpoint, int score,
                    bool hasScore)
            : level(level),
              levelName(std::move(levelName)),
              checkpoint(checkpoint),
              hasCheckpoint(hasCheckpoint),
              score(score),
              hasScore(hasScore) {}
        const int level;
        const std::string levelName;
        const Checkpoint checkpoint{0, Checkpoint::CheckpointState::First};
        const bool hasCheckpoint = false;
        const int score = 0;
        const bool hasScore = false;
    };

    // A remote value: none, a 32-bit integer, a 32-bit float, a bool, or
    // anything else by its text form.
    using RemoteValue = std::variant<std::monostate, int32_t, float, bool, std::string>;

    OnlineStatus RemoteDataStatus() const { return remoteDataStatus_; }
    // One switch per supported analytics back-end; only the social
    // network's is built in.
    static constexpr bool FacebookSDKEnabled() { return true; }
    static constexpr bool GameAnalyticsSDKEnabled() { return false; }
    static constexpr bool FirebaseSDKEnabled() { return false; }
    static constexpr bool AppsFlyerSDKEnabled() { return false; }
    static constexpr bool AdjustSDKEnabled() { return false; }
    static constexpr bool AppMetricaSDKEnabled() { return false; }

    // Called once by the hub at the end of its creation step.
    void Initialize();

    std::string GetRemoteStringValue(std::string_view key, std::string_view defaultValue) const;
    int GetRemoteIntValue(std::string_view key, int defaultValue) const;
    float GetRemoteFloatValue(std::string_view key, float defaultValue) const;
    bool GetRemoteBoolValue(std::string_view key, bool defaultValue) const;

    // Where a remote-settings source would put what it received.
    std::map<std::string, RemoteValue, std::less<>>& remoteData() { return remoteData_; }

    void LevelCompletedEvent(const Progression& progression);
    void LevelSkippedEvent(const Progression& progression);
    void TransactionEvent(std::string_view source, std::string_view currencyType, int level, long long transactionAmount,
                          long long finalCurrency, std::string_view eventName, std::string_view unlockedItemID);
    void ContentUnlockedEvent(std::string_view content, int numberOfUnlocks, int level,
                              const std::vector<Parameter>& parameters);
    void CustomEvent(std::string_view eventName, int level, const std::vector<Parameter>& parameters);

    // The fixed parsing rules, for the remote queries and their tests.
    static bool ParseInvariantInt(std::string_view text, int& out);
    static bool ParseInvariantFloat(std::string_view text, float& out);

private:
    // Where an enabled back-end would be told; the trailing flag is that
    // back-end's own (none is built in, so they are empty).
    void LevelCompletedEventInternal(const Progression& progression, bool backEndFlag);
    void TransactionEventInternal(std::string_view source, std::string_view currencyType, int level,
                                  long long transactionAmount, long long finalCurrency, std::string_view eventName,
                                  std::string_view unlockedItemID, bool backEndFlag);
    void CustomEventInternal(std::string_view eventName, int level, const std::vector<Parameter>& parameters,
                             bool backEndFlag);

    void FBInitResult();
    void FBInitTimeHandler(bool isGameShown);
    const RemoteValue* Find(std::string_view key) const;

    OnlineStatus remoteDataStatus_ = OnlineStatus::Pending;
    std::map<std::string, RemoteValue, std::less<>> remoteData_;
};

}  // namespace MorvaneNamespace
