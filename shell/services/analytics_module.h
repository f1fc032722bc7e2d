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

    struct Checkpoint {
        enum class CheckpointState : int32_t { First = 0, Middle = 1, Last = 2 };
        int index = 0;
        CheckpointState state = CheckpointState::First;
    };

    struct Progression {
        int level = 0;
        std::string levelName;
        Checkpoint checkpoint;
        bool hasCheckpoint = false;
        int score = 0;
        bool hasScore = false;
    };

    // A remote value: none, a 32-bit integer, a 32-bit float, a bool, or
    // anything else by its text form.
    using RemoteValue = std::variant<std::monostate, int32_t, float, bool, std::string>;

    OnlineStatus RemoteDataStatus() const { return remoteDataStatus_; }
    static constexpr bool FacebookSDKEnabled() { return true; }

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
    void FBInitResult();
    void FBInitTimeHandler(bool isGameShown);
    const RemoteValue* Find(std::string_view key) const;

    OnlineStatus remoteDataStatus_ = OnlineStatus::Pending;
    std::map<std::string, RemoteValue, std::less<>> remoteData_;
};

}  // namespace MorvaneNamespace
