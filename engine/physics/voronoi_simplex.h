/*
 * Finds the point nearest the origin on a simplex of one to four vertices, and drops the vertices
 * that point does not depend on. A search starts with Reset, then adds vertices and asks for the
 * closest point in turn; AddVertex marks the cache stale, and the next Closest or ComputePoints
 * refreshes it once. The refresh picks its case by vertex count, gets barycentric weights from w_,
 * and applies them to p_ and q_ to make two points whose difference is the answer. A tetrahedron
 * is solved through its faces with the triangle routine.
 */
#pragma once
// Bullet's Voronoi simplex solver (btVoronoiSimplexSolver, with its default
// equal-vertex threshold), as inline code for the distance search in
// convex_triangle_gjk.cpp. Bullet builds its own out of line behind a
// virtual interface; here the search inlines it. Every floating-point
// operation is Bullet's, in Bullet's order, so the two agree to the bit:
// keep it so, and compile it without contraction (-ffp-contract=off).
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include <cfloat>

namespace engine {

class VoronoiSimplex {
public:
    void Reset() {
        cachedValidClosest_ = false;
        numVertices_ = 0;
        needsUpdate_ = true;
        // A huge value that no ordinary vertex equals, so InSimplex cannot match a vertex left
        // from the previous search.
        lastW_ = btVector3(btScalar(BT_LARGE_FLOAT), btScalar(BT_LARGE_FLOAT), btScalar(BT_LARGE_FLOAT));
        cachedBC_.reset();
    }

    // Expects w to equal p - q: the weights are computed from w, but the resulting vector from p
    // and q. There is no range check, so the caller must leave room, with Full() telling when four
    // are held.
    void AddVertex(const btVector3& w, const btVector3& p, const btVector3& q) {
        lastW_ = w;
        needsUpdate_ = true;
        w_[numVertices_] = w;
        p_[numVertices_] = p;
        q_[numVertices_] = q;
        numVertices_++;
    }

    // The point of the simplex nearest the origin; false when it has none
    // (a degenerate simplex).
    bool Closest(btVector3& v) {
        const bool success = UpdateClosestVectorAndPoints();
        // Written even on failure, when it may be a value from an earlier update, so test the
        // result before using v.
        v = cachedV_;
        return success;
    }

    bool InSimplex(const btVector3& w) const {
        bool found = false;
        for (int i = 0; i < numVertices_; i++) {
            // The threshold is compared with a squared distance, so it is in squared units of
            // length.
            if (w_[i].distance2(w) <= kEqualVertexThreshold) {
                found = true;
                break;
            }
        }
        // in case the last one was already removed
        if (w == lastW_) return true;
        return found;
    }

    bool Full() const { return numVertices_ == 4; }

    // After a Closest with no new vertex this reads the cache. The success flag is dropped here,
    // so the points mean something only if Closest succeeded.
    void ComputePoints(btVector3& p1, btVector3& p2) {
        UpdateClosestVectorAndPoints();
        p1 = cachedP1_;
        p2 = cachedP2_;
    }

private:
    static constexpr btScalar kEqualVertexThreshold = VORONOI_DEFAULT_EQUAL_VERTEX_THRESHOLD;

    // Fills the gap with the last vertex, which keeps slots 0 to numVertices_ - 1 packed but
    // changes their order.
    void RemoveVertex(int index) {
        numVertices_--;
        w_[index] = w_[numVertices_];
        p_[index] = p_[numVertices_];
        q_[index] = q_[numVertices_];
    }

    // Goes from the highest slot down, so a vertex moved into a gap has already been tested. With
    // A and D used out of four, removing slot 2 moves D there, then removing slot 1 moves D next
    // to A. The weights are not moved along, so the points must be computed before this call.
    void ReduceVertices(const btUsageBitfield& used) {
        if (numVertices_ >= 4 && !used.usedVertexD) RemoveVertex(3);
        if (numVertices_ >= 3 && !used.usedVertexC) RemoveVertex(2);
        if (numVertices_ >= 2 && !used.usedVertexB) RemoveVertex(1);
        if (numVertices_ >= 1 && !used.usedVertexA) RemoveVertex(0);
    }

    bool UpdateClosestVectorAndPoints() {
        // ReduceVertices does not mark the cache stale, because the vertices it drops do not
        // change the closest point.
        if (!needsUpdate_) return cachedValidClosest_;
        cachedBC_.reset();
        needsUpdate_ = false;
        switch (numVertices_) {
            case 0:
                cachedValidClosest_ = false;
                break;
            case 1: {
                cachedP1_ = p_[0];
                cachedP2_ = q_[0];
                cachedV_ = cachedP1_ - cachedP2_;
                cachedBC_.reset();
                cachedBC_.setBarycentricCoordinates(btScalar(1.), btScalar(0.), btScalar(0.), btScalar(0.));
                cachedValidClosest_ = cachedBC_.isValid();
                break;
            }
            case 2: {
                // the origin's nearest point on a segment
                const btVector3& from = w_[0];
                const btVector3& to = w_[1];
                btVector3 p(btScalar(0.), btScalar(0.), btScalar(0.));
                btVector3 diff = p - from;
                btVector3 v = to - from;
                // Projection onto the segment, not yet divided by its squared length. From
                // (-1,2,0) to (3,2,0), t is 4 and dotVV is 16, so t becomes 0.25 and the nearest
                // point is (0,2,0).
                btScalar t = v.dot(diff);
                if (t > 0) {
                    btScalar dotVV = v.dot(v);
                    // Here dotVV is greater than t, which is greater than zero, so the division is
                    // never by zero. Two equal vertices give t = 0 and keep only the first.
                    if (t < dotVV) {
                        t /= dotVV;
                        diff -= t * v;
                        cachedBC_.m_usedVertices.usedVertexA = true;
                        cachedBC_.m_usedVertices.usedVertexB = true;
                    } else {
                        t = 1;
                        diff -= v;
                        cachedBC_.m_usedVertices.usedVertexB = true;
                    }
                } else {
                    t = 0;
                    cachedBC_.m_usedVertices.usedVertexA = true;
                }
                cachedBC_.setBarycentricCoordinates(1 - t, t);
                cachedP1_ = p_[0] + t * (p_[1] - p_[0]);
                cachedP2_ = q_[0] + t * (q_[1] - q_[0]);
                cachedV_ = cachedP1_ - cachedP2_;
                ReduceVertices(cachedBC_.m_usedVertices);
                cachedValidClosest_ = cachedBC_.isValid();
                break;
            }
            case 3: {
                // on a triangle
                btVector3 p(btScalar(0.), btScalar(0.), btScalar(0.));
                ClosestPtPointTriangle(p, w_[0], w_[1], w_[2], cachedBC_);
                // The same weights apply to both point sets, giving the matching point on each
                // side; a vertex that is not used has weight zero.
                cachedP1_ = p_[0] * cachedBC_.m_barycentricCoords[0] + p_[1] * cachedBC_.m_barycentricCoords[1] +
                            p_[2] * cachedBC_.m_barycentricCoords[2];
                cachedP2_ = q_[0] * cachedBC_.m_barycentricCoords[0] + q_[1] * cachedBC_.m_barycentricCoords[1] +
                            q_[2] * cachedBC_.m_barycentricCoords[2];
                cachedV_ = cachedP1_ - cachedP2_;
                ReduceVertices(cachedBC_.m_usedVertices);
                cachedValidClosest_ = cachedBC_.isValid();
                break;
            }
            case 4: {
                // in or on a tetrahedron
                btVector3 p(btScalar(0.), btScalar(0.), btScalar(0.));
                // False covers two outcomes, the origin being inside and the simplex being too
                // flat; m_degenerate tells them apart.
                const bool hasSeparation = ClosestPtPointTetrahedron(p, w_[0], w_[1], w_[2], w_[3], cachedBC_);
                if (hasSeparation) {
                    cachedP1_ = p_[0] * cachedBC_.m_barycentricCoords[0] + p_[1] * cachedBC_.m_barycentricCoords[1] +
                                p_[2] * cachedBC_.m_barycentricCoords[2] + p_[3] * cachedBC_.m_barycentricCoords[3];
                    cachedP2_ = q_[0] * cachedBC_.m_barycentricCoords[0] + q_[1] * cachedBC_.m_barycentricCoords[1] +
                                q_[2] * cachedBC_.m_barycentricCoords[2] + q_[3] * cachedBC_.m_barycentricCoords[3];
                    cachedV_ = cachedP1_ - cachedP2_;
                    ReduceVertices(cachedBC_.m_usedVertices);
                } else {
                    if (cachedBC_.m_degenerate) {
                        cachedValidClosest_ = false;
                    } else {
                        // the origin is inside: penetration, at distance zero
                        cachedValidClosest_ = true;
                        // Only the vector is set: cachedP1_ and cachedP2_ keep their values from
                        // the previous update, and all four vertices stay, so Full() remains true.
                        cachedV_.setValue(btScalar(0.), btScalar(0.), btScalar(0.));
                    }
                    // Leaves before the isValid() check, which would overwrite the answer just
                    // chosen: the weights are still the zeros from reset(), and zeros count as
                    // valid.
                    break;
                }
                cachedValidClosest_ = cachedBC_.isValid();
                break;
            }
            default:
                // Reached with more than four vertices.
                cachedValidClosest_ = false;
        }
        return cachedValidClosest_;
    }

    static void ClosestPtPointTriangle(const btVector3& p, const btVector3& a, const btVector3& b, const btVector3& c,
                                       btSubSimplexClosestResult& result) {
        // The tetrahedron routine passes the same result for several faces, so flags from the
        // previous face must go first.
        result.m_usedVertices.reset();

        // in the vertex region outside a
        btVector3 ab = b - a;
        btVector3 ac = c - a;
        btVector3 ap = p - a;
        btScalar d1 = ab.dot(ap);
        btScalar d2 = ac.dot(ap);
        // The d values are dot products of ab and ac with the vector from a corner to p. Neither
        // edge leads from a towards p, so a is nearest.
        if (d1 <= btScalar(0.0) && d2 <= btScalar(0.0)) {
            result.m_closestPointOnSimplex = a;
            result.m_usedVertices.usedVertexA = true;
            result.setBarycentricCoordinates(1, 0, 0);
            return;
        }

        // outside b
        btVector3 bp = p - b;
        btScalar d3 = ab.dot(bp);
        btScalar d4 = ac.dot(bp);
        // d4 - d3 is the projection of bp on bc, so this says that p lies beyond b along both of
        // its edges.
        if (d3 >= btScalar(0.0) && d4 <= d3) {
            result.m_closestPointOnSimplex = b;
            result.m_usedVertices.usedVertexB = true;
            result.setBarycentricCoordinates(0, 1, 0);
            return;
        }

        // on edge ab
        btScalar vc = d1 * d4 - d3 * d2;
        // vc is c's weight before scaling; zero or less puts p on the far side of ab from c, and
        // the signs of d1 and d3 put it between the ends.
        if (vc <= btScalar(0.0) && d1 >= btScalar(0.0) && d3 <= btScalar(0.0)) {
            // d1 - d3 is the squared length of ab, so d1 = 4 and d3 = -12 give v = 0.25, a quarter
            // of the way to b.
            btScalar v = d1 / (d1 - d3);
            result.m_closestPointOnSimplex = a + v * ab;
            result.m_usedVertices.usedVertexA = true;
            result.m_usedVertices.usedVertexB = true;
            result.setBarycentricCoordinates(1 - v, v, 0);
            return;
        }

        // outside c
        btVector3 cp = p - c;
        btScalar d5 = ab.dot(cp);
        btScalar d6 = ac.dot(cp);
        // The test for b with the edges exchanged: p lies beyond c along both ac and bc.
        if (d6 >= btScalar(0.0) && d5 <= d6) {
            result.m_closestPointOnSimplex = c;
            result.m_usedVertices.usedVertexC = true;
            result.setBarycentricCoordinates(0, 0, 1);
            return;
        }

        // on edge ac
        btScalar vb = d5 * d2 - d1 * d6;
        if (vb <= btScalar(0.0) && d2 >= btScalar(0.0) && d6 <= btScalar(0.0)) {
            btScalar w = d2 / (d2 - d6);
            result.m_closestPointOnSimplex = a + w * ac;
            result.m_usedVertices.usedVertexA = true;
            result.m_usedVertices.usedVertexC = true;
            result.setBarycentricCoordinates(1 - w, 0, w);
            return;
        }

        // on edge bc
        btScalar va = d3 * d6 - d5 * d4;
        if (va <= btScalar(0.0) && (d4 - d3) >= btScalar(0.0) && (d5 - d6) >= btScalar(0.0)) {
            // The two differences are p's projections measured from b and from c; they add up to
            // the squared length of bc.
            btScalar w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
            result.m_closestPointOnSimplex = b + w * (c - b);
            result.m_usedVertices.usedVertexB = true;
            result.m_usedVertices.usedVertexC = true;
            result.setBarycentricCoordinates(0, 1 - w, w);
            return;
        }

        // inside the face
        btScalar denom = btScalar(1.0) / (va + vb + vc);
        btScalar v = vb * denom;
        btScalar w = vc * denom;
        result.m_closestPointOnSimplex = a + ab * v + ac * w;
        result.m_usedVertices.usedVertexA = true;
        result.m_usedVertices.usedVertexB = true;
        result.m_usedVertices.usedVertexC = true;
        result.setBarycentricCoordinates(1 - v - w, v, w);
    }

    // Whether p and d lie on opposite sides of the plane through a, b, c;
    // -1 when the four are (nearly) in one plane.
    static int PointOutsideOfPlane(const btVector3& p, const btVector3& a, const btVector3& b, const btVector3& c,
                                   const btVector3& d) {
        btVector3 normal = (b - a).cross(c - a);
        btScalar signp = (p - a).dot(normal);
        btScalar signd = (d - a).dot(normal);
        // signd is six times the tetrahedron's signed volume, so the limit is absolute and depends
        // on scale. Three perpendicular edges of 0.04 give 0.000064, below 0.0001, and count as
        // flat; edges of 0.05 give 0.000125 and pass.
        if (signd * signd < (btScalar(1e-4) * btScalar(1e-4))) return -1;
        // Comparing the two signs makes the winding of a, b, c irrelevant. A p on the plane gives
        // zero and counts as not outside.
        return signp * signd < btScalar(0.);
    }

    static bool ClosestPtPointTetrahedron(const btVector3& p, const btVector3& a, const btVector3& b,
                                          const btVector3& c, const btVector3& d, btSubSimplexClosestResult& best) {
        btSubSimplexClosestResult temp;

        // inside every half space until shown otherwise
        best.m_closestPointOnSimplex = p;
        best.m_usedVertices.reset();
        best.m_usedVertices.usedVertexA = true;
        best.m_usedVertices.usedVertexB = true;
        best.m_usedVertices.usedVertexC = true;
        best.m_usedVertices.usedVertexD = true;

        const int outsideABC = PointOutsideOfPlane(p, a, b, c, d);
        const int outsideACD = PointOutsideOfPlane(p, a, c, d, b);
        const int outsideADB = PointOutsideOfPlane(p, a, d, b, c);
        const int outsideBDC = PointOutsideOfPlane(p, b, d, c, a);

        // Must come before the tests below, where -1 would count as true. Nothing here clears
        // m_degenerate, so the caller resets best beforehand.
        if (outsideABC < 0 || outsideACD < 0 || outsideADB < 0 || outsideBDC < 0) {
            best.m_degenerate = true;
            return false;
        }
        if (!outsideABC && !outsideACD && !outsideADB && !outsideBDC) return false;

        btScalar bestSqDist = FLT_MAX;
        // p can be outside several faces at once, near an edge or corner, so each such face is
        // tried and the nearest point wins. On a tie the earlier face stays.
        if (outsideABC) {
            ClosestPtPointTriangle(p, a, b, c, temp);
            btVector3 q = temp.m_closestPointOnSimplex;
            btScalar sqDist = (q - p).dot(q - p);
            if (sqDist < bestSqDist) {
                bestSqDist = sqDist;
                best.m_closestPointOnSimplex = q;
                // Clears the four flags set at the start, or those of an earlier face; otherwise
                // ReduceVertices would keep vertices with no weight.
                best.m_usedVertices.reset();
                best.m_usedVertices.usedVertexA = temp.m_usedVertices.usedVertexA;
                best.m_usedVertices.usedVertexB = temp.m_usedVertices.usedVertexB;
                best.m_usedVertices.usedVertexC = temp.m_usedVertices.usedVertexC;
                best.setBarycentricCoordinates(temp.m_barycentricCoords[0], temp.m_barycentricCoords[1],
                                                temp.m_barycentricCoords[2], 0);
            }
        }
        if (outsideACD) {
            ClosestPtPointTriangle(p, a, c, d, temp);
            btVector3 q = temp.m_closestPointOnSimplex;
            btScalar sqDist = (q - p).dot(q - p);
            if (sqDist < bestSqDist) {
                bestSqDist = sqDist;
                best.m_closestPointOnSimplex = q;
                best.m_usedVertices.reset();
                best.m_usedVertices.usedVertexA = temp.m_usedVertices.usedVertexA;
                // The triangle routine names its corners by argument position, so for face a, c, d
                // its B is our C and its C is our D.
                best.m_usedVertices.usedVertexC = temp.m_usedVertices.usedVertexB;
                best.m_usedVertices.usedVertexD = temp.m_usedVertices.usedVertexC;
                // Weights of 0.5, 0.3 and 0.2 from the triangle become 0.5, 0, 0.3, 0.2 in the
                // order a, b, c, d.
                best.setBarycentricCoordinates(temp.m_barycentricCoords[0], 0, temp.m_barycentricCoords[1],
                                                temp.m_barycentricCoords[2]);
            }
        }
        if (outsideADB) {
            ClosestPtPointTriangle(p, a, d, b, temp);
            btVector3 q = temp.m_closestPointOnSimplex;
            btScalar sqDist = (q - p).dot(q - p);
            if (sqDist < bestSqDist) {
                bestSqDist = sqDist;
                best.m_closestPointOnSimplex = q;
                best.m_usedVertices.reset();
                best.m_usedVertices.usedVertexA = temp.m_usedVertices.usedVertexA;
                best.m_usedVertices.usedVertexB = temp.m_usedVertices.usedVertexC;
                best.m_usedVertices.usedVertexD = temp.m_usedVertices.usedVertexB;
                // The face was passed as a, d, b, so 0.5, 0.3, 0.2 becomes 0.5, 0.2, 0, 0.3.
                best.setBarycentricCoordinates(temp.m_barycentricCoords[0], temp.m_barycentricCoords[2], 0,
                                                temp.m_barycentricCoords[1]);
            }
        }
        if (outsideBDC) {
            ClosestPtPointTriangle(p, b, d, c, temp);
            btVector3 q = temp.m_closestPointOnSimplex;
            btScalar sqDist = (q - p).dot(q - p);
            if (sqDist < bestSqDist) {
                bestSqDist = sqDist;
                best.m_closestPointOnSimplex = q;
                best.m_usedVertices.reset();
                best.m_usedVertices.usedVertexB = temp.m_usedVertices.usedVertexA;
                best.m_usedVertices.usedVertexC = temp.m_usedVertices.usedVertexC;
                best.m_usedVertices.usedVertexD = temp.m_usedVertices.usedVertexB;
                // The face was passed as b, d, c, so 0.5, 0.3, 0.2 becomes 0, 0.5, 0.2, 0.3.
                best.setBarycentricCoordinates(0, temp.m_barycentricCoords[0], temp.m_barycentricCoords[2],
                                                temp.m_barycentricCoords[1]);
            }
        }
        return true;
    }

    int numVertices_ = 0;
    // w_, p_ and q_ are parallel: one slot describes one vertex in all three, so they must be
    // changed together.
    btVector3 w_[VORONOI_SIMPLEX_MAX_VERTS];
    btVector3 p_[VORONOI_SIMPLEX_MAX_VERTS];
    btVector3 q_[VORONOI_SIMPLEX_MAX_VERTS];
    btVector3 cachedP1_;
    btVector3 cachedP2_;
    btVector3 cachedV_;
    // The vertex added last, kept even after ReduceVertices has dropped it, so that InSimplex
    // still recognizes it.
    btVector3 lastW_;
    bool cachedValidClosest_ = false;
    // Its weights and flags refer to the slots as they were before the last reduction.
    btSubSimplexClosestResult cachedBC_;
    bool needsUpdate_ = true;
};

}  // namespace engine
