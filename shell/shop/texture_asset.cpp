/*
 * Load checks that the picture exists and keeps one shared object per name for the rest of the
 * run, while Named makes a fresh, uncached object on every call.
 */
#include "shell/shop/texture_asset.h"

#include <filesystem>
#include <map>

#include "engine/core/assets.h"

namespace MorvaneNamespace {

std::shared_ptr<const TextureAsset> TextureAsset::Load(std::string_view name) {
    static std::map<std::string, std::shared_ptr<const TextureAsset>, std::less<>> cache;
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    const auto path = engine::Assets::Resolve("textures/" + std::string(name) + ".png");
    std::error_code ec;
    // A miss returns before the cache is written, so the next call checks again.
    if (name.empty() || !path || !std::filesystem::is_regular_file(*path, ec)) return nullptr;
    auto texture = Named(name);
    cache.emplace(std::string(name), texture);
    return texture;
}

std::shared_ptr<const TextureAsset> TextureAsset::Named(std::string_view name) {
    return std::make_shared<const TextureAsset>(TextureAsset{std::string(name)});
}

}  // namespace MorvaneNamespace
