#pragma once
// Stand-in for the install-attribution SDK: a configuration (app token,
// environment, log level, sending in the background), a host scene object
// carrying the SDK's component, and Start. Calls are recorded in the SDK
// journal (sdk "attribution"); nothing leaves the machine.
//
// The app token is a secret of the app's account: it is kept in memory
// for the SDK and never written out. The journal records only that a
// token was set and its length.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/component.h"

namespace engine {

enum class AttributionEnvironment : int32_t { Sandbox = 0, Production = 1 };
enum class AttributionLogLevel : int32_t { Verbose = 1, Debug, Info, Warn, Error, Assert, Suppress };

std::string_view ToString(AttributionEnvironment environment);
std::string_view ToString(AttributionLogLevel level);

class AttributionConfig {
public:
    // allowSuppressLogLevel lets setLogLevel(Suppress) silence the SDK;
    // without it Suppress falls back to Assert.
    AttributionConfig(std::string appToken, AttributionEnvironment environment, bool allowSuppressLogLevel = false);

    void setLogLevel(AttributionLogLevel level);
    void setSendInBackground(bool sendInBackground) { sendInBackground_ = sendInBackground; }

    AttributionEnvironment environment() const { return environment_; }
    AttributionLogLevel logLevel() const { return logLevel_; }
    bool sendInBackground() const { return sendInBackground_; }
    bool allowSuppressLogLevel() const { return allowSuppressLogLevel_; }
    size_t appTokenLength() const { return appToken_.size(); }
    // 12 lowercase letters and digits, as the attribution service issues them.
    bool HasWellFormedToken() const;

private:
    friend class AttributionSdk;
    std::string appToken_;
    AttributionEnvironment environment_;
    AttributionLogLevel logLevel_ = AttributionLogLevel::Info;
    bool sendInBackground_ = false;
    bool allowSuppressLogLevel_ = false;
};

// The SDK's component; its object survives scene loads so the SDK keeps
// running for the whole session.
class AttributionHost final : public Component {
    ENGINE_COMPONENT(AttributionHost)
protected:
    void Awake() override;
};

class AttributionSdk {
public:
    // Starts the SDK once per process. A missing or malformed token, or a
    // second start, is refused with an error (the token is never quoted).
    static void Start(const AttributionConfig& config);
    static bool IsStarted();
    static AttributionEnvironment environment();
    // Back to a fresh, unstarted SDK (tests).
    static void Reset();
};

}  // namespace engine
