#include "engine/graphics/mesh_renderer.h"

#include "engine/core/component_registry.h"
#include "engine/core/field_codecs.h"

namespace engine {

void MeshRenderer::DeclareFields(Fields<MeshRenderer>& f) {
    DeclareRendererFields(f);
    f("_mesh", &MeshRenderer::_mesh)("_color", &MeshRenderer::_color);
}
ENGINE_REGISTER_COMPONENT(MeshRenderer);

void MeshRenderer::Awake() {
    // Code may have set a mesh already; otherwise build the authored shape
    // (a unit box when nothing was authored).
    // A mesh asset that cannot be loaded (already logged) draws nothing.
    if (!mesh_) mesh_ = _mesh.Build();
}

}  // namespace engine
