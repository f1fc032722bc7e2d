#pragma once
// Contact relay on a rider's physics body: every trigger or collision the
// body enters goes to whichever controllers have subscribed, in
// subscription order, with this relay as the first argument. A contact
// with no subscriber is dropped.
#include "engine/core/event.h"
#include "engine/core/field_codecs.h"
#include "engine/physics/collider.h"
#include "engine/physics/collision.h"
#include "engine/physics/rigidbody.h"

class PhysicsDetection : public engine::Component {
    ENGINE_COMPONENT(PhysicsDetection)
public:
    PhysicsDetection() = default;

    engine::Event<PhysicsDetection&, engine::Collider&> TriggerContactHandler;
    engine::Event<PhysicsDetection&, const engine::Collision&> CollisionContactHandler;

    engine::Rigidbody* Body() const { return _body.get(); }
    // Zero when the object has no physics body.
    engine::Vector3 Velocity() const { return _body ? _body->velocity() : engine::Vector3::zero(); }

protected:
    void Awake() override { _body = GetComponent<engine::Rigidbody>(); }
    void OnTriggerEnter(engine::Collider& other) override { TriggerContactHandler.Invoke(*this, other); }
    void OnCollisionEnter(const engine::Collision& collision) override {
        CollisionContactHandler.Invoke(*this, collision);
    }

private:
    engine::Ref<engine::Rigidbody> _body;
};
