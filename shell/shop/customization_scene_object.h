#pragma once
// An item that is an object template, created as a child of a player
// object (a hat, a board).
#include "engine/math/vector3.h"
#include "shell/shop/customization_item.h"
#include "shell/shop/customization_object_holder.h"

namespace engine {
class Transform;
}

namespace MorvaneNamespace {

class CustomizationSceneObject : public CustomizationItem {
public:
    CustomizationSceneObject() = default;

    // The template to create, or null when it does not resolve.
    const engine::Template* Template() const { return m_template.GetObject<engine::Template>(); }
    engine::Vector3 Position() const { return m_position; }
    engine::Vector3 Rotation() const { return m_rotation; }
    engine::Vector3 Scale() const { return m_scale; }

    // Creates the template under `parent` with the item's local position,
    // rotation (Euler degrees) and scale, and hands the new object to the
    // caller. Null, creating nothing, when the template does not resolve.
    engine::Transform* Instantiate(engine::Transform* parent) const;

    static void DeclareFields(engine::Fields<CustomizationSceneObject>& f);

    CustomizationObjectHolder m_template;
    engine::Vector3 m_position{0.0f, 0.0f, 0.0f};
    engine::Vector3 m_rotation{0.0f, 0.0f, 0.0f};
    engine::Vector3 m_scale{1.0f, 1.0f, 1.0f};
};

}  // namespace MorvaneNamespace
