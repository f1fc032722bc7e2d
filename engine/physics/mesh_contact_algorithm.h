#pragma once
// Contacts of a capsule, sphere or box against a triangle mesh, as Bullet's
// own convex-against-concave algorithm finds them, without the triangles
// that cannot give one.
//
// Bullet runs its general convex distance search (GJK, and EPA when the
// shapes overlap) on every triangle whose box meets the convex shape's box.
// A body riding a mesh has several such triangles around the one it rests
// on, and most lie out of reach. The search measures from the shape's core
// (a capsule's segment, a sphere's centre, a box within its margin) and
// adds a point only within the two margins and the manifold's breaking
// distance. A plane through one of a triangle's faces or edges that keeps
// the core farther than that bounds the search's distance from below, so
// such a triangle would give nothing and is skipped. Every other triangle
// goes through Bullet's steps in Bullet's order, so the manifold ends up
// point for point as Bullet would leave it. For capsules and boxes under
// Bullet's default convex algorithm those steps run here, inlined (see
// convex_triangle_gjk.h); anything else goes through Bullet's own code.
//
// Register with RegisterMeshContacts on the world's dispatcher; compound
// children are matched against meshes through the same table. The
// dispatcher's algorithm pool must take blocks of MeshContactAlgorithmSize
// (btDefaultCollisionConstructionInfo's custom element size); with a pool
// of smaller blocks nothing is registered and Bullet's own algorithm stays.
class btCollisionDispatcher;

namespace engine {

int MeshContactAlgorithmSize();
// Whether the algorithm now serves the dispatcher's convex-mesh pairs.
bool RegisterMeshContacts(btCollisionDispatcher& dispatcher);

}  // namespace engine
