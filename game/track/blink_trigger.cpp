/*
 * Keeps one entry per collider inside, together with the root of its tree, and compares roots to
 * tell a new visitor from another limb of a known one. Both trigger callbacks prune dead entries,
 * since those would otherwise keep a tree counted as present. VisitorCount cannot prune, so it
 * passes over them instead.
 */
#include "game/track/blink_trigger.h"

#include <algorithm>

#include "engine/core/component_registry.h"
#include "engine/core/log.h"

ENGINE_REGISTER_COMPONENT(BlinkTrigger);

namespace {
// A rider's colliders and a few more; more only grows the list once.
constexpr size_t kTypicalOccupants = 16;
}  // namespace

void BlinkTrigger::Awake() {
    occupants_.reserve(kTypicalOccupants);
    if (_walls.empty()) engine::Log::Warning("Blink Trigger has no walls to blink!", gameObject());
}

int BlinkTrigger::VisitorCount() const {
    int count = 0;
    for (size_t i = 0; i < occupants_.size(); ++i) {
        const Occupant& o = occupants_[i];
        if (!o.collider || !o.collider->inWorld() || !o.root) continue;
        bool seen = false;
        // A root counts at its first live entry: roots A, A, B give 2. A dead earlier entry
        // doesn't count as seen, so a later live one still speaks for its tree.
        for (size_t j = 0; j < i && !seen; ++j)
            seen = occupants_[j].root == occupants_[i].root && occupants_[j].collider &&
                   occupants_[j].collider->inWorld();
        if (!seen) ++count;
    }
    return count;
}

void BlinkTrigger::DropGone() {
    // A collider destroyed or disabled inside the volume gets no exit.
    occupants_.erase(std::remove_if(occupants_.begin(), occupants_.end(),
                                    [](const Occupant& o) { return !o.collider || !o.collider->inWorld() || !o.root; }),
                     occupants_.end());
}

bool BlinkTrigger::HasRoot(const engine::Transform* root) const {
    return std::any_of(occupants_.begin(), occupants_.end(), [root](const Occupant& o) { return o.root == root; });
}

void BlinkTrigger::OnTriggerEnter(engine::Collider& other) {
    // Pruned first, or a rider disabled inside would leave its root behind and not blink the walls
    // on return.
    DropGone();
    const bool known = std::any_of(occupants_.begin(), occupants_.end(),
                                   [&other](const Occupant& o) { return o.collider == &other; });
    // A repeated enter must not add a second entry for the same collider.
    if (known) return;
    engine::Transform* root = other.transform()->root();
    // Asked before the push, since afterwards the root would always be found.
    const bool newcomer = !HasRoot(root);
    occupants_.push_back({&other, root});
    if (!newcomer) return;
    for (const auto& wall : _walls)
        if (wall) wall->BlinkIt();
}

void BlinkTrigger::OnTriggerExit(engine::Collider& other) {
    occupants_.erase(std::remove_if(occupants_.begin(), occupants_.end(),
                                    [&other](const Occupant& o) { return o.collider == &other; }),
                     occupants_.end());
    DropGone();
}
