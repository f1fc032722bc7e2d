/*
 * Works out the combined fade and input gating of an object by walking from it up through its
 * ancestors and merging the enabled groups found in an index of live ones.
 */
#include "engine/ui/canvas_group.h"

#include "engine/core/component_registry.h"
#include "engine/core/field_codecs.h"
#include "engine/core/game_object.h"
#include "engine/math/mathf.h"
#include "engine/ui/host_index.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(CanvasGroup);

namespace {
// Never destroyed: components may outlive static destruction order.
HostIndex& Groups() {
    static HostIndex& index = *new HostIndex;
    return index;
}
}  // namespace

CanvasGroup::CanvasGroup() { Groups().Add(*this); }
CanvasGroup::~CanvasGroup() { Groups().Remove(*this); }

const CanvasGroup* CanvasGroup::EnabledOn(const GameObject& object) {
    const CanvasGroup* g = Groups().Find<CanvasGroup>(object);
    return g && g->enabled() ? g : nullptr;
}

void CanvasGroup::DeclareFields(Fields<CanvasGroup>& f) {
    f("alpha", &CanvasGroup::alpha_)("blocksRaycasts", &CanvasGroup::blocksRaycasts_)(
        "interactable", &CanvasGroup::interactable_)("ignoreParentGroups", &CanvasGroup::ignoreParentGroups_);
}

// Only NaN differs from itself; it becomes 0, so it cannot spread through the product in EffectOn.
void CanvasGroup::SetAlpha(float alpha) { alpha_ = alpha != alpha ? 0.0f : Mathf::Clamp01(alpha); }

CanvasGroup::Effect CanvasGroup::EffectOn(const GameObject& object) {
    Effect e;
    for (const Transform* t = object.transform(); t; t = t->parent()) {
        const CanvasGroup* g = EnabledOn(*t->gameObject());
        if (!g) continue;
        // Two nested groups at alpha 0.5 give 0.25.
        e.alpha *= g->alpha_;
        e.blocksRaycasts = e.blocksRaycasts && g->blocksRaycasts_;
        e.interactable = e.interactable && g->interactable_;
        // Tested after the group's own values are merged in, so a group that ignores its parents
        // still counts itself.
        if (g->ignoreParentGroups_) break;
    }
    return e;
}

}  // namespace engine
