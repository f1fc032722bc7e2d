/*
 * Shifts the texture offsets of a renderer's material a little each frame, at speeds read from the
 * component's data. Awake resolves the listed names to ids and zeroes the running offsets; Update
 * adds to those totals and writes them to the material. The id and offset lists run parallel to
 * properties by index, so entries must not be reordered after Awake.
 */
#include "shell/core/material_texture_offset_animator.h"

#include <algorithm>

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/time.h"
#include "engine/graphics/renderer.h"
#include "engine/graphics/shader.h"

namespace engine {
// Lets the properties list be bound entry by entry, and reports an entry whose name is empty,
// since there would be no texture to look up.
template <>
struct FieldCodec<MorvaneNamespace::MaterialTextureOffsetAnimator::AnimatedProperty> {
    static void Read(const Json& v, MorvaneNamespace::MaterialTextureOffsetAnimator::AnimatedProperty& out,
                     BindContext& ctx) {
        static const FieldSet fields = FieldsOf<MorvaneNamespace::MaterialTextureOffsetAnimator::AnimatedProperty>();
        BindFields(fields, "AnimatedProperty", &out, v, ctx);
        if (out.property.empty()) ctx.Fail("an animated texture property needs a name");
    }
};
}  // namespace engine

namespace MorvaneNamespace {

ENGINE_REGISTER_COMPONENT(MaterialTextureOffsetAnimator);

void MaterialTextureOffsetAnimator::AnimatedProperty::DeclareFields(engine::Fields<AnimatedProperty>& f) {
    f("property", &AnimatedProperty::property)("scrollSpeed", &AnimatedProperty::scrollSpeed);
}

void MaterialTextureOffsetAnimator::DeclareFields(engine::Fields<MaterialTextureOffsetAnimator>& f) {
    f("properties", &MaterialTextureOffsetAnimator::properties);
}

void MaterialTextureOffsetAnimator::Awake() {
    if (properties.empty()) {
        // Both early exits leave propertyIDs empty, so an Update that still runs before the
        // removal loops zero times and does not touch the null material.
        engine::Runtime::Current().Destroy(this);
        return;
    }
    auto* renderer = GetComponent<engine::Renderer>();
    // material() gives the renderer its own copy, which is the one we hold.
    if (!renderer || !renderer->material()) {
        engine::Log::Warning("Material Texture Offset Animator has no renderer with a material to scroll!",
                             gameObject());
        engine::Runtime::Current().Destroy(this);
        return;
    }
    // Must come after the material() call above; taken earlier, this would be the material other
    // objects share.
    material = renderer->sharedMaterialPtr();

    propertyIDs.resize(properties.size());
    offsets.assign(properties.size(), engine::Vector2{});
    for (size_t i = 0; i < properties.size(); ++i) {
        propertyIDs[i] = engine::Shader::PropertyToID(properties[i].property);
        // A missing property only warns. Its slot stays in the lists so the indices of later
        // entries still match.
        if (!material->HasProperty(propertyIDs[i]))
            engine::Log::Warning("Material \"" + material->name() + "\" has no texture property \"" +
                                     properties[i].property + "\" to scroll",
                                 gameObject());
        // Starting from zero, whatever the material had.
        material->SetTextureOffset(propertyIDs[i], offsets[i]);
    }
}

void MaterialTextureOffsetAnimator::Update() {
    const float dt = engine::Time::deltaTime();
    // properties is public; a list shortened later must not be overrun.
    const size_t count = std::min(propertyIDs.size(), properties.size());
    for (size_t i = 0; i < count; ++i) {
        // Speed is read afresh each frame, but a renamed property is not, as its id was fixed in
        // Awake. A speed of 0.5 with a 0.02 s frame adds 0.01.
        offsets[i] += properties[i].scrollSpeed * dt;
        material->SetTextureOffset(propertyIDs[i], offsets[i]);
    }
}

}  // namespace MorvaneNamespace
