/*
 * Puts an item's materials into a renderer's shared slots and reads the entries from JSON. ApplyTo
 * sets a lone first-slot material directly; otherwise it fetches the slot list, edits it and
 * writes it back. Either way the result tells whether a slot was given a different material.
 */
#include "shell/shop/customization_material.h"

#include "engine/core/field_codecs.h"
#include "engine/graphics/renderer.h"
#include "shell/shop/renderer_material_slots.h"

namespace MorvaneNamespace {

void CustomizationMaterial::DeclareFields(engine::Fields<CustomizationMaterial>& f) {
    DeclareItemFields(f);
    f("m_materials", &CustomizationMaterial::m_materials);
}

bool CustomizationMaterial::ApplyTo(engine::Renderer& renderer) const {
    if (m_materials.empty()) return false;
    // An index of 0 or less clamps to the first slot, so a lone entry like this needs no slot
    // list. The empty check above also protects front() here and in Material().
    if (m_materials.size() == 1 && m_materials.front().MaterialIndex <= 0) {
        std::shared_ptr<engine::Material> material = Material();
        if (!material || renderer.sharedMaterial() == material.get()) return false;
        renderer.SetSharedMaterial(std::move(material));
        return true;
    }
    engine::MaterialList slots = renderer.sharedMaterials();
    bool changed = false;
    for (const MaterialData& entry : m_materials) {
        std::shared_ptr<engine::Material> material = entry.Material.GetObject<engine::Material>();
        // An entry whose material does not resolve is skipped while the others still apply.
        // Clamping needs at least one slot.
        if (!material || slots.empty()) continue;
        // With three slots, an index of 5 lands in slot 2. When two entries land in the same slot,
        // the later one wins.
        std::shared_ptr<engine::Material>& slot = slots[RendererMaterialSlots::Clamp(entry.MaterialIndex, slots.size())];
        if (slot != material) {
            slot = std::move(material);
            changed = true;
        }
    }
    renderer.SetSharedMaterials(slots);
    return changed;
}

}  // namespace MorvaneNamespace

namespace engine {

void FieldCodec<MorvaneNamespace::CustomizationMaterial::MaterialData>::Read(
    const Json& v, MorvaneNamespace::CustomizationMaterial::MaterialData& out, BindContext& ctx) {
    // Both keys may be left out, which leaves an empty holder and index 0.
    out = {};
    if (!v.is_object()) ctx.Fail("expected {\"Material\": ..., \"MaterialIndex\": n}");
    for (auto it = v.begin(); it != v.end(); ++it) {
        BindContext::Scope scope(ctx, it.key());
        if (it.key() == "Material") FieldCodec<MorvaneNamespace::CustomizationObjectHolder>::Read(it.value(), out.Material, ctx);
        else if (it.key() == "MaterialIndex") FieldCodec<int>::Read(it.value(), out.MaterialIndex, ctx);
        else ctx.Fail("unknown field \"" + it.key() + "\"");
    }
}

}  // namespace engine
