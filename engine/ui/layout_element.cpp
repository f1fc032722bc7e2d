/*
 * Lets a child opt out of layout: a change marks the layout dirty, and layout groups ask
 * TakesPartInLayout when choosing children.
 */
#include "engine/ui/layout_element.h"

#include "engine/core/component_registry.h"
#include "engine/core/field_codecs.h"
#include "engine/core/game_object.h"
#include "engine/ui/ui_system.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(LayoutElement);

void LayoutElement::SetIgnoreLayout(bool value) {
    if (ignoreLayout_ == value) return;
    ignoreLayout_ = value;
    if (UISystem* ui = UISystem::Find()) ui->MarkLayoutDirty();
}

bool LayoutElement::TakesPartInLayout(const GameObject& object) {
    const LayoutElement* element = object.GetComponent<LayoutElement>();
    // An object without this component, or with it disabled, is laid out as usual.
    return !element || !element->enabled() || !element->ignoreLayout_;
}

}  // namespace engine
