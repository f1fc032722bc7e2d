/*
 * Holds a sphere's center and radius, declares them as fields beside the trigger flag, and hands
 * the Collider base a Bullet shape and its center.
 */
#pragma once
#include "engine/physics/collider.h"

namespace engine {

class SphereCollider : public Collider {
    ENGINE_COMPONENT(SphereCollider)
public:
    Vector3 center() const { return center_; }
    float radius() const { return radius_; }
    void SetCenter(Vector3 center);
    void SetRadius(float radius);

    static void DeclareFields(Fields<SphereCollider>& f) {
        // isTrigger_ is inherited from Collider; this class declares no such member.
        f("isTrigger", &SphereCollider::isTrigger_)("center", &SphereCollider::center_)("radius", &SphereCollider::radius_);
    }

protected:
    std::shared_ptr<btCollisionShape> BuildShape(Vector3 scale) override;
    Vector3 shapeCenter() const override { return center_; }

private:
    Vector3 center_{};
    float radius_ = 0.5f;
};

}  // namespace engine
