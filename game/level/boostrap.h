#pragma once
// The startup scene's component: starts the attribution service, gives the
// app-events SDK a short time to finish initialising, then loads the game
// scene. The SDK is asked at once and after every 0.3 s of real time; after
// 8 waits (2.4 s) the game scene loads whether the SDK is ready or not.
//
// The attribution app token is a setting, never part of the code: it is
// read from "settings.json" in the assets ({"attribution": {"appToken":
// "..."}}) and may be overridden by the environment variable
// SKATER_ATTRIBUTION_APP_TOKEN.
#include <string>
#include <string_view>

#include "engine/core/component.h"

class Boostrap : public engine::Component {
    ENGINE_COMPONENT(Boostrap)
public:
    static constexpr float kWaitSeconds = 0.3f;
    static constexpr int kMaxWaits = 8;
    static constexpr int kGameSceneBuildIndex = 1;
    static constexpr std::string_view kSettingsAsset = "settings.json";
    static constexpr std::string_view kAppTokenVariable = "SKATER_ATTRIBUTION_APP_TOKEN";

    Boostrap() = default;

    // Configures and starts the attribution SDK.
    void InitAdjust(const std::string& adjustAppToken);

    // The configured attribution app token: the environment variable when
    // set, else the settings file. Empty, with the reason logged, when
    // neither supplies one.
    static std::string ConfiguredAppToken();

    // Waits the startup routine took before loading the game scene, for
    // tests and the app's start-up report.
    int waits() const { return waits_; }

protected:
    void Start() override;

private:
    engine::Routine StartupRoutine();

    int waits_ = 0;
};
