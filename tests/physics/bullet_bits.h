#pragma once
// Bit-for-bit comparisons of what Bullet computes, for tests that hold our
// copies of its routines to its own results.
#include <gtest/gtest.h>

#include <btBulletCollisionCommon.h>

#include <cstring>
#include <vector>

namespace bullet_bits {

inline bool SameBits(const btVector3& a, const btVector3& b) {
    return std::memcmp(a.m_floats, b.m_floats, 3 * sizeof(float)) == 0;
}

inline bool SameBits(const btTransform& a, const btTransform& b) {
    for (int r = 0; r < 3; ++r)
        if (!SameBits(a.getBasis()[r], b.getBasis()[r])) return false;
    return SameBits(a.getOrigin(), b.getOrigin());
}

// Whether two points are the same to the bit in everything the solver and
// the contact hooks read.
inline ::testing::AssertionResult SamePoint(const btManifoldPoint& a, const btManifoldPoint& b) {
    if (SameBits(a.m_positionWorldOnA, b.m_positionWorldOnA) && SameBits(a.m_positionWorldOnB, b.m_positionWorldOnB) &&
        SameBits(a.m_normalWorldOnB, b.m_normalWorldOnB) && SameBits(a.m_localPointA, b.m_localPointA) &&
        SameBits(a.m_localPointB, b.m_localPointB) && a.m_distance1 == b.m_distance1 && a.m_partId0 == b.m_partId0 &&
        a.m_partId1 == b.m_partId1 && a.m_index0 == b.m_index0 && a.m_index1 == b.m_index1 &&
        a.m_lifeTime == b.m_lifeTime && a.m_appliedImpulse == b.m_appliedImpulse)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "distance " << a.m_distance1 << " vs " << b.m_distance1 << ", triangle "
                                         << a.m_index1 << " vs " << b.m_index1;
}

// Every manifold point of the dispatcher, in Bullet's order.
inline std::vector<btManifoldPoint> ManifoldPoints(btDispatcher& dispatcher) {
    std::vector<btManifoldPoint> points;
    for (int i = 0; i < dispatcher.getNumManifolds(); ++i) {
        const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        for (int k = 0; k < m->getNumContacts(); ++k) points.push_back(m->getContactPoint(k));
    }
    return points;
}

}  // namespace bullet_bits
