#pragma once
// The bounding-volume tree of a static triangle mesh, node for node the
// one Bullet's btOptimizedBvh::build makes (quantized), and the mesh
// bounds btTriangleMeshShape computes, at a fraction of their cost.
//
// Bullet's builder unpacks every leaf's quantized box again at each level
// of the split, and the shape finds its bounds by walking all triangles
// six times. Both only ever read the leaves' centres and re-quantized
// boxes, which depend on nothing but the leaf, so this works them out
// once per leaf and then splits, sorts and merges exactly as Bullet does:
// the same float operations in the same order give the same tree, and
// so the same contacts and ray hits.
#include <BulletCollision/CollisionShapes/btOptimizedBvh.h>

#include <memory>

namespace engine {

struct MeshBounds {
    btVector3 min, max;
};

class MeshBvh final : public btOptimizedBvh {
public:
    // `vertices` holds x, y, z floats and `indices` three per triangle,
    // every index within the vertices and every vertex finite. Null, to
    // leave the mesh to Bullet, for coordinates so large Bullet's own
    // bounds would clip them, or too many triangles for its leaf ids.
    static std::unique_ptr<MeshBvh> Build(const float* vertices, const int* indices, int triangleCount,
                                          MeshBounds& bounds);

private:
    MeshBvh() = default;
    struct Leaf;
    void Split(Leaf* leaves, int start, int end);
};

}  // namespace engine
