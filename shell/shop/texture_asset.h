#pragma once
// A texture as customization items refer to it: the name of a picture
// under textures/, as material texture slots name it.
#include <memory>
#include <string>
#include <string_view>

namespace MorvaneNamespace {

struct TextureAsset {
    std::string name;

    // The texture textures/<name>.png, or null when there is no such file
    // (or the name would leave the assets folder).
    static std::shared_ptr<const TextureAsset> Load(std::string_view name);
    // A texture by name alone, without looking for its file.
    static std::shared_ptr<const TextureAsset> Named(std::string_view name);
};

}  // namespace MorvaneNamespace
