#pragma once
// Built triangle-mesh shapes of a physics world, shared by every mesh
// collider with the same triangles at the same scale. Building a mesh's
// bounding-volume tree, seam information and ray grid is the costly part
// of loading a scene; reloading the same scene finds them here, and a
// shape built ahead on another thread (Build, then Adopt) is found too.
//
// An entry no collider holds is dropped at the next scene unload, so a
// scene reloaded (or the next one sharing its meshes) still finds it.
#include <cstddef>
#include <memory>
#include <vector>

#include "engine/math/vector3.h"

class btCollisionShape;

namespace engine {

class MeshRayGrid;

class MeshShapeCache {
public:
    // A shape with the arrays it reads, built on any thread.
    struct Entry;

    MeshShapeCache();
    ~MeshShapeCache();
    MeshShapeCache(const MeshShapeCache&) = delete;
    MeshShapeCache& operator=(const MeshShapeCache&) = delete;

    // The shape of these triangles (already checked: whole triangles,
    // indices within the vertices, finite vertices), built on first use.
    // It owns copies of the arrays Bullet reads.
    std::shared_ptr<btCollisionShape> Get(const std::vector<Vector3>& vertices, const std::vector<int>& indices,
                                          Vector3 scale, bool smoothSeams);

    // Builds a shape as Get would, touching no cache: safe on any thread.
    static std::shared_ptr<Entry> Build(const std::vector<Vector3>& vertices, const std::vector<int>& indices,
                                        Vector3 scale, bool smoothSeams);
    static const btCollisionShape* ShapeOf(const Entry& entry);
    // The ray grid built with a shape held here (null for another shape,
    // or one the grid cannot answer for).
    std::shared_ptr<const MeshRayGrid> RayGridOf(const btCollisionShape& shape) const;
    // Keeps a shape built apart for Get to find, until the next scene
    // unload finds no collider holding it; nothing when one of the same
    // triangles is held already.
    void Adopt(std::shared_ptr<Entry> entry);

    // Drops the shapes no collider holds any more.
    void DropUnused();
    int size() const { return static_cast<int>(entries_.size()); }
    // How many shapes Get has built itself, finding none.
    int builtByGet() const { return builtByGet_; }

private:
    std::vector<std::shared_ptr<Entry>> entries_;
    int builtByGet_ = 0;
};

}  // namespace engine
