/*
 * Gives the Collider base a box described by a center and a size, handing them over through the
 * BuildShape and shapeCenter overrides.
 */
#pragma once
#include "engine/physics/collider.h"

namespace engine {

class BoxCollider : public Collider {
    ENGINE_COMPONENT(BoxCollider)
public:
    Vector3 center() const { return center_; }
    Vector3 size() const { return size_; }
    void SetCenter(Vector3 center);
    void SetSize(Vector3 size);

    static void DeclareFields(Fields<BoxCollider>& f) {
        // isTrigger_ belongs to Collider, so it is listed here beside the box's own two fields.
        f("isTrigger", &BoxCollider::isTrigger_)("center", &BoxCollider::center_)("size", &BoxCollider::size_);
    }

protected:
    std::shared_ptr<btCollisionShape> BuildShape(Vector3 scale) override;
    Vector3 shapeCenter() const override { return center_; }

private:
    Vector3 center_{};
    Vector3 size_{1, 1, 1};
};

}  // namespace engine
