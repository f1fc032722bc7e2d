/*
 * Runs the startup sequence as one coroutine: find the attribution token, start attribution if
 * there is one, poll the app-events SDK, then load the game scene. A token that can't be found is
 * logged and skipped over, so bad settings don't keep the player out of the game. The number of
 * waits taken stays in waits_ for later reading.
 */
#include "game/level/boostrap.h"

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "engine/core/assets.h"
#include "engine/core/component_registry.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/services/app_events_sdk.h"
#include "engine/services/attribution_sdk.h"
#include "shell/core/better_wait_for_seconds.h"

ENGINE_REGISTER_COMPONENT(Boostrap);

std::string Boostrap::ConfiguredAppToken() {
    // A variable that is set but empty counts as unset, and the settings file is consulted
    // instead. The name is copied into a std::string because getenv needs a terminated string,
    // which a string_view doesn't promise.
    if (const char* fromEnvironment = std::getenv(std::string(kAppTokenVariable).c_str());
        fromEnvironment && *fromEnvironment)
        return fromEnvironment;

    const std::string file(kSettingsAsset);
    std::string error;
    const std::optional<std::string> text = engine::Assets::ReadText(file, &error);
    if (!text) {
        engine::Log::Warning("No attribution app token: cannot read the settings \"" + file + "\" (" + error +
                             "); set " + std::string(kAppTokenVariable) + " or add the file");
        return {};
    }
    try {
        const nlohmann::json settings = nlohmann::json::parse(*text);
        const nlohmann::json* token = nullptr;
        // The settings are const, and operator[] on a const object must not be given a missing
        // key, so each contains check has to come before the access it guards.
        if (settings.is_object() && settings.contains("attribution") && settings["attribution"].is_object() &&
            settings["attribution"].contains("appToken"))
            token = &settings["attribution"]["appToken"];
        if (!token || !token->is_string()) {
            engine::Log::Warning("No attribution app token: the settings \"" + file +
                                 "\" have no text at /attribution/appToken");
            return {};
        }
        // An empty text is returned without a warning here; StartupRoutine treats it like a
        // missing token.
        return token->get<std::string>();
    } catch (const nlohmann::json::parse_error& e) {
        engine::Log::Warning("No attribution app token: the settings \"" + file + "\" are not valid JSON (byte " +
                             std::to_string(e.byte) + ")");
        return {};
    }
}

void Boostrap::InitAdjust(const std::string& adjustAppToken) {
    engine::AttributionConfig config(adjustAppToken, engine::AttributionEnvironment::Production, true);
    config.setLogLevel(engine::AttributionLogLevel::Info);
    config.setSendInBackground(true);
    engine::GameObject* host = engine::GameObject::Create("Adjust");
    host->AddComponent<engine::AttributionHost>();
    engine::AttributionSdk::Start(config);
}

void Boostrap::Start() { StartCoroutine(StartupRoutine()); }

engine::Routine Boostrap::StartupRoutine() {
    const std::string token = ConfiguredAppToken();
    if (token.empty())
        engine::Log::Warning("Attribution not started: no app token is configured", this);
    else
        InitAdjust(token);
    waits_ = 0;
    for (;;) {
        // Asked before the first wait, so an SDK that is already initialised costs no delay.
        if (engine::AppEventsSdk::IsInitialized()) break;
        co_await MorvaneNamespace::BetterWaitForSeconds::WaitRealtime(kWaitSeconds);
        // The eighth wait ends the loop without asking again: the last question comes after seven
        // waits, at about 2.1 s, and the scene loads at about 2.4 s.
        if (++waits_ >= kMaxWaits) break;
    }
    engine::Runtime::Current().LoadScene(kGameSceneBuildIndex);
}
