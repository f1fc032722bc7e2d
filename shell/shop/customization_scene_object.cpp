/*
 * Binds an authored template item and builds its object: the template is resolved on each call,
 * created under the parent, then placed with the item's local transform.
 */
#include "shell/shop/customization_scene_object.h"

#include "engine/core/field_codecs.h"
#include "engine/core/runtime.h"
#include "engine/core/transform.h"

namespace MorvaneNamespace {

void CustomizationSceneObject::DeclareFields(engine::Fields<CustomizationSceneObject>& f) {
    DeclareItemFields(f);
    f("m_template", &CustomizationSceneObject::m_template)("m_position", &CustomizationSceneObject::m_position)(
        "m_rotation", &CustomizationSceneObject::m_rotation)("m_scale", &CustomizationSceneObject::m_scale);
}

engine::Transform* CustomizationSceneObject::Instantiate(engine::Transform* parent) const {
    const engine::Template* source = Template();
    if (!source) return nullptr;
    engine::GameObject* created = engine::Runtime::Current().Instantiate(*source, parent);
    if (!created) return nullptr;  // the runtime has said why
    engine::Transform* t = created->transform();
    // Set after parenting, so the numbers are relative to the parent: m_position x = 2 under an
    // unrotated, unscaled parent at x = 10 puts the object at x = 12.
    t->SetLocalPosition(m_position);
    t->SetLocalEulerAngles(m_rotation);
    t->SetLocalScale(m_scale);
    return t;
}

}  // namespace MorvaneNamespace
