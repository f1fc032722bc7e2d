/*
 * Compares the collider pairs in Bullet's manifolds with those kept from the step before, and
 * turns the differences into hooks. Update stamps the step, takes each manifold with points
 * through the sleeping shortcut or Look, frees the pairs left with an old stamp, then sorts and
 * delivers. Pairs live in reusable slots found through index_, and a slot's generation tells a
 * cached look whether the slot still holds its pair. Events carry copies of their pair and points,
 * so they do not depend on the slot while hooks run.
 */
#include "engine/physics/contact_tracker.h"

#include <algorithm>
#include <btBulletDynamicsCommon.h>

#include "engine/core/game_object.h"
#include "engine/physics/bullet_math.h"
#include "engine/physics/collider.h"
#include "engine/physics/contact_dispatch.h"
#include "engine/physics/rigidbody.h"

namespace engine {

namespace {

// A new pair starts touching at this separation; a pair already touching
// stays so while Bullet keeps any point for it, so resting contacts that
// hover around zero do not flicker.
constexpr float kTouchSlop = 0.005f;

// A body's object can stand for several colliders, so the contact's child index picks one; a
// collider's own object points straight at it. Null for an object with neither tag makes Look
// ignore the manifold.
Collider* ColliderOf(const btCollisionObject* object, int childIndex) {
    if (object->getUserIndex() == bullet_tags::kBody)
        return static_cast<const Rigidbody*>(object->getUserPointer())->attachedCollider(childIndex);
    if (object->getUserIndex() == bullet_tags::kCollider) return static_cast<Collider*>(object->getUserPointer());
    return nullptr;
}

// Index in the high half, generation in the low: index 2, generation 5 gives 2 * 2^32 + 5 =
// 8589934597. Keys therefore sort by index first.
constexpr uint64_t Key(ObjectId id) { return (static_cast<uint64_t>(id.index) << 32) | id.generation; }

}  // namespace

ContactTracker::ContactTracker() {
    pairs_.reserve(256);
    freeSlots_.reserve(256);
    looks_.reserve(256);
    exits_.reserve(64);
    enters_.reserve(64);
    events_.reserve(128);
}

bool ContactTracker::EventLess(const Event& x, const Event& y) {
    const uint64_t xa = Key(x.pair.idA), ya = Key(y.pair.idA);
    if (xa != ya) return xa < ya;
    return Key(x.pair.idB) < Key(y.pair.idB);
}

int ContactTracker::AddPair(const Pair& pair) {
    int slot;
    if (!freeSlots_.empty()) {
        slot = freeSlots_.back();
        freeSlots_.pop_back();
    } else {
        slot = static_cast<int>(pairs_.size());
        pairs_.emplace_back();
    }
    Pair& p = pairs_[static_cast<size_t>(slot)];
    // The slot's generation must survive the overwrite. If freeing raised it from 1 to 2, the next
    // pair carries 2, and a look that remembers 1 cannot take the new pair for its old one.
    const uint32_t generation = p.generation;
    p = pair;
    p.generation = generation;
    index_.Insert({Key(pair.idA), Key(pair.idB)}, slot);
    ++touchingCount_;
    return slot;
}

void ContactTracker::FreePair(int slot) {
    Pair& p = pairs_[static_cast<size_t>(slot)];
    // The ids are still needed to find the index entry; clearing `a` then marks the slot free for
    // the scans over pairs_.
    index_.Erase({Key(p.idA), Key(p.idB)});
    p.a = p.b = nullptr;
    ++p.generation;
    freeSlots_.push_back(slot);
    --touchingCount_;
}

void ContactTracker::Forget(const Collider& collider) {
    const ObjectId id = collider.id();
    for (size_t i = 0; i < pairs_.size(); ++i) {
        const Pair& p = pairs_[i];
        if (p.a && (p.idA == id || p.idB == id)) FreePair(static_cast<int>(i));
    }
}

void ContactTracker::Look(const btPersistentManifold& m, ManifoldLook& look) {
    look.manifold = &m;
    look.body0 = m.getBody0();
    look.body1 = m.getBody1();
    look.stamp = stamp_;
    const int count = m.getNumContacts();
    const btManifoldPoint& first = m.getContactPoint(0);
    Collider* c0 = ColliderOf(look.body0, first.m_index0);
    Collider* c1 = ColliderOf(look.body1, first.m_index1);
    if (!c0 || !c1 || c0 == c1) {
        look.slot = kIgnored;
        return;
    }
    // Ordering by key makes the pair the same whichever way round Bullet holds the two bodies, so
    // one pair cannot take two slots.
    const bool swap = Key(c1->id()) < Key(c0->id());
    Collider* a = swap ? c1 : c0;
    Collider* b = swap ? c0 : c1;
    int slot = index_.Find({Key(a->id()), Key(b->id())});
    if (slot >= 0) {
        Keep(pairs_[static_cast<size_t>(slot)]);
    } else {
        float closest = first.getDistance();
        // The nearest point decides: distances of 0.012 and 0.004 give 0.004, within the slop of
        // 0.005, so the pair starts touching; 0.012 alone leaves it pending.
        for (int k = 1; k < count; ++k) closest = std::min(closest, m.getContactPoint(k).getDistance());
        if (closest > kTouchSlop) {
            look.slot = kPending;
            return;
        }
        Pair pair;
        pair.a = a;
        pair.b = b;
        pair.idA = a->id();
        pair.idB = b->id();
        pair.trigger = c0->isTrigger() || c1->isTrigger();
        // Marks the new pair as Keep would: AddPair raises touchingCount_, and kept_ has to rise
        // with it or the search for ended pairs would run without cause.
        pair.seen = stamp_;
        ++kept_;
        slot = AddPair(pair);

        Event& entered = enters_.emplace_back();
        entered.kind = pair.trigger ? EventKind::TriggerEnter : EventKind::CollisionEnter;
        entered.pair = pairs_[static_cast<size_t>(slot)];
        // Bullet's normal points from body 1 toward body 0; ours from b toward a.
        const float sign = swap ? -1.0f : 1.0f;
        entered.pointCount = std::min(count, Collision::kMaxContacts);
        for (int k = 0; k < entered.pointCount; ++k) {
            const btManifoldPoint& p = m.getContactPoint(k);
            ContactPoint& out = entered.points[static_cast<size_t>(k)];
            out.point = FromBullet((p.getPositionWorldOnA() + p.getPositionWorldOnB()) * 0.5f);
            out.normal = FromBullet(p.m_normalWorldOnB) * sign;
            out.separation = p.getDistance();
        }
    }
    look.slot = slot;
    look.generation = pairs_[static_cast<size_t>(slot)].generation;
}

void ContactTracker::Update(btCollisionDispatcher& dispatcher) {
    if (++stamp_ == 0) {
        // Wrapped: no earlier look may pass for the last step's.
        for (ManifoldLook& look : looks_) look.manifold = nullptr;
        stamp_ = 1;
    }
    const int manifolds = dispatcher.getNumManifolds();
    // Grows only. An entry left over from a step with more manifolds has an old stamp, so it
    // cannot pass for last step's look.
    if (looks_.size() < static_cast<size_t>(manifolds)) looks_.resize(static_cast<size_t>(manifolds));
    exits_.clear();
    enters_.clear();
    kept_ = 0;
    for (int i = 0; i < manifolds; ++i) {
        const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        if (m->getNumContacts() == 0) continue;
        ManifoldLook& look = looks_[static_cast<size_t>(i)];
        const btCollisionObject* body0 = m->getBody0();
        const btCollisionObject* body1 = m->getBody1();
        const bool asleep = !body0->isActive() && !body1->isActive();
        // Bullet only runs the narrowphase on a pair with an active side,
        // and a sleeping object woken before a step stays awake through it:
        // asleep at both looks, the manifold is as it was at the last one.
        if (asleep && look.asleep && look.manifold == m && look.stamp + 1 == stamp_ && look.body0 == body0 &&
            look.body1 == body1) {
            if (look.slot == kIgnored) {
                look.stamp = stamp_;
                continue;
            }
            if (look.slot >= 0) {
                Pair& pair = pairs_[static_cast<size_t>(look.slot)];
                // Forget may have freed the slot since the last look, and another pair may have
                // taken it; a changed generation sends the manifold on to Look.
                if (pair.generation == look.generation) {
                    Keep(pair);
                    look.stamp = stamp_;
                    continue;
                }
            }
        }
        Look(*m, look);
        look.asleep = asleep;
    }

    // Pairs no manifold kept this step have ended.
    for (size_t i = 0; kept_ < touchingCount_ && i < pairs_.size(); ++i) {
        const Pair& p = pairs_[i];
        // FreePair lowers touchingCount_, so the loop ends with the last ended pair: with 10
        // touching and 8 kept, it stops after freeing two.
        if (!p.a || p.seen == stamp_) continue;
        if (p.trigger) {
            Event& exited = exits_.emplace_back();
            exited.kind = EventKind::TriggerExit;
            // Copied before FreePair clears the collider pointers, which Deliver still needs.
            exited.pair = p;
        }
        FreePair(static_cast<int>(i));
    }

    // Exits first, so a body crossing from one volume into the next leaves
    // the first before it enters the second.
    std::sort(exits_.begin(), exits_.end(), EventLess);
    std::sort(enters_.begin(), enters_.end(), EventLess);
    events_.clear();
    events_.insert(events_.end(), exits_.begin(), exits_.end());
    events_.insert(events_.end(), enters_.begin(), enters_.end());

    // Hooks may disable, deactivate or destroy colliders; each event checks
    // again that both parties are still simulated before it goes out.
    if (delivering_) return;
    delivering_ = true;
    for (size_t i = 0; i < events_.size(); ++i) Deliver(events_[i]);
    delivering_ = false;
}

namespace {

// The id is checked first because `c` may point at a destroyed collider; it is followed only once
// the id proves alive.
bool StillSimulated(ObjectId id, const Collider* c) { return Object::IsAlive(id) && c->inWorld(); }

// The object of the collider, then the object of its body if that is another one.
template <class Send>
void ToSide(Collider& side, Send&& send) {
    GameObject* own = side.gameObject();
    Rigidbody* body = side.attachedRigidbody();
    GameObject* bodyObject = body ? body->gameObject() : nullptr;
    send(*own);
    if (bodyObject && bodyObject != own) send(*bodyObject);
}

}  // namespace

void ContactTracker::Deliver(const Event& event) {
    const Pair& pair = event.pair;
    auto live = [&pair] { return StillSimulated(pair.idA, pair.a) && StillSimulated(pair.idB, pair.b); };
    if (!live()) return;
    switch (event.kind) {
        case EventKind::TriggerEnter:
        case EventKind::TriggerExit: {
            const bool enter = event.kind == EventKind::TriggerEnter;
            auto sendTo = [&](Collider& side, Collider& other) {
                ToSide(side, [&](GameObject& object) {
                    // Checked before each object, because a hook on the collider's own object may
                    // have taken either collider out of the world before the body's object has its
                    // turn.
                    if (!live()) return;
                    if (enter)
                        ContactDispatch::TriggerEnter(object, other);
                    else
                        ContactDispatch::TriggerExit(object, other);
                });
            };
            sendTo(*pair.a, *pair.b);
            if (live()) sendTo(*pair.b, *pair.a);
            break;
        }
        case EventKind::CollisionEnter:
            DeliverCollision(event, true);
            if (live()) DeliverCollision(event, false);
            break;
    }
}

void ContactTracker::DeliverCollision(const Event& event, bool toA) {
    const Pair& pair = event.pair;
    Collider& self = toA ? *pair.a : *pair.b;
    Collider& other = toA ? *pair.b : *pair.a;
    Collision collision;
    collision.collider = &other;
    collision.rigidbody = other.attachedRigidbody();
    collision.gameObject = other.gameObject();
    const Rigidbody* selfBody = self.attachedRigidbody();
    // A side without a body counts as standing still. A body falling at (0, -5, 0) onto a static
    // floor is told (0, 5, 0), and the floor is told (0, -5, 0).
    const Vector3 selfVelocity = selfBody ? selfBody->stepStartVelocity_ : Vector3{};
    const Vector3 otherVelocity = collision.rigidbody ? collision.rigidbody->stepStartVelocity_ : Vector3{};
    collision.relativeVelocity = otherVelocity - selfVelocity;
    collision.contactCount = event.pointCount;
    // Stored normals already point toward the receiver when that is a; for b, (0, 1, 0) becomes
    // (0, -1, 0). Point and separation hold for both sides.
    const float sign = toA ? 1.0f : -1.0f;
    for (int k = 0; k < event.pointCount; ++k) {
        collision.contacts[static_cast<size_t>(k)] = event.points[static_cast<size_t>(k)];
        collision.contacts[static_cast<size_t>(k)].normal = event.points[static_cast<size_t>(k)].normal * sign;
    }
    // Taken before any hook runs, since a hook may destroy either collider and its id could not be
    // read from it afterwards.
    const ObjectId selfId = self.id(), otherId = other.id();
    ToSide(self, [&](GameObject& object) {
        if (Object::IsAlive(selfId) && Object::IsAlive(otherId) && self.inWorld() && other.inWorld())
            ContactDispatch::CollisionEnter(object, collision);
    });
}

}  // namespace engine
