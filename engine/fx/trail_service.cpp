/*
 * Holds the list of enabled trails and samples them all with one shared clock value per Render.
 * Reserve and Release track how many trails exist, while Add and Remove track which are enabled.
 * When the registry reports nothing drawn, trails are not sampled, so old points also stay until
 * the next drawn frame.
 */
#include "engine/fx/trail_service.h"

#include <algorithm>

#include "engine/core/runtime.h"
#include "engine/fx/trail_renderer.h"
#include "engine/graphics/render_registry.h"

namespace engine {

void TrailService::Reserve() {
    ++known_;
    // Capacity at least doubles: going from 4 to 5 known trails reserves 8.
    if (trails_.capacity() < known_) trails_.reserve(std::max(known_, 2 * trails_.capacity()));
}
void TrailService::Release() {
    if (known_ > 0) --known_;
}
void TrailService::Add(TrailRenderer* trail) {
    if (std::find(trails_.begin(), trails_.end(), trail) != trails_.end()) return;
    // Removed trails wait as nulls until Render; make room from them first.
    if (trails_.size() == trails_.capacity())
        trails_.erase(std::remove(trails_.begin(), trails_.end(), nullptr), trails_.end());
    trails_.push_back(trail);
}
void TrailService::Remove(TrailRenderer* trail) {
    // Nulling leaves the other entries in place, so a removal while Render is looping shifts
    // nothing.
    for (TrailRenderer*& t : trails_)
        if (t == trail) t = nullptr;
}
void TrailService::Render() {
    trails_.erase(std::remove(trails_.begin(), trails_.end(), nullptr), trails_.end());
    const Runtime& runtime = Runtime::Current();
    // Points are only ever drawn: with nothing drawing, none are laid.
    if (const RenderRegistry* registry = runtime.FindService<RenderRegistry>(); registry && !registry->drawn()) return;
    const TimeState& time = runtime.time();
    const float now = static_cast<float>(time.time) + time.deltaTime;
    for (TrailRenderer* t : trails_)
        if (t && t->isActiveAndEnabled()) t->Sample(now);
}

}  // namespace engine
