// Box, sphere and capsule shapes.
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>

#include "engine/core/component_registry.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/physics/bullet_math.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/capsule_collider.h"
#include "engine/physics/sphere_collider.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(BoxCollider);
ENGINE_REGISTER_COMPONENT(SphereCollider);
ENGINE_REGISTER_COMPONENT(CapsuleCollider);

namespace {

// Used as a lower bound on half extents and radii, after scaling, so a size or radius of 0 is
// accepted and ends up as 0.0001.
constexpr float kSmallest = 1e-4f;  // a flat or point shape still needs some extent

// Zero passes; NaN, infinities and negative numbers do not.
bool FiniteNonNegative(float v) { return std::isfinite(v) && v >= 0.0f; }

// Only logs. The caller must return a null shape itself, which is what leaves the collider out.
// The collider needs its game object here, since the message names it.
void Reject(const Collider& c, const std::string& what) {
    Log::Error(std::string(c.typeName()) + " on \"" + std::string(c.gameObject()->name()) + "\": " + what +
                   "; the collider is left out of the physics world",
               &c);
}

}  // namespace

// The setters store their value unchecked and then rebuild; sizes, radii, heights and directions
// are judged in BuildShape, so a bad value stays in the field until it is set again.
void BoxCollider::SetCenter(Vector3 center) {
    center_ = center;
    Rebuild();
}
void BoxCollider::SetSize(Vector3 size) {
    size_ = size;
    Rebuild();
}

std::shared_ptr<btCollisionShape> BoxCollider::BuildShape(Vector3 scale) {
    if (!FiniteNonNegative(size_.x) || !FiniteNonNegative(size_.y) || !FiniteNonNegative(size_.z)) {
        Reject(*this, "size must be finite and not negative");
        return nullptr;
    }
    // btBoxShape takes half extents: size 2 at scale 3 gives 3 on that axis. Each axis is clamped
    // by itself, so a flat box keeps its other two sizes.
    const btVector3 half(std::max(kSmallest, size_.x * scale.x * 0.5f), std::max(kSmallest, size_.y * scale.y * 0.5f),
                         std::max(kSmallest, size_.z * scale.z * 0.5f));
    // Bullet keeps the margin inside the extents and thins it for thin boxes.
    return std::make_unique<btBoxShape>(half);
}

void SphereCollider::SetCenter(Vector3 center) {
    center_ = center;
    Rebuild();
}
void SphereCollider::SetRadius(float radius) {
    radius_ = radius;
    Rebuild();
}

std::shared_ptr<btCollisionShape> SphereCollider::BuildShape(Vector3 scale) {
    if (!FiniteNonNegative(radius_)) {
        Reject(*this, "radius must be finite and not negative");
        return nullptr;
    }
    // A sphere cannot be stretched, so the largest axis scale counts: radius 0.5 at scale (1, 2,
    // 3) becomes 1.5.
    const float s = std::max({scale.x, scale.y, scale.z});
    return std::make_unique<btSphereShape>(std::max(kSmallest, radius_ * s));
}

void CapsuleCollider::SetCenter(Vector3 center) {
    center_ = center;
    Rebuild();
}
void CapsuleCollider::SetRadius(float radius) {
    radius_ = radius;
    Rebuild();
}
void CapsuleCollider::SetHeight(float height) {
    height_ = height;
    Rebuild();
}
void CapsuleCollider::SetDirection(Direction direction) {
    direction_ = direction;
    Rebuild();
}

std::shared_ptr<btCollisionShape> CapsuleCollider::BuildShape(Vector3 scale) {
    if (!FiniteNonNegative(radius_) || !FiniteNonNegative(height_)) {
        Reject(*this, "radius and height must be finite and not negative");
        return nullptr;
    }
    const int axis = static_cast<int>(direction_);
    // The direction is an enum that can carry any integer, and the scale choice and the switch
    // below would treat an unknown one as z and y respectively.
    if (axis < 0 || axis > 2) {
        Reject(*this, "direction must be 0 (x), 1 (y) or 2 (z), got " + std::to_string(axis));
        return nullptr;
    }
    // Height follows the scale of the capsule's own axis, the radius the larger scale of the other
    // two.
    const float along = axis == 0 ? scale.x : (axis == 1 ? scale.y : scale.z);
    const float across = axis == 0 ? std::max(scale.y, scale.z)
                                   : (axis == 1 ? std::max(scale.x, scale.z) : std::max(scale.x, scale.y));
    // The radius is settled first because the straight part depends on it. Height 2 and radius
    // 0.5, unscaled, leave 2 - 1 = 1; height 1 and radius 1 would leave -1, which becomes 0, so
    // the capsule turns into a sphere 2 high.
    const float radius = std::max(kSmallest, radius_ * across);
    // Bullet's height is the straight part between the caps.
    const float straight = std::max(0.0f, height_ * along - 2.0f * radius);
    switch (axis) {
        case 0: return std::make_unique<btCapsuleShapeX>(radius, straight);
        case 2: return std::make_unique<btCapsuleShapeZ>(radius, straight);
        default: return std::make_unique<btCapsuleShape>(radius, straight);
    }
}

}  // namespace engine
