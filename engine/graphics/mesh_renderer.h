#pragma once
// Draws a mesh with its material, tinted by `color`.
// Authored: "_mesh": "Box" or {"primitive": ..., ...}, "_material": "Name"
// (or an inline material), "_color": [r, g, b, a].
#include <cstdint>
#include <memory>

#include "engine/graphics/mesh.h"
#include "engine/graphics/renderer.h"
#include "engine/math/color.h"

namespace engine {

class MeshRenderer : public Renderer {
    ENGINE_COMPONENT(MeshRenderer)
public:
    MeshRenderer() = default;

    const Mesh* mesh() const { return mesh_.get(); }
    void SetMesh(std::shared_ptr<const Mesh> mesh) { mesh_ = std::move(mesh); }
    void SetMesh(Mesh mesh) { mesh_ = std::make_shared<const Mesh>(std::move(mesh)); }
    Color color() const { return _color; }
    void SetColor(Color color) { _color = color; }

    // The levels of detail it was drawn with last (0 the mesh itself, -1
    // not yet), in view and in the shadow map, and of which mesh. The
    // drawing layer keeps them so that something seen right at a level's
    // threshold does not switch back and forth from frame to frame.
    struct DrawnDetail {
        const Mesh* mesh = nullptr;
        int8_t view = -1, shadow = -1;
    };
    DrawnDetail& drawnDetail() const { return drawnDetail_; }

    static void DeclareFields(Fields<MeshRenderer>& f);

protected:
    void Awake() override;

private:
    MeshSource _mesh;
    Color _color = Color::white();
    std::shared_ptr<const Mesh> mesh_;
    mutable DrawnDetail drawnDetail_;
};

}  // namespace engine
