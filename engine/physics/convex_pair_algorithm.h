#pragma once
// Contacts between two convex shapes, as Bullet's own convex algorithm
// finds them, without running its distance search on pairs that are
// certainly too far apart to touch.
//
// The broadphase keeps a pair as long as the two objects' fattened boxes
// overlap, and Bullet runs its general convex search (GJK, EPA once the
// shapes overlap) on every kept pair in every step: a body passing along
// a row of trigger volumes, or an animated limb beside one, pays for it
// step after step. The search adds a point only within the two margins
// and the manifold's breaking distance, and a manifold without points has
// nothing to refresh. When the manifold is empty and each shape's box, seen
// in the other's frame, stays farther than that from the other's box, the
// step would leave everything as it was, and is skipped. Any other step is
// Bullet's code as it stands, so manifolds end up point for point as
// Bullet would leave them.
//
// Register with RegisterConvexPairs on the world's dispatcher; it takes
// the pairs the dispatcher gives Bullet's convex algorithm, compound
// children included, but not the triangles of a mesh.
#include <memory>

class btCollisionAlgorithmCreateFunc;
class btCollisionDispatcher;

namespace engine {

// Hands the dispatcher's convex pairs to the algorithm, with the settings
// of Bullet's own. The dispatcher points at the returned entry: it must
// outlive the dispatcher's last step. Null, and nothing registered, when
// the configuration gives no pair of capsules to Bullet's convex algorithm.
std::unique_ptr<btCollisionAlgorithmCreateFunc> RegisterConvexPairs(btCollisionDispatcher& dispatcher);

}  // namespace engine
