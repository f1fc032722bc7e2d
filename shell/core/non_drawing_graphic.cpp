/*
 * Keeps the graphic's mesh empty by clearing the vertex helper and adding nothing to it.
 */
#include "shell/core/non_drawing_graphic.h"

#include "engine/core/component_registry.h"
#include "engine/ui/vertex_helper.h"

namespace MorvaneNamespace {

ENGINE_REGISTER_COMPONENT(NonDrawingGraphic);

void NonDrawingGraphic::OnPopulateMesh(engine::VertexHelper& vh) const { vh.Clear(); }

}  // namespace MorvaneNamespace
