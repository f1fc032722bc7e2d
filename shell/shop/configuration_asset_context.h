#pragma once
// The binding context of a configuration asset file: warnings go to the
// log naming the file, and there are no scene objects to refer to.
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/assets.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"

namespace MorvaneNamespace {

class ConfigurationAssetContext final : public engine::BindContext {
public:
    explicit ConfigurationAssetContext(std::string file) { path_ = std::move(file); }
    void Warn(const std::string& message) const override { engine::Log::Warning(path_ + ": " + message); }
    void DeferReference(std::string, std::function<void(engine::GameObject*)>) override {
        Fail("a configuration asset cannot refer to scene objects");
    }
};

// Reads the asset "<folder>/<name>.json" once per process and keeps what
// `read` (json, context) made of it. A file that cannot be read or bound is
// logged, naming the file and the place in it, and gives none.
template <class T, class Read>
std::shared_ptr<T> LoadConfigurationAsset(std::string_view folder, std::string_view name, std::string_view what,
                                          Read read) {
    static std::map<std::string, std::shared_ptr<T>, std::less<>> cache;
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    const std::string file = std::string(folder) + "/" + std::string(name) + ".json";
    std::string error;
    const std::optional<std::string> text = engine::Assets::ReadText(file, &error);
    if (!text) {
        engine::Log::Error(std::string(what) + " \"" + std::string(name) + "\" could not be read: " + error);
        return nullptr;
    }
    try {
        ConfigurationAssetContext ctx(file);
        std::shared_ptr<T> asset = read(engine::Json::parse(*text), ctx);
        cache.emplace(std::string(name), asset);
        return asset;
    } catch (const engine::LoadError& e) {
        engine::Log::Error(e.where() + ": " + e.what());
    } catch (const std::exception& e) {
        engine::Log::Error(file + ": " + e.what());
    }
    return nullptr;
}

}  // namespace MorvaneNamespace
