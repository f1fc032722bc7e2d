#pragma once
// The distance search Bullet runs between a convex shape and one triangle
// of a mesh (btGjkPairDetector::getClosestPointsNonVirtual, with the
// intersection pre-pass it starts with), specialised for a capsule or a box
// against the triangle so the support mappings inline. Bullet calls them
// through its shapes, out of line, several dozen times per triangle.
//
// The result is Bullet's to the bit: every floating-point operation is
// Bullet's, in Bullet's order (these files are compiled without
// contraction), and when the cores overlap the search hands over to
// Bullet's own penetration depth solver, as Bullet's does.
#include <LinearMath/btTransform.h>

namespace engine {

// The convex side, as the search sees it: without its margin.
struct CapsuleCore {
    int upAxis = 1;
    btScalar halfHeight = 0;  // of the segment between the caps' centres
};
struct BoxCore {
    btVector3 halfExtents;  // within the margin
};

// Bullet's penetration depth solver for the pair (calcPenDepth), called
// when the cores overlap or the search degenerates. Arguments as Bullet's.
class PenetrationDepth {
public:
    virtual bool Solve(const btTransform& convexPose, const btTransform& trianglePose, btVector3& axis,
                       btVector3& onConvex, btVector3& onTriangle) = 0;

protected:
    ~PenetrationDepth() = default;
};

struct ConvexTriangleQuery {
    const btTransform* convexPose;    // world
    const btTransform* trianglePose;  // world, of the mesh
    const btVector3* triangle;        // three vertices in the mesh's space
    btScalar convexMargin = 0;
    btScalar triangleMargin = 0;
    btScalar maximumDistanceSquared = 0;
};

// What Bullet's search hands its result: the normal on the triangle, the
// point on the triangle (world) and the signed distance.
struct ConvexTriangleContact {
    btVector3 normalOnTriangle;
    btVector3 pointOnTriangle;
    btScalar distance = 0;
};

// Whether Bullet's search reports a point; if so, `contact` holds it.
bool ClosestPoints(const CapsuleCore& convex, const ConvexTriangleQuery& query, PenetrationDepth& penetration,
                   ConvexTriangleContact& contact);
bool ClosestPoints(const BoxCore& convex, const ConvexTriangleQuery& query, PenetrationDepth& penetration,
                   ConvexTriangleContact& contact);

}  // namespace engine
