#pragma once
// An item that puts one or more textures into a renderer's own material
// instances. An empty texture list hides the renderer.
#include <memory>
#include <string>
#include <vector>

#include "shell/shop/customization_item.h"
#include "shell/shop/customization_object_holder.h"

namespace engine {
class Renderer;
}

namespace MorvaneNamespace {

class CustomizationTexture : public CustomizationItem {
public:
    struct TextureData {
        CustomizationObjectHolder Texture;
        int MaterialIndex = 0;  // clamped into the renderer's slots
        std::string MaterialProperty = "_MainTex";
        // Used when the material has no MaterialProperty.
        std::string MaterialFallbackProperty = "_BaseMap";
    };

    CustomizationTexture() = default;

    const std::vector<TextureData>& Textures() const { return m_textures; }
    // The first entry's texture; the list must not be empty.
    std::shared_ptr<const TextureAsset> Texture() const { return m_textures.front().Texture.GetObject<TextureAsset>(); }

    // Shows the renderer and sets the textures on its own material
    // instances (hides it when the list is empty); true when anything changed.
    bool ApplyTo(engine::Renderer& renderer) const;

    static void DeclareFields(engine::Fields<CustomizationTexture>& f);

    std::vector<TextureData> m_textures;
};

}  // namespace MorvaneNamespace

namespace engine {
template <>
struct FieldCodec<MorvaneNamespace::CustomizationTexture::TextureData> {
    static void Read(const Json& v, MorvaneNamespace::CustomizationTexture::TextureData& out, BindContext& ctx);
};
}  // namespace engine
