/*
 * Keeps lists of registered animators and animations and advances the active ones in each
 * AfterRoutines call, animators first. Removing an entry only nulls its slot, and empty slots are
 * dropped at the start of the next call. The entries are raw pointers the service does not own, so
 * a component has to remove itself before it is destroyed.
 */
#include "engine/anim/animation_service.h"

#include <algorithm>

#include "engine/anim/animation.h"
#include "engine/anim/animator.h"
#include "engine/core/runtime.h"
#include "engine/core/time.h"
#include "engine/graphics/render_registry.h"

namespace engine {

namespace {
template <class T>
void AddOnce(std::vector<T*>& list, T* item) {
    if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}
template <class T>
void RemoveItem(std::vector<T*>& list, T* item) {
    // Entries are nulled, not erased, so removal during a pass is safe.
    for (T*& p : list)
        if (p == item) p = nullptr;
}
template <class T>
void Compact(std::vector<T*>& list) {
    list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
}
}  // namespace

void AnimationService::Add(Animator* animator) { AddOnce(animators_, animator); }
void AnimationService::Remove(Animator* animator) { RemoveItem(animators_, animator); }
void AnimationService::Add(Animation* animation) { AddOnce(animations_, animation); }
void AnimationService::Remove(Animation* animation) { RemoveItem(animations_, animation); }

void AnimationService::AfterRoutines(const TimeState& time) {
    Compact(animators_);
    Compact(animations_);
    const RenderRegistry* registry = Runtime::Current().FindService<RenderRegistry>();
    // With no render registry the frame counts as drawn.
    const bool drawn = !registry || registry->drawn();
    // Goes by index and rereads the size, because a component added during the pass may reallocate
    // the list, which would break iterators, and a removed one leaves a null here.
    for (size_t i = 0; i < animators_.size(); ++i) {
        Animator* a = animators_[i];
        if (!a || !a->isActiveAndEnabled()) continue;
        a->Advance(a->updateMode() == AnimatorUpdateMode::UnscaledTime ? time.unscaledDeltaTime : time.deltaTime,
                   drawn);
    }
    for (size_t i = 0; i < animations_.size(); ++i) {
        Animation* a = animations_[i];
        if (!a || !a->isActiveAndEnabled()) continue;
        a->Advance(a->unscaledTime() ? time.unscaledDeltaTime : time.deltaTime);
    }
}

}  // namespace engine
