#pragma once
// Turns Bullet's contact manifolds into enter and exit events. After each
// step it works out which collider pairs touch and delivers the changes:
//   trigger enter / exit  once per pair per crossing, to both sides;
//   collision enter       once when two solid colliders start touching.
// Within one step, exits go out before enters, each kind in pair order.
// A pair whose collider leaves the world (disabled, deactivated, destroyed)
// is dropped without an exit, so no hook ever sees a collider that is no
// longer simulated.
//
// The work per step follows what changed, not what touches: a manifold
// between two sleeping objects that were already asleep at the last look
// has not been touched by Bullet since, so the pair it kept is taken as it
// is, without reading its points. The tables are reused, so a warm step
// allocates nothing.
#include <array>
#include <cstdint>
#include <vector>

#include "engine/core/object.h"
#include "engine/physics/collision.h"
#include "engine/physics/pair_index.h"

class btCollisionDispatcher;
class btCollisionObject;
class btPersistentManifold;

namespace engine {

class Collider;

class ContactTracker {
public:
    ContactTracker();

    // Reads the manifolds of the step just taken and delivers the changes.
    void Update(btCollisionDispatcher& dispatcher);
    // Forgets every pair of a collider leaving the world.
    void Forget(const Collider& collider);

    int touchingPairCount() const { return touchingCount_; }

private:
    // A touching collider pair, in a slot that stays put while it touches.
    struct Pair {
        ObjectId idA, idB;  // idA sorts before idB
        Collider* a = nullptr;
        Collider* b = nullptr;
        bool trigger = false;
        uint32_t seen = 0;        // step stamp of the last manifold that kept it
        uint32_t generation = 0;  // grows when the slot is freed
    };
    // What the last look at the manifold at one dispatcher index found.
    struct ManifoldLook {
        const btPersistentManifold* manifold = nullptr;
        const btCollisionObject* body0 = nullptr;
        const btCollisionObject* body1 = nullptr;
        uint32_t stamp = 0;  // step of the look
        int slot = kPending;
        uint32_t generation = 0;  // of the slot, when it held the pair
        bool asleep = false;      // neither object active at the look
    };
    static constexpr int kPending = -1;  // points, but not (yet) touching
    static constexpr int kIgnored = -2;  // not between two colliders

    enum class EventKind { TriggerEnter, TriggerExit, CollisionEnter };
    struct Event {
        EventKind kind;
        Pair pair;
        int pointCount = 0;
        std::array<ContactPoint, Collision::kMaxContacts> points{};  // normals point from b toward a
    };

    void Look(const btPersistentManifold& manifold, ManifoldLook& look);
    // Marks a pair as still touching in this step.
    void Keep(Pair& pair) {
        if (pair.seen == stamp_) return;
        pair.seen = stamp_;
        ++kept_;
    }
    int AddPair(const Pair& pair);
    void FreePair(int slot);
    static bool EventLess(const Event& x, const Event& y);
    void Deliver(const Event& event);
    void DeliverCollision(const Event& event, bool toA);

    std::vector<Pair> pairs_;  // slots; a free slot has a null `a`
    std::vector<int> freeSlots_;
    PairIndex index_;          // pair -> slot
    int touchingCount_ = 0;
    int kept_ = 0;  // pairs kept in this step; when all are, none ended
    std::vector<ManifoldLook> looks_;  // by dispatcher index
    uint32_t stamp_ = 0;
    std::vector<Event> exits_;
    std::vector<Event> enters_;
    std::vector<Event> events_;  // this step's, in delivery order
    bool delivering_ = false;
};

}  // namespace engine
