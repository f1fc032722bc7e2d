#include "shell/services/ads_configuration.h"

#include <filesystem>
#include <map>
#include <system_error>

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

class AssetContext : public engine::BindContext {
public:
    explicit AssetContext(std::string file) { path_ = std::move(file); }
    void Warn(const std::string& message) const override { engine::Log::Warning(path_ + ": " + message); }
    void DeferReference(std::string, std::function<void(engine::GameObject*)>) override {
        Fail("an adverts configuration holds no references");
    }
};

void CheckSeconds(float seconds, const char* field, engine::BindContext& ctx) {
    if (seconds >= 0.0f) return;
    engine::BindContext::Scope scope(ctx, field);
    ctx.Fail("expected a number of seconds, 0 or more");
}

}  // namespace

std::shared_ptr<const AdsConfiguration> AdsConfiguration::Load(std::string_view name) {
    static std::map<std::string, std::shared_ptr<const AdsConfiguration>, std::less<>> cache;
    if (auto it = cache.find(name); it != cache.end()) return it->second;

    const std::string file = "configuration/" + std::string(name) + ".json";
    std::string error;
    const std::optional<std::filesystem::path> path = engine::Assets::Resolve(file, &error);
    if (!path) {
        engine::Log::Error("Adverts configuration \"" + std::string(name) + "\" has an unsafe name: " + error);
        return nullptr;
    }
    std::error_code ec;
    if (!std::filesystem::exists(*path, ec)) return nullptr;
    const std::optional<std::string> text = engine::Assets::ReadText(file, &error);
    if (!text) {
        engine::Log::Error("Adverts configuration \"" + std::string(name) + "\" could not be read: " + error);
        return nullptr;
    }
    auto configuration = std::make_shared<AdsConfiguration>();
    try {
        const engine::Json json = engine::Json::parse(*text);
        AssetContext ctx(file);
        static const engine::FieldSet fields = engine::FieldsOf<AdsConfiguration>();
        engine::BindFields(fields, "AdsConfiguration", configuration.get(), json, ctx);
        CheckSeconds(configuration->FailedAdRetryInterval, "FailedAdRetryInterval", ctx);
        CheckSeconds(configuration->InterstitialAdCooldown, "InterstitialAdCooldown", ctx);
    } catch (const engine::LoadError& e) {
        engine::Log::Error(e.where() + ": " + e.what());
        return nullptr;
    } catch (const std::exception& e) {
        engine::Log::Error(file + ": " + e.what());
        return nullptr;
    }
    cache.emplace(std::string(name), configuration);
    return configuration;
}

}  // namespace MorvaneNamespace
