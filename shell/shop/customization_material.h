#pragma once
// An item that puts one or more materials into a renderer's material
// slots (the material assets themselves, shared, no copies).
#include <memory>
#include <vector>

#include "shell/shop/customization_item.h"
#include "shell/shop/customization_object_holder.h"

namespace engine {
class Renderer;
}

namespace MorvaneNamespace {

class CustomizationMaterial : public CustomizationItem {
public:
    struct MaterialData {
        CustomizationObjectHolder Material;
        int MaterialIndex = 0;  // clamped into the renderer's slots
    };

    CustomizationMaterial() = default;

    const std::vector<MaterialData>& Materials() const { return m_materials; }
    // The first entry's material; the list must not be empty.
    std::shared_ptr<engine::Material> Material() const { return m_materials.front().Material.GetObject<engine::Material>(); }

    // Puts the materials into the renderer's shared material slots; true
    // when any slot changed.
    bool ApplyTo(engine::Renderer& renderer) const;

    static void DeclareFields(engine::Fields<CustomizationMaterial>& f);

    std::vector<MaterialData> m_materials;
};

}  // namespace MorvaneNamespace

namespace engine {
template <>
struct FieldCodec<MorvaneNamespace::CustomizationMaterial::MaterialData> {
    static void Read(const Json& v, MorvaneNamespace::CustomizationMaterial::MaterialData& out, BindContext& ctx);
};
}  // namespace engine
