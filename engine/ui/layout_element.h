#pragma once
// Settings a child gives the layout group above it. A child that ignores
// layout keeps its own rectangle and is skipped by the group, so an overlay
// (a selection frame over a grid's cells) can share the cells' parent and
// coordinates without taking a cell's place.
#include "engine/core/component.h"

namespace engine {

class LayoutElement : public Component {
    ENGINE_COMPONENT(LayoutElement)
public:
    bool ignoreLayout() const { return ignoreLayout_; }
    void SetIgnoreLayout(bool value);

    // Whether a layout group places this object's rectangle.
    static bool TakesPartInLayout(const GameObject& object);

    static void DeclareFields(Fields<LayoutElement>& f) { f("ignoreLayout", &LayoutElement::ignoreLayout_); }

private:
    bool ignoreLayout_ = false;
};

}  // namespace engine
