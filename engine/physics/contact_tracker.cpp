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

Collider* ColliderOf(const btCollisionObject* object, int childIndex) {
    if (object->getUserIndex() == bullet_tags::kBody)
        return static_cast<const Rigidbody*>(object->getUserPointer())->attachedCollider(childIndex);
    if (object->getUserIndex() == bullet_tags::kCollider) return static_cast<Collider*>(object->getUserPointer());
    return nullptr;
}

constexpr uint64_t Key(ObjectId id) { return (static_cast<uint64_t>(id.index) << 32) | id.generation; }


}  // namespace

ContactTracker::ContactTracker() {
    previous_.reserve(256);
    current_.reserve(256);
    events_.reserve(64);
}

bool ContactTracker::Less(const Pair& x, const Pair& y) {
    const uint64_t xa = Key(x.idA), ya = Key(y.idA);
    if (xa != ya) return xa < ya;
    return Key(x.idB) < Key(y.idB);
}

const ContactTracker::Pair* ContactTracker::FindPrevious(const Pair& key) const {
    const auto it = std::lower_bound(previous_.begin(), previous_.end(), key, Less);
    if (it == previous_.end() || it->idA != key.idA || it->idB != key.idB) return nullptr;
    return &*it;
}

void ContactTracker::Forget(const Collider& collider) {
    const ObjectId id = collider.id();
    std::erase_if(previous_, [id](const Pair& p) { return p.idA == id || p.idB == id; });
}

void ContactTracker::Update(btCollisionDispatcher& dispatcher) {
    current_.clear();
    const int manifolds = dispatcher.getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
        const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        const int count = m->getNumContacts();
        if (count == 0) continue;
        const btManifoldPoint& first = m->getContactPoint(0);
        Collider* c0 = ColliderOf(m->getBody0(), first.m_index0);
        Collider* c1 = ColliderOf(m->getBody1(), first.m_index1);
        if (!c0 || !c1 || c0 == c1) continue;

        Pair pair;
        const bool swap = Key(c1->id()) < Key(c0->id());
        pair.a = swap ? c1 : c0;
        pair.b = swap ? c0 : c1;
        pair.idA = pair.a->id();
        pair.idB = pair.b->id();
        pair.trigger = c0->isTrigger() || c1->isTrigger();

        float closest = first.getDistance();
        for (int k = 1; k < count; ++k) closest = std::min(closest, m->getContactPoint(k).getDistance());
        if (closest > kTouchSlop && !FindPrevious(pair)) continue;

        // Bullet's normal points from body 1 toward body 0; ours from b toward a.
        const float sign = swap ? -1.0f : 1.0f;
        pair.pointCount = std::min(count, Collision::kMaxContacts);
        for (int k = 0; k < pair.pointCount; ++k) {
            const btManifoldPoint& p = m->getContactPoint(k);
            ContactPoint& out = pair.points[static_cast<size_t>(k)];
            out.point = FromBullet((p.getPositionWorldOnA() + p.getPositionWorldOnB()) * 0.5f);
            out.normal = FromBullet(p.m_normalWorldOnB) * sign;
            out.separation = p.getDistance();
        }
        current_.push_back(pair);
    }
    std::sort(current_.begin(), current_.end(), Less);
    // Two manifolds of one collider pair (rare) count once.
    current_.erase(std::unique(current_.begin(), current_.end(),
                               [](const Pair& x, const Pair& y) { return x.idA == y.idA && x.idB == y.idB; }),
                   current_.end());

    // Exits first, so a body crossing from one volume into the next leaves
    // the first before it enters the second.
    events_.clear();
    size_t p = 0, c = 0;
    while (p < previous_.size() || c < current_.size()) {
        if (c == current_.size() || (p < previous_.size() && Less(previous_[p], current_[c]))) {
            if (previous_[p].trigger) events_.push_back({EventKind::TriggerExit, previous_[p]});
            ++p;
        } else if (p == previous_.size() || Less(current_[c], previous_[p])) {
            ++c;
        } else {
            ++p;
            ++c;
        }
    }
    p = 0;
    c = 0;
    while (c < current_.size()) {
        if (p < previous_.size() && Less(previous_[p], current_[c])) {
            ++p;
        } else if (p < previous_.size() && !Less(current_[c], previous_[p])) {
            ++p;
            ++c;
        } else {
            const Pair& entered = current_[c++];
            events_.push_back({entered.trigger ? EventKind::TriggerEnter : EventKind::CollisionEnter, entered});
        }
    }
    previous_.swap(current_);

    // Hooks may disable, deactivate or destroy colliders; each event checks
    // again that both parties are still simulated before it goes out.
    if (delivering_) return;
    delivering_ = true;
    for (size_t i = 0; i < events_.size(); ++i) Deliver(events_[i]);
    delivering_ = false;
}

namespace {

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
            DeliverCollision(pair, true);
            if (live()) DeliverCollision(pair, false);
            break;
    }
}

void ContactTracker::DeliverCollision(const Pair& pair, bool toA) {
    Collider& self = toA ? *pair.a : *pair.b;
    Collider& other = toA ? *pair.b : *pair.a;
    Collision collision;
    collision.collider = &other;
    collision.rigidbody = other.attachedRigidbody();
    collision.gameObject = other.gameObject();
    const Rigidbody* selfBody = self.attachedRigidbody();
    const Vector3 selfVelocity = selfBody ? selfBody->stepStartVelocity_ : Vector3{};
    const Vector3 otherVelocity = collision.rigidbody ? collision.rigidbody->stepStartVelocity_ : Vector3{};
    collision.relativeVelocity = otherVelocity - selfVelocity;
    collision.contactCount = pair.pointCount;
    const float sign = toA ? 1.0f : -1.0f;
    for (int k = 0; k < pair.pointCount; ++k) {
        collision.contacts[static_cast<size_t>(k)] = pair.points[static_cast<size_t>(k)];
        collision.contacts[static_cast<size_t>(k)].normal = pair.points[static_cast<size_t>(k)].normal * sign;
    }
    const ObjectId selfId = self.id(), otherId = other.id();
    ToSide(self, [&](GameObject& object) {
        if (Object::IsAlive(selfId) && Object::IsAlive(otherId) && self.inWorld() && other.inWorld())
            ContactDispatch::CollisionEnter(object, collision);
    });
}

}  // namespace engine
