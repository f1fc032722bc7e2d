/*
 * Offers one contact hook to a scene object's components in turn, through a shared loop that takes
 * the actual send as a callable. The trigger sends hold the other collider by reference, so they
 * keep its id and ask whether it is still alive before each component.
 */
#include "engine/physics/contact_dispatch.h"

#include "engine/core/game_object.h"
#include "engine/core/runtime.h"
#include "engine/physics/collider.h"

namespace engine {

namespace {
template <class Send>
void ForEachReceiver(GameObject& to, Send&& send) {
    const auto& components = to.components();
    // The size is read afresh each turn and components are reached by index, as a hook that adds
    // one could invalidate an iterator.
    for (size_t i = 0; i < components.size(); ++i) {
        if (!to.activeInHierarchy()) return;
        Component* c = components[i].get();
        send(*c);
    }
}
}  // namespace

// Component's lifecycle flags are private; this class is its friend.
bool ContactDispatch::Receives(const Component& component) { return component.awake_ && !component.destroyed_; }

void ContactDispatch::TriggerEnter(GameObject& to, Collider& other) {
    const ObjectId otherId = other.id();
    ForEachReceiver(to, [&](Component& c) {
        if (Receives(c) && Object::IsAlive(otherId)) Runtime::SendTriggerEnter(c, other);
    });
}

void ContactDispatch::TriggerExit(GameObject& to, Collider& other) {
    const ObjectId otherId = other.id();
    ForEachReceiver(to, [&](Component& c) {
        if (Receives(c) && Object::IsAlive(otherId)) Runtime::SendTriggerExit(c, other);
    });
}

void ContactDispatch::CollisionEnter(GameObject& to, const Collision& collision) {
    ForEachReceiver(to, [&](Component& c) {
        if (Receives(c)) Runtime::SendCollisionEnter(c, collision);
    });
}


}  // namespace engine
