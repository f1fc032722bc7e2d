#pragma once
// The internal-edge information of a triangle mesh (how each triangle meets
// its neighbours along each edge), which seam smoothing reads at contacts.
//
// Bullet's own generator asks the mesh's tree for the neighbours of every
// triangle in turn, which costs about twice what building the tree took.
// The neighbours that count share an edge, and the vertex positions
// tell which those are directly; this hands Bullet's edge computation just
// them, so the result is the same map. A mesh where one edge joins more
// than two triangles (where the order of the neighbours would matter) goes
// through Bullet's generator instead.
class btBvhTriangleMeshShape;
struct btTriangleInfoMap;

namespace engine {

// `shape` reads `triangleCount` triangles of int indices into `vertices`
// (x, y, z floats) through a single-part, unscaled mesh interface. Sets
// `map` on the shape. True when the neighbours came from the positions,
// false when Bullet's generator had to search the tree.
bool GenerateInternalEdgeInfo(btBvhTriangleMeshShape& shape, const float* vertices, int vertexCount,
                             const int* indices, int triangleCount, btTriangleInfoMap& map);

}  // namespace engine
