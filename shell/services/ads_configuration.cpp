/*
 * Turns a named JSON asset into a shared, read-only settings object. Load resolves the name to a
 * path and looks for the file before anything is parsed, so an absent asset ends quietly with
 * null. Only then does the cached loader get the binding lambda, which fills a fresh object
 * through the table from DeclareFields and afterwards range-checks both durations, reporting into
 * the same bind context.
 */
#include "shell/services/ads_configuration.h"

#include <filesystem>
#include <system_error>

#include "engine/core/asset_file.h"
#include "engine/core/assets.h"
#include "engine/core/field_codecs.h"
#include "engine/core/log.h"

namespace MorvaneNamespace {

void AdsConfiguration::DeclareFields(engine::Fields<AdsConfiguration>& f) {
    f("IronSourceAppID", &AdsConfiguration::IronSourceAppID)("FailedAdRetryInterval",
                                                              &AdsConfiguration::FailedAdRetryInterval)(
        "InterstitialAdCooldown", &AdsConfiguration::InterstitialAdCooldown)("DpiScaling",
                                                                             &AdsConfiguration::DpiScaling);
}

namespace {

// Written as a passing test so that NaN, for which every comparison is false, is reported along
// with negatives: 0 passes, -1 and NaN fail.
void CheckSeconds(float seconds, const char* field, engine::BindContext& ctx) {
    if (seconds >= 0.0f) return;
    engine::BindContext::Scope scope(ctx, field);
    ctx.Fail("expected a number of seconds, 0 or more");
}

}  // namespace

std::shared_ptr<const AdsConfiguration> AdsConfiguration::Load(std::string_view name) {
    const std::string file = "configuration/" + std::string(name) + ".json";
    std::string error;
    const std::optional<std::filesystem::path> path = engine::Assets::Resolve(file, &error);
    if (!path) {
        engine::Log::Error("Adverts configuration \"" + std::string(name) + "\" has an unsafe name: " + error);
        return nullptr;
    }
    std::error_code ec;
    // The error_code overload does not throw; a failed lookup counts as absent.
    if (!std::filesystem::exists(*path, ec)) return nullptr;
    return engine::LoadCachedAsset<const AdsConfiguration>(
        "configuration", name, "Adverts configuration", [](const engine::Json& json, engine::BindContext& ctx) {
            auto configuration = std::make_shared<AdsConfiguration>();
            // Built on the first binding and reused by later ones.
            static const engine::FieldSet fields = engine::FieldsOf<AdsConfiguration>();
            engine::BindFields(fields, "AdsConfiguration", configuration.get(), json, ctx);
            CheckSeconds(configuration->FailedAdRetryInterval, "FailedAdRetryInterval", ctx);
            CheckSeconds(configuration->InterstitialAdCooldown, "InterstitialAdCooldown", ctx);
            return configuration;
        });
}

}  // namespace MorvaneNamespace
