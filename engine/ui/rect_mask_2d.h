#pragma once
// Clips its subtree to its own rectangle: the renderer scissors to it and
// the event system ignores hits outside it (a scroll view's viewport).
#include "engine/core/component.h"

namespace engine {

class RectMask2D : public Component {
    ENGINE_COMPONENT(RectMask2D)
public:
    static void DeclareFields(Fields<RectMask2D>&) {}
};

}  // namespace engine
