/*
 * Keeps a list of the colliders inside the trigger and switches the trail by it. Enter and exit
 * events edit the list, Update drops entries whose collider has vanished, and the trail goes off
 * once the list runs empty.
 */
#include "game/track/trail_detector.h"

#include <algorithm>

#include "engine/core/component_registry.h"
#include "engine/core/log.h"

ENGINE_REGISTER_COMPONENT(TrailDetector);

namespace {
// Room for the usual crowd in one volume; more only grows the list once.
constexpr size_t kTypicalOccupants = 8;
}  // namespace

void TrailDetector::Awake() {
    occupants_.reserve(kTypicalOccupants);
    if (!_trial) engine::Log::Warning("Unassigned trail in Trail Detector!", gameObject());
}

void TrailDetector::Start() {
    // Occupants that arrived before the first frame keep the trail lit.
    SetEmitting(!occupants_.empty());
}

void TrailDetector::Update() {
    if (occupants_.empty()) return;
    const auto gone = [](const engine::Ref<engine::Collider>& c) { return !c || !c->inWorld(); };
    const auto kept = std::remove_if(occupants_.begin(), occupants_.end(), gone);
    if (kept == occupants_.end()) return;
    occupants_.erase(kept, occupants_.end());
    if (occupants_.empty()) SetEmitting(false);
}

void TrailDetector::OnTriggerEnter(engine::Collider& other) {
    // A repeated enter must not list the same collider twice, or OccupantCount would report too
    // many.
    const bool known = std::any_of(occupants_.begin(), occupants_.end(),
                                   [&other](const engine::Ref<engine::Collider>& c) { return c == &other; });
    if (!known) occupants_.push_back(&other);
    SetEmitting(true);
}

void TrailDetector::OnTriggerExit(engine::Collider& other) {
    // Dead references are swept out along with the leaver, so a vanished collider cannot keep the
    // trail lit until the next Update.
    occupants_.erase(std::remove_if(occupants_.begin(), occupants_.end(),
                                    [&other](const engine::Ref<engine::Collider>& c) { return !c || c == &other; }),
                     occupants_.end());
    if (occupants_.empty()) SetEmitting(false);
}

void TrailDetector::SetEmitting(bool emitting) {
    if (_trial) _trial->SetEmitting(emitting);
}
