#pragma once
// Scrolls textures of a renderer's material: each listed texture property
// moves by its scroll speed (texture offset units per second of game time),
// so scrolling stops while the game is paused. Offsets start at zero,
// whatever the material had, and grow without wrapping.
//
// The renderer on the same object gets its own copy of the material, so
// other objects sharing it do not scroll.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/field_codecs.h"
#include "engine/graphics/material.h"
#include "engine/math/vector2.h"

namespace MorvaneNamespace {

class MaterialTextureOffsetAnimator final : public engine::Component {
    ENGINE_COMPONENT(MaterialTextureOffsetAnimator)
public:
    struct AnimatedProperty {
        std::string property = "_MainTex";
        engine::Vector2 scrollSpeed;
        static void DeclareFields(engine::Fields<AnimatedProperty>& f);
    };

    std::vector<AnimatedProperty> properties{AnimatedProperty{}};

    // The animated copy; null before creation or without a renderer.
    engine::Material* Material() const { return material.get(); }

    static void DeclareFields(engine::Fields<MaterialTextureOffsetAnimator>& f);

protected:
    void Awake() override;
    void Update() override;

private:
    std::shared_ptr<engine::Material> material;
    std::vector<int> propertyIDs;
    std::vector<engine::Vector2> offsets;
};

}  // namespace MorvaneNamespace
