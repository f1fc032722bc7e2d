#pragma once
// Base of every collision shape component. A collider belongs to the
// nearest enabled Rigidbody on its object or above it (its solid shape
// becomes part of that body's compound shape); without one it is static.
// A trigger reports overlaps instead of colliding.
//
// Shape size, centre, scale and the collider's pose relative to its body
// are read when the collider enters the world; the setters re-enter it, and
// so does disabling and enabling again.
#include <memory>

#include "engine/core/component.h"
#include "engine/core/field_codecs.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"

class btCollisionObject;
class btCollisionShape;

namespace engine {

class PhysicsWorld;
class Rigidbody;

class Collider : public Component {
public:
    ~Collider() override;

    bool isTrigger() const { return isTrigger_; }
    void SetIsTrigger(bool trigger);

    // The body this collider is part of, or null for a static collider.
    Rigidbody* attachedRigidbody() const { return body_; }
    // Whether the collider currently takes part in the simulation.
    bool inWorld() const { return world_ != nullptr; }

protected:
    Collider();

    void OnEnable() override;
    void OnDisable() override;

    // The shape in the collider's local frame, centred on its own origin
    // (the centre offset is applied by the world), scaled by `scale`.
    // Null when the collider's data cannot make a shape (reported by the
    // implementation).
    // Shapes may be shared between colliders.
    virtual std::shared_ptr<btCollisionShape> BuildShape(Vector3 scale) = 0;
    virtual Vector3 shapeCenter() const { return {}; }
    // A shape that only suits static use (triangle meshes).
    virtual bool staticOnly() const { return false; }

    // Re-enters the world after a change of shape data.
    void Rebuild();
    // Leaves the world now (for shapes whose data dies before this base),
    // and comes back once that data is replaced.
    void LeaveWorld();
    void JoinWorldIfActive();

    bool isTrigger_ = false;

private:
    friend class PhysicsWorld;
    friend class Rigidbody;

    // How the collider is represented in Bullet.
    enum class Mode { Standalone, Compound, Follower };

    // Polled by every step's sync of static colliders: kept at the front.
    int layer_ = 0;                 // layer the filter was set up for
    unsigned lastWorldChange_ = 0;  // transform's change count when last compared
    PhysicsWorld* world_ = nullptr;
    Rigidbody* body_ = nullptr;
    std::shared_ptr<btCollisionShape> shape_;
    std::unique_ptr<btCollisionObject> object_;  // Standalone and Follower
    Mode mode_ = Mode::Standalone;
    int childIndex_ = -1;           // slot in the body's compound shape
    Vector3 offsetPosition_;        // shape pose relative to the body (Compound, Follower)
    Quaternion offsetRotation_;
    Vector3 lastPosition_;          // last pose pushed to Bullet (Standalone)
    Quaternion lastRotation_;
};

}  // namespace engine
