/*
 * Answers questions about a component through its game object, and turns changes of its enabled
 * flag into OnEnable and OnDisable calls. A second flag records that OnEnable was dispatched,
 * which keeps the two hooks paired. The game object is used unchecked, so it must be set before
 * these methods are called.
 */
#include "engine/core/component.h"

#include "engine/core/runtime.h"

namespace engine {

Component::~Component() = default;

Transform* Component::transform() const { return gameObject_->transform(); }
std::string_view Component::tag() const { return gameObject_->tag(); }
bool Component::CompareTag(std::string_view tag) const { return gameObject_->CompareTag(tag); }

bool Component::isActiveAndEnabled() const {
    return enabled_ && awake_ && !destroyed_ && gameObject_->activeInHierarchy();
}

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    // While the component is asleep or its object inactive, only the flag changes and no hook is
    // dispatched here.
    if (!awake_ || destroyed_ || !gameObject_->activeInHierarchy()) return;
    Runtime& runtime = gameObject_->runtime_;
    if (enabled && !enableCalled_) {
        // Set before the dispatch, so a hook that disables the component again finds OnDisable
        // owed.
        enableCalled_ = true;
        runtime.Dispatch(&Component::OnEnable, *this);
    } else if (!enabled && enableCalled_) {
        enableCalled_ = false;
        runtime.Dispatch(&Component::OnDisable, *this);
    }
}

RoutineHandle Component::StartCoroutine(Routine routine) {
    // Like the hooks, routines only run on active objects.
    if (!gameObject_->activeInHierarchy() || destroyed_) return {};
    return gameObject_->runtime_.routines().Start(*this, std::move(routine));
}

void Component::StopCoroutine(RoutineHandle handle) { gameObject_->runtime_.routines().Stop(handle); }
void Component::StopAllCoroutines() { gameObject_->runtime_.routines().StopAllOf(*this); }

}  // namespace engine
