#pragma once
// Turns Bullet's contact manifolds into enter and exit events. After each
// step it lists the touching collider pairs, sorted by id, compares them
// with the previous step's list and delivers:
//   trigger enter / exit  once per pair per crossing, to both sides;
//   collision enter       once when two solid colliders start touching.
// A pair whose collider leaves the world (disabled, deactivated, destroyed)
// is dropped without an exit, so no hook ever sees a collider that is no
// longer simulated. The lists are reused, so a warm step allocates nothing.
#include <array>
#include <vector>

#include "engine/core/object.h"
#include "engine/physics/collision.h"

class btCollisionDispatcher;

namespace engine {

class Collider;

class ContactTracker {
public:
    ContactTracker();

    // Reads the manifolds of the step just taken and delivers the changes.
    void Update(btCollisionDispatcher& dispatcher);
    // Forgets every pair of a collider leaving the world.
    void Forget(const Collider& collider);

    int touchingPairCount() const { return static_cast<int>(previous_.size()); }

private:
    struct Pair {
        ObjectId idA, idB;  // idA sorts before idB
        Collider* a = nullptr;
        Collider* b = nullptr;
        bool trigger = false;
        int pointCount = 0;
        std::array<ContactPoint, Collision::kMaxContacts> points{};  // normals point from b toward a
    };
    enum class EventKind { TriggerEnter, TriggerExit, CollisionEnter };
    struct Event {
        EventKind kind;
        Pair pair;
    };

    static bool Less(const Pair& x, const Pair& y);
    const Pair* FindPrevious(const Pair& key) const;
    void Deliver(const Event& event);
    void DeliverCollision(const Pair& pair, bool toA);

    std::vector<Pair> previous_;
    std::vector<Pair> current_;
    std::vector<Event> events_;
    bool delivering_ = false;
};

}  // namespace engine
