#pragma once
// Conversions between engine math and Bullet's. Both use the same
// component order and quaternion product, so the mapping is one to one.
#include <btBulletDynamicsCommon.h>

#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"

namespace engine {

inline btVector3 ToBullet(Vector3 v) { return {v.x, v.y, v.z}; }
inline btQuaternion ToBullet(Quaternion q) { return {q.x, q.y, q.z, q.w}; }
inline btTransform ToBullet(Vector3 position, Quaternion rotation) {
    return btTransform(ToBullet(rotation), ToBullet(position));
}
inline Vector3 FromBullet(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline Quaternion FromBullet(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }

}  // namespace engine

namespace engine::bullet_tags {
// What a Bullet collision object's user pointer holds.
constexpr int kCollider = 1;  // a Collider (static, or carried by a body)
constexpr int kBody = 2;      // a Rigidbody (its compound children are colliders)
}  // namespace engine::bullet_tags
