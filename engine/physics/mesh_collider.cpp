#include "engine/physics/mesh_collider.h"

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>

#include "engine/core/component_registry.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/physics/bullet_math.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(MeshCollider);

MeshCollider::MeshCollider() = default;

MeshCollider::~MeshCollider() {
    // The shape reads triangles_ in place; leave before they go.
    LeaveWorld();
}

void MeshCollider::SetSmoothSeams(bool smooth) {
    if (smoothSeams_ == smooth) return;
    LeaveWorld();
    smoothSeams_ = smooth;
    JoinWorldIfActive();
}

void MeshCollider::SetMesh(std::vector<Vector3> vertices, std::vector<int> indices) {
    // The shape in the world reads the old arrays; it goes before they do.
    LeaveWorld();
    vertices_ = std::move(vertices);
    indices_ = std::move(indices);
    JoinWorldIfActive();
}

std::unique_ptr<btCollisionShape> MeshCollider::BuildShape(Vector3 scale) {
    auto reject = [this](const std::string& what) {
        Log::Error("MeshCollider on \"" + std::string(gameObject()->name()) + "\": " + what +
                       "; the collider is left out of the physics world",
                   this);
        return nullptr;
    };
    if (indices_.empty()) return nullptr;  // nothing to collide with yet
    if (indices_.size() % 3 != 0)
        return reject(std::to_string(indices_.size()) + " indices do not make whole triangles");
    for (size_t i = 0; i < indices_.size(); ++i) {
        const int index = indices_[i];
        if (index < 0 || static_cast<size_t>(index) >= vertices_.size())
            return reject("index " + std::to_string(i) + " is " + std::to_string(index) + ", outside the " +
                          std::to_string(vertices_.size()) + " vertices");
    }
    for (size_t i = 0; i < vertices_.size(); ++i) {
        const Vector3 v = vertices_[i];
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
            return reject("vertex " + std::to_string(i) + " is not finite");
    }

    // The shape is about to be replaced; the old one may still read the old arrays.
    triangles_.reset();
    packedVertices_.clear();
    packedVertices_.reserve(vertices_.size() * 3);
    for (const Vector3& v : vertices_) {
        packedVertices_.push_back(v.x * scale.x);
        packedVertices_.push_back(v.y * scale.y);
        packedVertices_.push_back(v.z * scale.z);
    }
    btIndexedMesh mesh;
    mesh.m_numTriangles = static_cast<int>(indices_.size() / 3);
    mesh.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(indices_.data());
    mesh.m_triangleIndexStride = 3 * static_cast<int>(sizeof(int));
    mesh.m_numVertices = static_cast<int>(vertices_.size());
    mesh.m_vertexBase = reinterpret_cast<const unsigned char*>(packedVertices_.data());
    mesh.m_vertexStride = 3 * static_cast<int>(sizeof(float));
    mesh.m_indexType = PHY_INTEGER;
    mesh.m_vertexType = PHY_FLOAT;
    triangles_ = std::make_unique<btTriangleIndexVertexArray>();
    triangles_->addIndexedMesh(mesh, PHY_INTEGER);
    auto shape = std::make_unique<btBvhTriangleMeshShape>(triangles_.get(), true);
    edgeInfo_.reset();
    if (smoothSeams_) {
        edgeInfo_ = std::make_unique<btTriangleInfoMap>();
        btGenerateInternalEdgeInfo(shape.get(), edgeInfo_.get());
    }
    return shape;
}

}  // namespace engine
