#pragma once
// Short rays against one triangle mesh without walking its whole tree.
//
// Bullet answers a ray on a triangle mesh by walking the mesh's quantized
// tree from the root, which for a long road costs a hundred box tests or
// more even for a ray a metre long. The grid bins the tree's leaves into
// columns across the mesh's two widest axes (in the tree's own quantized
// coordinates, so that a leaf the walk would open is never left out). A
// ray looks only at the leaves of the few columns it crosses, puts each
// through the very box tests of the walk, and hands the triangles that
// pass to the callback in the tree's order. Every hit, and which of two
// equal hits is kept, is therefore the walk's.
//
// The grid copies the triangles it reads, so the mesh's vertices and
// indices must not change while it is in use (shapes are built once).
#include <cstdint>
#include <memory>
#include <vector>

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <btBulletCollisionCommon.h>

namespace engine {

class MeshRayGrid {
public:
    // Columns a ray may cross before the tree walk is cheaper.
    static constexpr int kMaxColumns = 4;

    // Null when the shape is not one the grid can answer for: a tree
    // without quantized nodes, or vertex or index types Bullet's ray walk
    // does not read either.
    static std::unique_ptr<MeshRayGrid> Build(const btBvhTriangleMeshShape& shape);

    // Hands the ray from `from` to `to` (mesh space) to `callback` exactly
    // as btBvhTriangleMeshShape::performRaycast would, except that it stops
    // once the callback's hit fraction is zero, when no triangle can be
    // reported any more. False, having reported nothing, when the ray
    // crosses more than kMaxColumns columns: walk the tree then.
    bool Cast(btTriangleRaycastCallback& callback, const btVector3& from, const btVector3& to) const;

    int leafCount() const { return static_cast<int>(leaves_.size()); }
    int columnCount() const { return columns_[0] * columns_[1]; }

private:
    struct Leaf {
        btVector3 bounds[2];  // the leaf's box as the walk unquantizes it
        unsigned short quantizedMin[3], quantizedMax[3];
        int part = 0, triangle = 0;
        btVector3 vertices[3];  // as the walk reads them, mesh scaling applied
    };

    MeshRayGrid() = default;

    const btQuantizedBvh* tree_ = nullptr;
    int axes_[2] = {0, 2};     // the two axes the columns are laid across
    int shifts_[2] = {0, 0};   // quantized coordinate >> shift = column
    int columns_[2] = {1, 1};
    std::vector<Leaf> leaves_;              // in tree order
    std::vector<uint32_t> columnStart_;     // per column, into columnLeaves_; one more at the end
    std::vector<uint32_t> columnLeaves_;    // leaf indices, ascending within a column
};

}  // namespace engine
