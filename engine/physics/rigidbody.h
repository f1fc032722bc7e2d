#pragma once
// A body moved by the physics world. Its shape is the compound of the
// solid colliders on its object and its children (down to the next body).
// Dynamic bodies are integrated and collide; kinematic bodies go where the
// game puts them and push dynamic bodies out of the way. After every step
// the world writes the pose of each moving body to its scene object, and a
// scene-object pose changed by game code is taken over before the next
// step (a teleport that keeps the velocity).
//
// The body's centre of mass is its object's origin. Velocities are world
// space; angular velocity is in radians per second. A disabled (or
// destroyed) body leaves the world and its colliders stay behind as static
// colliders, or join the next body above; enabled again, it takes them back.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/field_codecs.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"

class btCompoundShape;
class btRigidBody;

namespace engine {

class Collider;
class PhysicsWorld;

enum class ForceMode : int32_t {
    Force = 0,           // mass × distance / time², spread over the next step
    Acceleration = 5,    // distance / time², spread over the next step, mass ignored
    Impulse = 1,         // mass × distance / time, applied at once
    VelocityChange = 2,  // distance / time, applied at once, mass ignored
};

// Bit flags; world axes.
enum class RigidbodyConstraints : int32_t {
    None = 0,
    FreezePositionX = 2,
    FreezePositionY = 4,
    FreezePositionZ = 8,
    FreezeRotationX = 16,
    FreezeRotationY = 32,
    FreezeRotationZ = 64,
    FreezePosition = 14,
    FreezeRotation = 112,
    FreezeAll = 126,
};
constexpr RigidbodyConstraints operator|(RigidbodyConstraints a, RigidbodyConstraints b) {
    return static_cast<RigidbodyConstraints>(static_cast<int32_t>(a) | static_cast<int32_t>(b));
}
constexpr bool HasFlag(RigidbodyConstraints set, RigidbodyConstraints flag) {
    return (static_cast<int32_t>(set) & static_cast<int32_t>(flag)) == static_cast<int32_t>(flag);
}

class Rigidbody : public Component {
    ENGINE_COMPONENT(Rigidbody)
public:
    Rigidbody();
    ~Rigidbody() override;

    float mass() const { return mass_; }
    void SetMass(float mass);
    // Linear and angular drag: the share of velocity lost per second,
    // roughly (velocity × e^(−drag × time)).
    float drag() const { return drag_; }
    void SetDrag(float drag);
    float angularDrag() const { return angularDrag_; }
    void SetAngularDrag(float drag);
    bool useGravity() const { return useGravity_; }
    void SetUseGravity(bool use);
    bool isKinematic() const { return isKinematic_; }
    // Switching to kinematic stops the body where it is; switching back
    // hands it to physics again at rest.
    void SetKinematic(bool kinematic);
    RigidbodyConstraints constraints() const { return constraints_; }
    void SetConstraints(RigidbodyConstraints constraints);

    // Pose of the body (a teleport when set: no sweep, velocity kept).
    Vector3 position() const;
    Quaternion rotation() const;
    void SetPosition(Vector3 position);
    void SetRotation(Quaternion rotation);

    Vector3 velocity() const;
    void SetVelocity(Vector3 velocity);
    Vector3 angularVelocity() const;
    void SetAngularVelocity(Vector3 velocity);

    // Interpolated moves: the body arrives at the target at the end of the
    // next step.
    //
    // A kinematic body is carried there, and what it meets is pushed with
    // the velocity of that motion.
    //
    // A dynamic body is given, for that step, the velocity across gravity
    // that takes it to the target's position across gravity; its velocity
    // along gravity stays under physics (gravity keeps pulling, the ground
    // keeps holding it up) and only the target's along-gravity offset is
    // added for the step and taken back afterwards. The velocity it is given
    // stays readable after the step as the body's velocity; contacts
    // (friction, obstacles) can hold it short of the target, and the next
    // move starts from where it really is. Without gravity (or with
    // useGravity off) the whole offset is imposed.
    void MovePosition(Vector3 position);
    // A kinematic body is turned there; a dynamic body gets the angular
    // velocity that turns it there within the step.
    void MoveRotation(Quaternion rotation);

    void AddForce(Vector3 force, ForceMode mode = ForceMode::Force);
    void AddTorque(Vector3 torque, ForceMode mode = ForceMode::Force);

    // The solid collider behind a child index of the body's compound shape
    // (out of range: the first; null without solid colliders).
    Collider* attachedCollider(int childIndex) const;

    bool IsSleeping() const;
    void Sleep();
    void WakeUp();

    static void DeclareFields(Fields<Rigidbody>& f) {
        f("mass", &Rigidbody::mass_)("drag", &Rigidbody::drag_)("angularDrag", &Rigidbody::angularDrag_)(
            "useGravity", &Rigidbody::useGravity_)("isKinematic", &Rigidbody::isKinematic_)("constraints",
                                                                                          &Rigidbody::constraints_);
    }

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class PhysicsWorld;
    friend class ContactTracker;

    bool dynamic() const { return !isKinematic_; }
    // Takes the scene object's pose as the one last seen.
    void RememberPose();

    // Read by every step's sync, for sleeping bodies too: kept together
    // at the front of the object.
    std::unique_ptr<btRigidBody> body_;
    std::vector<Collider*> followers_;  // triggers and meshes carried by the body
    int layer_ = 0;                     // layer the filter was set up for
    unsigned lastWorldChange_ = 0;      // the transform's change count when the pose was last seen
    bool isKinematic_ = false;
    bool hasMovePosition_ = false;
    bool hasMoveRotation_ = false;
    bool carried_ = false;  // kinematic, moved by MovePosition or MoveRotation in this step
    Vector3 takeBackVelocity_;  // along-gravity part of a move, removed after the step
    Vector3 stepStartVelocity_;

    float mass_ = 1.0f;
    float drag_ = 0.0f;
    float angularDrag_ = 0.05f;
    bool useGravity_ = true;
    RigidbodyConstraints constraints_ = RigidbodyConstraints::None;

    // Kept while the body is outside a world, handed over on entry.
    Vector3 velocity_;
    Vector3 angularVelocity_;

    PhysicsWorld* world_ = nullptr;
    std::unique_ptr<btCompoundShape> compound_;
    std::vector<Collider*> children_;   // compound children, in child order
    int depth_ = 0;                     // hierarchy depth, parents sync first
    int serial_ = 0;                    // tells bodies apart in the overlap filter

    Vector3 movePosition_;
    Quaternion moveRotation_;
    Vector3 lastPosition_;      // pose last written to or read from the scene object
    Quaternion lastRotation_;
    std::array<float, 9> readBasis_{};  // Bullet's rotation matrix when last read, and its quaternion
    Quaternion readRotation_;
    bool hasReadRotation_ = false;
};

}  // namespace engine
