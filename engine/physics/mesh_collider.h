#pragma once
// A triangle mesh, for static ground and walls. Triangles are index
// triples into the vertex list, in the collider's local frame. Meshes are
// static-only: under a Rigidbody the mesh follows the body without
// taking part in its mass or its response.
#include <vector>

#include "engine/physics/collider.h"

class btTriangleIndexVertexArray;

namespace engine {

class MeshCollider : public Collider {
    ENGINE_COMPONENT(MeshCollider)
public:
    MeshCollider();
    ~MeshCollider() override;

    const std::vector<Vector3>& vertices() const { return vertices_; }
    const std::vector<int>& indices() const { return indices_; }
    void SetMesh(std::vector<Vector3> vertices, std::vector<int> indices);

    static void DeclareFields(Fields<MeshCollider>& f) {
        f("isTrigger", &MeshCollider::isTrigger_)("vertices", &MeshCollider::vertices_)("indices",
                                                                                        &MeshCollider::indices_);
    }

protected:
    std::unique_ptr<btCollisionShape> BuildShape(Vector3 scale) override;
    bool staticOnly() const override { return true; }

private:
    std::vector<Vector3> vertices_;
    std::vector<int> indices_;
    // Bullet reads the triangles in place; kept alive with the shape.
    std::vector<float> packedVertices_;
    std::unique_ptr<btTriangleIndexVertexArray> triangles_;
};

}  // namespace engine
