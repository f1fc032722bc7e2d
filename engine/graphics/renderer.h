#pragma once
// Base of everything drawn: holds the material list, one material per
// slot (a mesh part or a pass). sharedMaterials() are the assets as
// authored, seen by every renderer using them; materials() hands out this
// renderer's own copies, made on first access per slot, and from then on
// both lists hold those copies. The single-material calls act on slot 0.
//
// Authored: "_material": M (one slot) or "_materials": [M0, M1, ...],
// each M a material name or an inline material.
#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/graphics/material.h"

namespace engine {

struct MaterialSlot {
    std::shared_ptr<Material> material;
    bool instanced = false;  // `material` is this renderer's own copy
};
using MaterialList = std::vector<std::shared_ptr<Material>>;

class Renderer : public Component {
public:
    // Slot 0; null when the renderer has no material.
    Material* sharedMaterial() const { return slots_.empty() ? nullptr : slots_.front().material.get(); }
    const std::shared_ptr<Material>& sharedMaterialPtr() const;
    // Puts `material` into slot 0 (making the slot when there is none).
    void SetSharedMaterial(std::shared_ptr<Material> material);
    // Slot 0's own copy, made on first access; null only when it is empty.
    Material* material();
    // Uses `material` as slot 0's own (no further copy is made).
    void SetMaterial(std::shared_ptr<Material> material);
    bool hasInstancedMaterial() const { return !slots_.empty() && slots_.front().instanced; }

    int materialCount() const { return static_cast<int>(slots_.size()); }
    // A copy of the list; slots may hold no material.
    MaterialList sharedMaterials() const;
    // Replaces the list; every slot holds the asset itself.
    void SetSharedMaterials(const MaterialList& materials);
    // Every slot's own copy, each made on first access.
    MaterialList materials();
    // Replaces the list with materials used as this renderer's own.
    void SetMaterials(const MaterialList& materials);

    bool isVisible() const { return isActiveAndEnabled(); }

protected:
    Renderer() = default;
    void OnEnable() override;
    void OnDisable() override;

    // Derived classes add these to their field list.
    template <class C>
    static void DeclareRendererFields(Fields<C>& f) {
        f("_material", &Renderer::slots_)("_materials", &Renderer::slots_);
    }

private:
    std::vector<MaterialSlot> slots_;
};

// A material or a list of them, as authored on a renderer.
template <>
struct FieldCodec<std::vector<MaterialSlot>> {
    static void Read(const Json& v, std::vector<MaterialSlot>& out, BindContext& ctx);
};

}  // namespace engine
