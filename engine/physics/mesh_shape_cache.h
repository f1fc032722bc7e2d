#pragma once
// Built triangle-mesh shapes of a physics world, shared by every mesh
// collider with the same triangles at the same scale. Building a mesh's
// bounding-volume tree and seam information is the costly part of
// loading a scene; reloading the same scene finds them here.
//
// An entry no collider holds is dropped at the next scene unload, so a
// scene reloaded (or the next one sharing its meshes) still finds it.
#include <cstddef>
#include <memory>
#include <vector>

#include "engine/math/vector3.h"

class btCollisionShape;

namespace engine {

class MeshShapeCache {
public:
    MeshShapeCache();
    ~MeshShapeCache();
    MeshShapeCache(const MeshShapeCache&) = delete;
    MeshShapeCache& operator=(const MeshShapeCache&) = delete;

    // The shape of these triangles (already checked: whole triangles,
    // indices within the vertices, finite vertices), built on first use.
    // It owns copies of the arrays Bullet reads.
    std::shared_ptr<btCollisionShape> Get(const std::vector<Vector3>& vertices, const std::vector<int>& indices,
                                          Vector3 scale, bool smoothSeams);

    // Drops the shapes no collider holds any more.
    void DropUnused();
    int size() const { return static_cast<int>(entries_.size()); }

private:
    struct Entry;
    std::vector<std::shared_ptr<Entry>> entries_;
};

}  // namespace engine
