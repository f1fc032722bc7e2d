#pragma once
// Data assets that are not scenes (materials, clips, configurations), read
// from a JSON file under the assets folder by name and kept for the rest of
// the process.
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/assets.h"
#include "engine/core/fields.h"
#include "engine/core/json_reader.h"
#include "engine/core/log.h"

namespace engine {

// Binding an asset file: warnings go to the log naming the file, and there
// are no scene objects to refer to.
class AssetFileContext final : public BindContext {
public:
    explicit AssetFileContext(std::string file) { path_ = std::move(file); }
    void Warn(const std::string& message) const override { Log::Warning(path_ + ": " + message); }
    void DeferReference(std::string, std::function<void(GameObject*)>) override {
        Fail("an asset file cannot refer to scene objects");
    }
};

namespace detail {
void ReportUnreadableAsset(std::string_view what, std::string_view name, const std::string& error);
}

// Reads "<folder>/<name>.json" once per process and keeps what
// `read(json, context)` made of it. A file that cannot be read or bound is
// logged as "<what> ...", naming the file and the place in it, and gives
// none; a failed load is tried again on the next call.
//
// `fromText(text, context)`, when given, may make the asset straight from
// the file's text; when it gives none, `read` binds the parsed file.
struct NoTextReader {
    template <class C>
    std::nullptr_t operator()(std::string_view, C&) const { return nullptr; }
};
template <class T, class Read, class FromText = NoTextReader>
std::shared_ptr<T> LoadCachedAsset(std::string_view folder, std::string_view name, std::string_view what, Read read,
                                   FromText fromText = {}) {
    static std::map<std::string, std::shared_ptr<T>, std::less<>> cache;
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    const std::string file = std::string(folder) + "/" + std::string(name) + ".json";
    std::string error;
    const std::optional<std::string> text = Assets::ReadText(file, &error);
    if (!text) {
        detail::ReportUnreadableAsset(what, name, error);
        return nullptr;
    }
    try {
        AssetFileContext ctx(file);
        std::shared_ptr<T> asset = fromText(std::string_view(*text), static_cast<BindContext&>(ctx));
        if (!asset) asset = read(ReadJson(*text), static_cast<BindContext&>(ctx));
        cache.emplace(std::string(name), asset);
        return asset;
    } catch (const LoadError& e) {
        Log::Error(e.where() + ": " + e.what());
    } catch (const std::exception& e) {
        Log::Error(file + ": " + e.what());
    }
    return nullptr;
}

}  // namespace engine
