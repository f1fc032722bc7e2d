#pragma once
// Base of everything drawn: holds the material. sharedMaterial() is the
// asset as authored, seen by every renderer using it; material() hands out
// this renderer's own copy, made on first access, and from then on both
// return that copy.
#include <memory>

#include "engine/core/component.h"
#include "engine/graphics/material.h"

namespace engine {

class Renderer : public Component {
public:
    Material* sharedMaterial() const { return material_.get(); }
    const std::shared_ptr<Material>& sharedMaterialPtr() const { return material_; }
    void SetSharedMaterial(std::shared_ptr<Material> material);
    // Copy-on-first-access; null only when the renderer has no material.
    Material* material();
    // Uses `material` as this renderer's own (no further copy is made).
    void SetMaterial(std::shared_ptr<Material> material);
    bool hasInstancedMaterial() const { return instanced_; }

    bool isVisible() const { return isActiveAndEnabled(); }

protected:
    Renderer() = default;
    void OnEnable() override;
    void OnDisable() override;

    // Derived classes add these to their field list.
    template <class C>
    static void DeclareRendererFields(Fields<C>& f) {
        f("_material", &Renderer::material_);
    }

    std::shared_ptr<Material> material_;

private:
    bool instanced_ = false;
};

}  // namespace engine
