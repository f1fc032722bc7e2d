#pragma once
// What a collision-enter hook is told about the contact it reports.
#include <array>

#include "engine/core/object.h"
#include "engine/math/vector3.h"

namespace engine {

class Collider;
class GameObject;
class Rigidbody;

struct ContactPoint {
    Vector3 point;          // world position, midway between the two surfaces
    Vector3 normal;         // unit, pointing from the other collider toward the receiver
    float separation = 0;   // negative while the shapes overlap
};

// Seen from the receiving side: everything names the other party.
struct Collision {
    static constexpr int kMaxContacts = 4;

    Collider* collider = nullptr;     // the other collider
    Rigidbody* rigidbody = nullptr;   // its body, null for a static collider
    GameObject* gameObject = nullptr; // the other collider's scene object
    // Velocity of the other body relative to the receiver at the start of
    // the step that made the contact (before the contact pushed them apart).
    Vector3 relativeVelocity;
    std::array<ContactPoint, kMaxContacts> contacts{};
    int contactCount = 0;

    const ContactPoint& GetContact(int index) const { return contacts[static_cast<size_t>(index)]; }
};

}  // namespace engine
