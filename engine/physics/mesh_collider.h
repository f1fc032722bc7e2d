#pragma once
// A triangle mesh, for static ground and walls. Triangles are index
// triples into the vertex list, in the collider's local frame. Meshes are
// static-only: under a Rigidbody the mesh follows the body without
// taking part in its mass or its response.
#include <vector>

#include "engine/physics/collider.h"

namespace engine {

class MeshCollider : public Collider {
    ENGINE_COMPONENT(MeshCollider)
public:
    MeshCollider();
    ~MeshCollider() override;

    const std::vector<Vector3>& vertices() const { return vertices_; }
    const std::vector<int>& indices() const { return indices_; }
    void SetMesh(std::vector<Vector3> vertices, std::vector<int> indices);
    // Seam smoothing, for ground that bodies slide across: a contact on an
    // edge shared by two triangles of one smooth surface takes the
    // surface's normal instead of the edge's, so the seams between
    // triangles do not kick a sliding body up.
    bool smoothSeams() const { return smoothSeams_; }
    void SetSmoothSeams(bool smooth);

    static void DeclareFields(Fields<MeshCollider>& f) {
        f("isTrigger", &MeshCollider::isTrigger_)("vertices", &MeshCollider::vertices_)(
            "indices", &MeshCollider::indices_)("smoothSeams", &MeshCollider::smoothSeams_);
    }

protected:
    std::shared_ptr<btCollisionShape> BuildShape(Vector3 scale) override;
    bool staticOnly() const override { return true; }

private:
    std::vector<Vector3> vertices_;
    std::vector<int> indices_;
    bool smoothSeams_ = false;
};

}  // namespace engine
