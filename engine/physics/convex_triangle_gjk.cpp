#include "engine/physics/convex_triangle_gjk.h"

#include "engine/physics/voronoi_simplex.h"

#include <cstring>

// Bullet's, settable by its users: below it a degenerate search is
// checked for penetration.
extern btScalar gGjkEpaPenetrationTolerance;

namespace engine {

namespace {

// Bullet's relative error bound for single precision.
constexpr btScalar kRelError2 = btScalar(1.0e-6);
// Bullet's bound on the search's steps, against invalid input.
constexpr int kMaxIterations = 1000;
// Beyond these the shortcut of FarApart is not taken.
constexpr btScalar kHugeSquared = 1e30f;
constexpr btScalar kFarthest = 1000.0f;

// ------------------------------------------------------------ support mappings
// As btConvexShape::localGetSupportVertexWithoutMarginNonVirtual, in the
// shape's own space.

struct CapsuleSupport {
    const CapsuleCore& core;
    btVector3 operator()(const btVector3& localDir) const {
        btVector3 vec0(localDir.getX(), localDir.getY(), localDir.getZ());
        btVector3 supVec(0, 0, 0);
        btScalar maxDot(btScalar(-BT_LARGE_FLOAT));
        btVector3 vec = vec0;
        btScalar lenSqr = vec.length2();
        if (lenSqr < SIMD_EPSILON * SIMD_EPSILON) {
            vec.setValue(1, 0, 0);
        } else {
            btScalar rlen = btScalar(1.) / btSqrt(lenSqr);
            vec *= rlen;
        }
        btVector3 vtx;
        btScalar newDot;
        {
            btVector3 pos(0, 0, 0);
            pos[core.upAxis] = core.halfHeight;
            vtx = pos;
            newDot = vec.dot(vtx);
            if (newDot > maxDot) {
                maxDot = newDot;
                supVec = vtx;
            }
        }
        {
            btVector3 pos(0, 0, 0);
            pos[core.upAxis] = -core.halfHeight;
            vtx = pos;
            newDot = vec.dot(vtx);
            if (newDot > maxDot) {
                maxDot = newDot;
                supVec = vtx;
            }
        }
        return btVector3(supVec.getX(), supVec.getY(), supVec.getZ());
    }
};

struct BoxSupport {
    const BoxCore& core;
    btVector3 operator()(const btVector3& localDir) const {
        const btVector3& halfExtents = core.halfExtents;
        return btVector3(btFsels(localDir.x(), halfExtents.x(), -halfExtents.x()),
                         btFsels(localDir.y(), halfExtents.y(), -halfExtents.y()),
                         btFsels(localDir.z(), halfExtents.z(), -halfExtents.z()));
    }
};

// ------------------------------------------------------------ the two sides
// Each side answers the search's question, its farthest point towards a
// world direction, as Bullet does: the direction into the shape's space,
// the support mapping there, the point back out through the pose. Where
// the answer can only be one of a few points, those points are put
// through the pose once per search rather than once per question: the
// same operations on the same inputs, so the same bits.

// Bullet normalises the direction before it compares the caps, and the
// two dot products are then ±(component along the axis × half height),
// exact up to the sign of a zero, which no comparison sees: the farther
// cap follows the sign of that component. That holds whenever neither the
// normalising nor the product can underflow or overflow: a direction
// neither tiny, huge nor within 2^-50 of square to the axis, and a half
// height in a sane range. Anything else goes through Bullet's steps.
class CapsuleSide {
public:
    CapsuleSide(const CapsuleCore& core, const btTransform& pose) : core_(core), pose_(pose) {
        for (int i = 0; i < 2; ++i) {
            btVector3 pos(0, 0, 0);
            pos[core.upAxis] = i == 0 ? core.halfHeight : -core.halfHeight;
            caps_[i] = pose(pos);
        }
        bySign_ = core.halfHeight >= kShortest && core.halfHeight <= kLongest;
    }

    [[gnu::always_inline]] btVector3 operator()(const btVector3& dir) const {
        const btVector3 local = dir * pose_.getBasis();
        if (bySign_) {
            const btScalar lenSqr = local.length2();
            const btScalar along = local[core_.upAxis];
            if (lenSqr >= SIMD_EPSILON * SIMD_EPSILON && lenSqr <= kHuge && along * along >= lenSqr * kSteep)
                return caps_[along < 0 ? 1 : 0];
        }
        return pose_(CapsuleSupport{core_}(local));
    }

    // Every point the side can answer: a cap, or the centre when the
    // direction is not a number.
    static constexpr int kCandidates = 3;
    btVector3 Candidate(int i) const { return i < 2 ? caps_[i] : pose_(btVector3(0, 0, 0)); }

private:
    static constexpr btScalar kShortest = 0x1p-25f;
    static constexpr btScalar kLongest = 1e6f;
    static constexpr btScalar kHuge = 1e18f;
    static constexpr btScalar kSteep = 0x1p-100f;  // (2^-50)^2

    const CapsuleCore& core_;
    const btTransform& pose_;
    btVector3 caps_[2];  // the caps' centres through the pose: +half height, then -
    bool bySign_ = false;
};

// A box's answer is one of its eight corners, picked by the signs of the
// direction in its space; each corner goes through the pose when first
// picked.
class BoxSide {
public:
    BoxSide(const BoxCore& core, const btTransform& pose) : core_(core), pose_(pose) {}

    static constexpr int kCandidates = 0;  // not worth listing: boxes are rare
    btVector3 Candidate(int) const { return btVector3(0, 0, 0); }

    btVector3 operator()(const btVector3& dir) {
        const btVector3 local = dir * pose_.getBasis();
        const int corner = (local.x() >= 0 ? 0 : 1) | (local.y() >= 0 ? 0 : 2) | (local.z() >= 0 ? 0 : 4);
        if (!(known_ & (1u << corner))) {
            corners_[corner] = pose_(BoxSupport{core_}(local));
            known_ |= 1u << corner;
        }
        return corners_[corner];
    }

private:
    const BoxCore& core_;
    const btTransform& pose_;
    btVector3 corners_[8];
    unsigned known_ = 0;
};

// The triangle's answer is one of its vertices; all three go through the
// pose up front.
class TriangleSide {
public:
    TriangleSide(const btVector3* vertices, const btTransform& pose) : vertices_(vertices), pose_(pose) {
        for (int i = 0; i < 3; ++i)
            world_[i] = pose(btVector3(vertices[i].getX(), vertices[i].getY(), vertices[i].getZ()));
    }

    btVector3 operator()(const btVector3& dir) const {
        const btVector3 local = dir * pose_.getBasis();
        btVector3 d(local.getX(), local.getY(), local.getZ());
        btVector3 dots = d.dot3(vertices_[0], vertices_[1], vertices_[2]);
        return world_[dots.maxAxis()];
    }

    btVector3 Candidate(int i) const { return world_[i]; }

private:
    const btVector3* vertices_;
    const btTransform& pose_;
    btVector3 world_[3];
};

// ------------------------------------------------------------ intersection pre-pass
// Bullet's copy of libccd's GJK intersection test, step for step.

// Bullet keeps the two shapes' points too, and never reads them.
struct SupportVector {
    btVector3 v;  // in the Minkowski difference
};

struct Simplex {
    SupportVector ps[4];
    int last = -1;

    int Size() const { return last + 1; }
    const SupportVector* Point(int i) const { return &ps[i]; }
    const SupportVector* Last() const { return &ps[last]; }
    void Add(const SupportVector* v) { ps[++last] = *v; }
    void Set(int i, const SupportVector* v) { ps[i] = *v; }
    void SetSize(int size) { last = size - 1; }
};

inline void Vec3Copy(btVector3* v, const btVector3* w) { *v = *w; }

inline void Vec3Add(btVector3* v, const btVector3* w) {
    v->m_floats[0] += w->m_floats[0];
    v->m_floats[1] += w->m_floats[1];
    v->m_floats[2] += w->m_floats[2];
}

inline void Vec3Sub2(btVector3* d, const btVector3* v, const btVector3* w) { *d = (*v) - (*w); }

inline btScalar Vec3Dot(const btVector3* a, const btVector3* b) { return a->dot(*b); }

inline btScalar Vec3Dist2(const btVector3* a, const btVector3* b) {
    btVector3 ab;
    Vec3Sub2(&ab, a, b);
    return Vec3Dot(&ab, &ab);
}

inline void Vec3Scale(btVector3* d, btScalar k) {
    d->m_floats[0] *= k;
    d->m_floats[1] *= k;
    d->m_floats[2] *= k;
}

inline void Vec3Cross(btVector3* d, const btVector3* a, const btVector3* b) {
    d->m_floats[0] = (a->m_floats[1] * b->m_floats[2]) - (a->m_floats[2] * b->m_floats[1]);
    d->m_floats[1] = (a->m_floats[2] * b->m_floats[0]) - (a->m_floats[0] * b->m_floats[2]);
    d->m_floats[2] = (a->m_floats[0] * b->m_floats[1]) - (a->m_floats[1] * b->m_floats[0]);
}

inline void TripleCross(const btVector3* a, const btVector3* b, const btVector3* c, btVector3* d) {
    btVector3 e;
    Vec3Cross(&e, a, b);
    Vec3Cross(d, &e, c);
}

inline int Eq(btScalar _a, btScalar _b) {
    btScalar ab = btFabs(_a - _b);
    if (btFabs(ab) < SIMD_EPSILON) return 1;
    btScalar a = btFabs(_a);
    btScalar b = btFabs(_b);
    if (b > a) return ab < SIMD_EPSILON * b;
    return ab < SIMD_EPSILON * a;
}

inline int Vec3Eq(const btVector3* a, const btVector3* b) {
    return Eq(a->x(), b->x()) && Eq(a->y(), b->y()) && Eq(a->z(), b->z());
}

inline int Sign(btScalar val) {
    if (btFuzzyZero(val)) return 0;
    if (val < btScalar(0)) return -1;
    return 1;
}

inline btScalar PointSegmentDist2(const btVector3* P, const btVector3* x0, const btVector3* b, btVector3* witness) {
    btScalar dist, t;
    btVector3 d, a;
    Vec3Sub2(&d, b, x0);
    Vec3Sub2(&a, x0, P);
    t = -btScalar(1.) * Vec3Dot(&a, &d);
    t /= Vec3Dot(&d, &d);
    if (t < btScalar(0) || btFuzzyZero(t)) {
        dist = Vec3Dist2(x0, P);
        if (witness) Vec3Copy(witness, x0);
    } else if (t > btScalar(1) || Eq(t, btScalar(1))) {
        dist = Vec3Dist2(b, P);
        if (witness) Vec3Copy(witness, b);
    } else {
        if (witness) {
            Vec3Copy(witness, &d);
            Vec3Scale(witness, t);
            Vec3Add(witness, x0);
            dist = Vec3Dist2(witness, P);
        } else {
            Vec3Scale(&d, t);
            Vec3Add(&d, &a);
            dist = Vec3Dot(&d, &d);
        }
    }
    return dist;
}

// In double precision where Bullet's is, with its conversions to single.
btScalar PointTriDist2(const btVector3* P, const btVector3* x0, const btVector3* B, const btVector3* C) {
    btVector3 d1, d2, a;
    double u, v, w, p, q, r;
    double s, t, dist, dist2;
    btVector3 witness2;

    Vec3Sub2(&d1, B, x0);
    Vec3Sub2(&d2, C, x0);
    Vec3Sub2(&a, x0, P);

    u = Vec3Dot(&a, &a);
    v = Vec3Dot(&d1, &d1);
    w = Vec3Dot(&d2, &d2);
    p = Vec3Dot(&a, &d1);
    q = Vec3Dot(&a, &d2);
    r = Vec3Dot(&d1, &d2);

    s = (q * r - w * p) / (w * v - r * r);
    t = (-s * r - q) / w;

    if ((btFuzzyZero(static_cast<btScalar>(s)) || s > btScalar(0)) &&
        (Eq(static_cast<btScalar>(s), btScalar(1)) || s < btScalar(1)) &&
        (btFuzzyZero(static_cast<btScalar>(t)) || t > btScalar(0)) &&
        (Eq(static_cast<btScalar>(t), btScalar(1)) || t < btScalar(1)) &&
        (Eq(static_cast<btScalar>(t + s), btScalar(1)) || t + s < btScalar(1))) {
        dist = s * s * v;
        dist += t * t * w;
        dist += btScalar(2.) * s * t * r;
        dist += btScalar(2.) * s * p;
        dist += btScalar(2.) * t * q;
        dist += u;
    } else {
        dist = PointSegmentDist2(P, x0, B, nullptr);
        dist2 = PointSegmentDist2(P, x0, C, &witness2);
        if (dist2 < dist) dist = dist2;
        dist2 = PointSegmentDist2(P, B, C, &witness2);
        if (dist2 < dist) dist = dist2;
    }
    return static_cast<btScalar>(dist);
}

const btVector3 kOrigin(0, 0, 0);

int DoSimplex2(Simplex* simplex, btVector3* dir) {
    const SupportVector* A = simplex->Last();
    const SupportVector* B = simplex->Point(0);
    btVector3 AB, AO, tmp;
    Vec3Sub2(&AB, &B->v, &A->v);
    Vec3Copy(&AO, &A->v);
    Vec3Scale(&AO, -btScalar(1));
    btScalar dot = Vec3Dot(&AB, &AO);

    // the origin on the segment
    Vec3Cross(&tmp, &AB, &AO);
    if (btFuzzyZero(Vec3Dot(&tmp, &tmp)) && dot > btScalar(0)) return 1;

    if (btFuzzyZero(dot) || dot < btScalar(0)) {
        // beyond A
        simplex->Set(0, A);
        simplex->SetSize(1);
        Vec3Copy(dir, &AO);
    } else {
        TripleCross(&AB, &AO, &AB, dir);
    }
    return 0;
}

int DoSimplex3(Simplex* simplex, btVector3* dir, bool apart) {
    const SupportVector* A = simplex->Last();
    const SupportVector* B = simplex->Point(1);
    const SupportVector* C = simplex->Point(0);
    btVector3 AO, AB, AC, ABC, tmp;
    btScalar dot;

    // touching
    if (!apart) {
        btScalar dist = PointTriDist2(&kOrigin, &A->v, &B->v, &C->v);
        if (btFuzzyZero(dist)) return 1;
    }

    // no area: the simplex cannot grow
    if (Vec3Eq(&A->v, &B->v) || Vec3Eq(&A->v, &C->v)) return -1;

    Vec3Copy(&AO, &A->v);
    Vec3Scale(&AO, -btScalar(1));
    Vec3Sub2(&AB, &B->v, &A->v);
    Vec3Sub2(&AC, &C->v, &A->v);
    Vec3Cross(&ABC, &AB, &AC);

    Vec3Cross(&tmp, &ABC, &AC);
    dot = Vec3Dot(&tmp, &AO);
    if (btFuzzyZero(dot) || dot > btScalar(0)) {
        dot = Vec3Dot(&AC, &AO);
        if (btFuzzyZero(dot) || dot > btScalar(0)) {
            simplex->Set(1, A);
            simplex->SetSize(2);
            TripleCross(&AC, &AO, &AC, dir);
        } else {
            dot = Vec3Dot(&AB, &AO);
            if (btFuzzyZero(dot) || dot > btScalar(0)) {
                simplex->Set(0, B);
                simplex->Set(1, A);
                simplex->SetSize(2);
                TripleCross(&AB, &AO, &AB, dir);
            } else {
                simplex->Set(0, A);
                simplex->SetSize(1);
                Vec3Copy(dir, &AO);
            }
        }
    } else {
        Vec3Cross(&tmp, &AB, &ABC);
        dot = Vec3Dot(&tmp, &AO);
        if (btFuzzyZero(dot) || dot > btScalar(0)) {
            dot = Vec3Dot(&AB, &AO);
            if (btFuzzyZero(dot) || dot > btScalar(0)) {
                simplex->Set(0, B);
                simplex->Set(1, A);
                simplex->SetSize(2);
                TripleCross(&AB, &AO, &AB, dir);
            } else {
                simplex->Set(0, A);
                simplex->SetSize(1);
                Vec3Copy(dir, &AO);
            }
        } else {
            dot = Vec3Dot(&ABC, &AO);
            if (btFuzzyZero(dot) || dot > btScalar(0)) {
                Vec3Copy(dir, &ABC);
            } else {
                SupportVector c = *C;
                simplex->Set(0, B);
                simplex->Set(1, &c);
                Vec3Copy(dir, &ABC);
                Vec3Scale(dir, -btScalar(1));
            }
        }
    }
    return 0;
}

int DoSimplex4(Simplex* simplex, btVector3* dir, bool apart) {
    const SupportVector* A = simplex->Last();
    const SupportVector* B = simplex->Point(2);
    const SupportVector* C = simplex->Point(1);
    const SupportVector* D = simplex->Point(0);
    btVector3 AO, AB, AC, AD, ABC, ACD, ADB;

    // no volume: the simplex cannot grow
    btScalar dist = PointTriDist2(&A->v, &B->v, &C->v, &D->v);
    if (btFuzzyZero(dist)) return -1;

    // the origin on a face
    if (!apart) {
        dist = PointTriDist2(&kOrigin, &A->v, &B->v, &C->v);
        if (btFuzzyZero(dist)) return 1;
        dist = PointTriDist2(&kOrigin, &A->v, &C->v, &D->v);
        if (btFuzzyZero(dist)) return 1;
        dist = PointTriDist2(&kOrigin, &A->v, &B->v, &D->v);
        if (btFuzzyZero(dist)) return 1;
        dist = PointTriDist2(&kOrigin, &B->v, &C->v, &D->v);
        if (btFuzzyZero(dist)) return 1;
    }

    Vec3Copy(&AO, &A->v);
    Vec3Scale(&AO, -btScalar(1));
    Vec3Sub2(&AB, &B->v, &A->v);
    Vec3Sub2(&AC, &C->v, &A->v);
    Vec3Sub2(&AD, &D->v, &A->v);
    Vec3Cross(&ABC, &AB, &AC);
    Vec3Cross(&ACD, &AC, &AD);
    Vec3Cross(&ADB, &AD, &AB);

    const int B_on_ACD = Sign(Vec3Dot(&ACD, &AB));
    const int C_on_ADB = Sign(Vec3Dot(&ADB, &AC));
    const int D_on_ABC = Sign(Vec3Dot(&ABC, &AD));

    const int AB_O = Sign(Vec3Dot(&ACD, &AO)) == B_on_ACD;
    const int AC_O = Sign(Vec3Dot(&ADB, &AO)) == C_on_ADB;
    const int AD_O = Sign(Vec3Dot(&ABC, &AO)) == D_on_ABC;

    if (AB_O && AC_O && AD_O) return 1;  // inside
    if (!AB_O) {
        // B is farthest
        simplex->Set(2, A);
        simplex->SetSize(3);
    } else if (!AC_O) {
        // C is farthest
        simplex->Set(1, D);
        simplex->Set(0, B);
        simplex->Set(2, A);
        simplex->SetSize(3);
    } else {
        simplex->Set(0, C);
        simplex->Set(1, B);
        simplex->Set(2, A);
        simplex->SetSize(3);
    }
    return DoSimplex3(simplex, dir, apart);
}

int DoSimplex(Simplex* simplex, btVector3* dir, bool apart) {
    if (simplex->Size() == 2) return DoSimplex2(simplex, dir);
    if (simplex->Size() == 3) return DoSimplex3(simplex, dir, apart);
    return DoSimplex4(simplex, dir, apart);
}

// Bullet's intersection pre-pass: 0 when it finds the cores touching or
// overlapping. With `apart`, the origin is known to lie well away from
// every triangle of candidate points (see FarApart), so the touching tests
// that measure its distance to one are known to fail and are not run.
template <class SideA>
int IntersectionPrePass(SideA& supportA, const TriangleSide& supportB, bool apart) {
    auto support = [&](const btVector3& dir, btVector3& aMinb) {
        btVector3 supAworld = supportA(dir);
        btVector3 supBworld = supportB(-dir);
        aMinb = supAworld - supBworld;
    };
    int status = -2;
    Simplex simplex;
    btVector3 dir(1, 0, 0);
    btVector3 lastSupV;
    support(dir, lastSupV);

    SupportVector last;
    last.v = lastSupV;
    simplex.Add(&last);

    dir = -lastSupV;

    for (int iterations = 0; iterations < kMaxIterations; iterations++) {
        support(dir, lastSupV);

        // the farthest point towards dir short of the origin: apart
        btScalar delta = lastSupV.dot(dir);
        if (delta < 0) {
            status = -1;
            break;
        }

        last.v = lastSupV;
        simplex.Add(&last);

        const int result = DoSimplex(&simplex, &dir, apart);
        if (result == 1) {
            status = 0;  // intersecting
            break;
        }
        if (result == -1) {
            status = -1;
            break;
        }
        // Bullet goes on here without leaving the loop.
        if (btFuzzyZero(Vec3Dot(&dir, &dir))) status = -1;
        if (dir.length2() < SIMD_EPSILON) {
            status = -1;
            break;
        }
        if (dir.fuzzyZero()) {
            status = -1;
            break;
        }
    }
    return status;
}

// Whether the origin is so far on the positive side of a plane through it
// with the normal `axis` (any length), from every point the pre-pass can
// form (a difference of the two sides' candidate points), that Bullet's
// measure of its squared distance to any triangle of them stays above the
// touching tolerance (1.2e-7), round-off included. That measure works in
// dot products of the points, so its error grows with their size R: it is
// below 7e-6 R^2; a margin of 0.004 R + 0.002 keeps it well clear.
template <class SideA>
bool FarApart(const SideA& supportA, const TriangleSide& supportB, const btVector3& axis) {
    const btScalar length2 = axis.length2();
    if (!(length2 > btScalar(0)) || !(length2 <= kHugeSquared)) return false;
    const btVector3 normal = axis / btSqrt(length2);
    btScalar lowest = BT_LARGE_FLOAT, reach2 = 0;
    for (int i = 0; i < SideA::kCandidates; ++i)
        for (int j = 0; j < 3; ++j) {
            const btVector3 x = supportA.Candidate(i) - supportB.Candidate(j);
            lowest = btMin(lowest, normal.dot(x));
            reach2 = btMax(reach2, x.length2());
        }
    if (!(reach2 <= kFarthest * kFarthest)) return false;
    return lowest >= btScalar(0.004) * btMax(btSqrt(reach2), btScalar(1)) + btScalar(0.002);
}

// ------------------------------------------------------------ the search

template <class SideA, class Core>
bool Search(const Core& core, const ConvexTriangleQuery& query, PenetrationDepth& penetration,
            ConvexTriangleContact& contact) {
    const btTransform& transformA = *query.convexPose;
    const btTransform& transformB = *query.trianglePose;

    btScalar distance = btScalar(0.);
    btVector3 normalInB(btScalar(0.), btScalar(0.), btScalar(0.));
    // set before any use; zero only to keep the compiler sure of it
    btVector3 pointOnA(0, 0, 0), pointOnB(0, 0, 0);
    btTransform localTransA = transformA;
    btTransform localTransB = transformB;
    btVector3 positionOffset = (localTransA.getOrigin() + localTransB.getOrigin()) * btScalar(0.5);
    localTransA.getOrigin() -= positionOffset;
    localTransB.getOrigin() -= positionOffset;

    SideA supportA(core, localTransA);
    const TriangleSide supportB(query.triangle, localTransB);

    const btScalar marginA = query.convexMargin;
    const btScalar marginB = query.triangleMargin;

    int curIter = 0;
    btVector3 cachedSeparatingAxis(btScalar(0.), btScalar(1.), btScalar(0.));
    cachedSeparatingAxis.setValue(0, 1, 0);

    bool isValid = false;
    bool checkSimplex = false;
    const bool checkPenetration = true;
    int degenerateSimplex = 0;
    int status = -2;
    btVector3 orgNormalInB(0, 0, 0);
    btScalar margin = marginA + marginB;

    // Bullet runs its intersection pre-pass first; nothing of it but its
    // outcome reaches the search below, so it runs after it here, where
    // the search's axis can show the two far apart.
    {
        btScalar squaredDistance = BT_LARGE_FLOAT;
        btScalar delta = btScalar(0.);

        VoronoiSimplex simplexSolver;
        simplexSolver.Reset();
        for (;;) {
            btVector3 pWorld = supportA(-cachedSeparatingAxis);
            btVector3 qWorld = supportB(cachedSeparatingAxis);

            btVector3 w = pWorld - qWorld;
            delta = cachedSeparatingAxis.dot(w);

            // apart by more than the reach
            if ((delta > btScalar(0.0)) && (delta * delta > squaredDistance * query.maximumDistanceSquared)) {
                degenerateSimplex = 10;
                checkSimplex = true;
                break;
            }
            // the new point is already in the simplex
            if (simplexSolver.InSimplex(w)) {
                degenerateSimplex = 1;
                checkSimplex = true;
                break;
            }
            // no closer
            btScalar f0 = squaredDistance - delta;
            btScalar f1 = squaredDistance * kRelError2;
            if (f0 <= f1) {
                degenerateSimplex = f0 <= btScalar(0.) ? 2 : 11;
                checkSimplex = true;
                break;
            }

            simplexSolver.AddVertex(w, pWorld, qWorld);
            btVector3 newCachedSeparatingAxis;
            if (!simplexSolver.Closest(newCachedSeparatingAxis)) {
                degenerateSimplex = 3;
                checkSimplex = true;
                break;
            }
            if (newCachedSeparatingAxis.length2() < kRelError2) {
                cachedSeparatingAxis = newCachedSeparatingAxis;
                degenerateSimplex = 6;
                checkSimplex = true;
                break;
            }

            btScalar previousSquaredDistance = squaredDistance;
            squaredDistance = newCachedSeparatingAxis.length2();
            if (previousSquaredDistance - squaredDistance <= SIMD_EPSILON * previousSquaredDistance) {
                checkSimplex = true;
                degenerateSimplex = 12;
                break;
            }

            cachedSeparatingAxis = newCachedSeparatingAxis;
            if (curIter++ > kMaxIterations) break;
            if (simplexSolver.Full()) {
                degenerateSimplex = 13;
                break;
            }
        }

        if (checkSimplex) {
            simplexSolver.ComputePoints(pointOnA, pointOnB);
            normalInB = cachedSeparatingAxis;
            btScalar lenSqr = cachedSeparatingAxis.length2();
            if (lenSqr < kRelError2) degenerateSimplex = 5;
            if (lenSqr > SIMD_EPSILON * SIMD_EPSILON) {
                btScalar rlen = btScalar(1.) / btSqrt(lenSqr);
                normalInB *= rlen;
                btScalar s = btSqrt(squaredDistance);
                pointOnA -= cachedSeparatingAxis * (marginA / s);
                pointOnB += cachedSeparatingAxis * (marginB / s);
                distance = ((btScalar(1.) / rlen) - margin);
                isValid = true;
                orgNormalInB = normalInB;
            }
        }

        if constexpr (SideA::kCandidates > 0)
            status = IntersectionPrePass(supportA, supportB, FarApart(supportA, supportB, cachedSeparatingAxis));
        else
            status = IntersectionPrePass(supportA, supportB, false);

        const bool catchDegeneratePenetrationCase =
            degenerateSimplex && ((distance + margin) < gGjkEpaPenetrationTolerance);

        if ((checkPenetration && (!isValid || catchDegeneratePenetrationCase)) || (status == 0)) {
            btVector3 tmpPointOnA, tmpPointOnB;
            cachedSeparatingAxis.setZero();
            const bool isValid2 =
                penetration.Solve(localTransA, localTransB, cachedSeparatingAxis, tmpPointOnA, tmpPointOnB);
            if (cachedSeparatingAxis.length2() != btScalar(0)) {
                if (isValid2) {
                    btVector3 tmpNormalInB = tmpPointOnB - tmpPointOnA;
                    btScalar lenSqr = tmpNormalInB.length2();
                    if (lenSqr <= (SIMD_EPSILON * SIMD_EPSILON)) {
                        tmpNormalInB = cachedSeparatingAxis;
                        lenSqr = cachedSeparatingAxis.length2();
                    }
                    if (lenSqr > (SIMD_EPSILON * SIMD_EPSILON)) {
                        tmpNormalInB /= btSqrt(lenSqr);
                        btScalar distance2 = -(tmpPointOnA - tmpPointOnB).length();
                        // only a deeper penetration replaces a valid one
                        if (!isValid || (distance2 < distance)) {
                            distance = distance2;
                            pointOnA = tmpPointOnA;
                            pointOnB = tmpPointOnB;
                            normalInB = tmpNormalInB;
                            isValid = true;
                        }
                    }
                } else if (cachedSeparatingAxis.length2() > btScalar(0.)) {
                    // the solver found them apart after all
                    btScalar distance2 = (tmpPointOnA - tmpPointOnB).length() - margin;
                    if (!isValid || (distance2 < distance)) {
                        distance = distance2;
                        pointOnA = tmpPointOnA;
                        pointOnB = tmpPointOnB;
                        pointOnA -= cachedSeparatingAxis * marginA;
                        pointOnB += cachedSeparatingAxis * marginB;
                        normalInB = cachedSeparatingAxis;
                        normalInB.normalize();
                        isValid = true;
                    }
                }
            }
        }
    }

    if (!(isValid && ((distance < 0) || (distance * distance < query.maximumDistanceSquared)))) return false;

    // Bullet's guard against a penetration normal pointing the wrong way.
    btScalar d1 = 0;
    {
        btVector3 pWorld = supportA(normalInB);
        btVector3 qWorld = supportB(-normalInB);
        btVector3 w = pWorld - qWorld;
        d1 = (-normalInB).dot(w) - margin;
    }
    btScalar d0 = 0.f;
    {
        // (Bullet turns these through the unshifted poses: the same bases)
        btVector3 pWorld = supportA(-normalInB);
        btVector3 qWorld = supportB(normalInB);
        btVector3 w = pWorld - qWorld;
        d0 = normalInB.dot(w) - margin;
    }
    // Unless the penetration solver changed the normal, this is d0 over
    // again, to the bit.
    btScalar d2 = d0;
    if (std::memcmp(orgNormalInB.m_floats, normalInB.m_floats, 3 * sizeof(btScalar)) != 0) {
        btVector3 pWorld = supportA(-orgNormalInB);
        btVector3 qWorld = supportB(orgNormalInB);
        btVector3 w = pWorld - qWorld;
        d2 = orgNormalInB.dot(w) - margin;
    }
    if (d1 > d0) normalInB *= -1;
    if (orgNormalInB.length2() != btScalar(0)) {
        if (d2 > d0 && d2 > d1 && d2 > distance) {
            normalInB = orgNormalInB;
            distance = d2;
        }
    }

    contact.normalOnTriangle = normalInB;
    contact.pointOnTriangle = pointOnB + positionOffset;
    contact.distance = distance;
    return true;
}

}  // namespace

bool ClosestPoints(const CapsuleCore& convex, const ConvexTriangleQuery& query, PenetrationDepth& penetration,
                   ConvexTriangleContact& contact) {
    return Search<CapsuleSide>(convex, query, penetration, contact);
}

bool ClosestPoints(const BoxCore& convex, const ConvexTriangleQuery& query, PenetrationDepth& penetration,
                   ConvexTriangleContact& contact) {
    return Search<BoxSide>(convex, query, penetration, contact);
}

}  // namespace engine
