#include "engine/physics/mesh_collider.h"

#include <cmath>

#include "engine/core/component_registry.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/physics/physics_world.h"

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

std::shared_ptr<btCollisionShape> MeshCollider::BuildShape(Vector3 scale) {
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

    // Built once per distinct mesh and scale, and shared.
    return Runtime::Current().Service<PhysicsWorld>().meshShapes().Get(vertices_, indices_, scale, smoothSeams_);
}

}  // namespace engine
