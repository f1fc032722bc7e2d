/*
 * Describes a capsule by center, radius, height and axis, and passes it to the Collider base
 * through BuildShape and shapeCenter.
 */
#pragma once
#include "engine/physics/collider.h"

namespace engine {

// A capsule along one local axis; `height` is the whole length, caps
// included (a height below two radii gives a sphere).
class CapsuleCollider : public Collider {
    ENGINE_COMPONENT(CapsuleCollider)
public:
    enum class Direction : int32_t { X = 0, Y = 1, Z = 2 };

    Vector3 center() const { return center_; }
    float radius() const { return radius_; }
    float height() const { return height_; }
    Direction direction() const { return direction_; }
    void SetCenter(Vector3 center);
    void SetRadius(float radius);
    void SetHeight(float height);
    void SetDirection(Direction direction);

    static void DeclareFields(Fields<CapsuleCollider>& f) {
        // These are pointers to members, so a value written through them skips the setters and
        // whatever those do besides storing.
        f("isTrigger", &CapsuleCollider::isTrigger_)("center", &CapsuleCollider::center_)(
            "radius", &CapsuleCollider::radius_)("height", &CapsuleCollider::height_)("direction",
                                                                                       &CapsuleCollider::direction_);
    }

protected:
    std::shared_ptr<btCollisionShape> BuildShape(Vector3 scale) override;
    Vector3 shapeCenter() const override { return center_; }

private:
    Vector3 center_{};
    float radius_ = 0.5f;
    // With the default radius of 0.5, a height of 2 leaves 2 - 2 * 0.5 = 1 of straight side
    // between the caps.
    float height_ = 2.0f;
    Direction direction_ = Direction::Y;
};

}  // namespace engine
