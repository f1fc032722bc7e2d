/*
 * Reads texture entries from authored data and puts them on a renderer's materials. ApplyTo shows
 * or hides the renderer, resolves the entries' holders to textures and hands them to SetTextureOn,
 * which skips the write when that texture is already set. A lone entry for the first slot touches
 * just that material; other lists go through the renderer's whole material list, which is handed
 * back afterwards.
 */
#include "shell/shop/customization_texture.h"

#include "engine/core/field_codecs.h"
#include "engine/graphics/renderer.h"
#include "engine/graphics/shader.h"
#include "shell/shop/renderer_material_slots.h"

namespace MorvaneNamespace {

namespace {

// Sets `texture` on the material under the entry's property (or its
// fallback when the material lacks it); true when it was not already there.
bool SetTextureOn(engine::Material& material, const CustomizationTexture::TextureData& entry,
                  const TextureAsset& texture) {
    const int wanted = engine::Shader::PropertyToID(entry.MaterialProperty);
    const int id = material.HasProperty(wanted) ? wanted : engine::Shader::PropertyToID(entry.MaterialFallbackProperty);
    // Textures are compared by name, so applying the same one twice returns false the second time
    // and leaves the material untouched.
    for (const engine::TextureSlot& slot : material.textures())
        if (slot.id == id && slot.texture == texture.name) return false;
    material.SetTexture(id, texture.name);
    return true;
}

}  // namespace

void CustomizationTexture::DeclareFields(engine::Fields<CustomizationTexture>& f) {
    DeclareItemFields(f);
    f("m_textures", &CustomizationTexture::m_textures);
}

bool CustomizationTexture::ApplyTo(engine::Renderer& renderer) const {
    if (m_textures.empty()) {
        renderer.SetEnabled(false);
        return true;
    }
    renderer.SetEnabled(true);
    // Clamp sends an index of 0 or below to slot 0, so a single such entry needs no material list.
    if (m_textures.size() == 1 && m_textures.front().MaterialIndex <= 0) {
        std::shared_ptr<const TextureAsset> texture = Texture();
        if (!texture) return false;
        engine::Material* material = renderer.material();
        return material && SetTextureOn(*material, m_textures.front(), *texture);
    }
    engine::MaterialList materials = renderer.materials();
    bool changed = false;
    for (const TextureData& entry : m_textures) {
        std::shared_ptr<const TextureAsset> texture = entry.Texture.GetObject<TextureAsset>();
        // An entry that does not resolve is skipped alone; the others still apply. The empty check
        // also keeps Clamp's rule that the count is at least 1.
        if (!texture || materials.empty()) continue;
        // Entries can share a slot: with two materials, indices 1 and 5 both land in slot 1, and
        // the later entry wins if both set the same property.
        engine::Material* material = materials[RendererMaterialSlots::Clamp(entry.MaterialIndex, materials.size())].get();
        if (material && SetTextureOn(*material, entry, *texture)) changed = true;
    }
    renderer.SetMaterials(materials);
    return changed;
}

}  // namespace MorvaneNamespace

namespace engine {

void FieldCodec<MorvaneNamespace::CustomizationTexture::TextureData>::Read(
    const Json& v, MorvaneNamespace::CustomizationTexture::TextureData& out, BindContext& ctx) {
    // Starts from the struct's defaults, so an entry without MaterialIndex goes to slot 0.
    out = {};
    if (!v.is_object()) ctx.Fail("expected {\"Texture\": ..., \"MaterialIndex\": n, ...}");
    for (auto it = v.begin(); it != v.end(); ++it) {
        BindContext::Scope scope(ctx, it.key());
        if (it.key() == "Texture") FieldCodec<MorvaneNamespace::CustomizationObjectHolder>::Read(it.value(), out.Texture, ctx);
        else if (it.key() == "MaterialIndex") FieldCodec<int>::Read(it.value(), out.MaterialIndex, ctx);
        else if (it.key() == "MaterialProperty") FieldCodec<std::string>::Read(it.value(), out.MaterialProperty, ctx);
        else if (it.key() == "MaterialFallbackProperty")
            FieldCodec<std::string>::Read(it.value(), out.MaterialFallbackProperty, ctx);
        else ctx.Fail("unknown field \"" + it.key() + "\"");
    }
}

}  // namespace engine
