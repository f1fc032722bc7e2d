/*
 * Keeps a scene object's components, layer and active state consistent, and searches the runtime's
 * objects by name or tag. SetActive and OnParentChanged both lead to RefreshActive, which derives
 * the new state from the parent's, runs the hooks and then descends into the children. Attach runs
 * the same wake and enable steps for a component added to an object that is already active. Hooks
 * may change the object while these methods run, so flags are set before a dispatch and tested
 * again after it.
 */
#include "engine/core/game_object.h"

#include <atomic>

#include "engine/core/component.h"
#include "engine/core/deferred_children.h"
#include "engine/core/runtime.h"

namespace engine {

GameObject::GameObject(Runtime& runtime, std::string_view name, int sceneHandle)
    : Object(name), runtime_(runtime), sceneHandle_(sceneHandle) {
    // The transform goes in first, which makes it the last component destroyed. It is wired up by
    // hand, not through Attach, so no hook runs during construction.
    auto transform = std::make_unique<Transform>();
    transform_ = transform.get();
    transform_->gameObject_ = this;
    transform_->SetName(name);
    components_.push_back(std::move(transform));
}

GameObject::~GameObject() {
    // Later components may refer to earlier ones (all to the transform).
    while (!components_.empty()) components_.pop_back();
}

GameObject* GameObject::Create(std::string_view name, Transform* parent) {
    return Runtime::Current().CreateObject(name, parent);
}

// Deferred children that could hold a match are built on the way; they
// land right behind their owner, so the walk meets them in eager order.
GameObject* GameObject::Find(std::string_view name) {
    Runtime& runtime = Runtime::Current();
    // The size is read anew on each pass because building deferred children adds to objects_
    // during the walk.
    for (size_t i = 0; i < runtime.objects_.size(); ++i) {
        GameObject* o = runtime.objects_[i].get();
        if (!o->live_) continue;
        if (o->name() == name) return o;
        if (o->deferred_ && o->deferred_->MayHoldName(name)) runtime.BuildDeferredChildren(*o);
    }
    return nullptr;
}

// Matches are appended; what out already holds stays.
void GameObject::FindWithTag(std::string_view tag, std::vector<GameObject*>& out) {
    Runtime& runtime = Runtime::Current();
    for (size_t i = 0; i < runtime.objects_.size(); ++i) {
        GameObject* o = runtime.objects_[i].get();
        if (!o->live_) continue;
        if (o->tag_ == tag) out.push_back(o);
        if (o->deferred_ && o->deferred_->MayHoldTag(tag)) runtime.BuildDeferredChildren(*o);
    }
}

namespace {
std::atomic<uint64_t> layerChangeCount{0};
}  // namespace

void GameObject::SetLayer(int layer) {
    // Layer 40 becomes 31 and -3 becomes 0. The comparison uses the clamped value, so asking for
    // 40 on layer 31 counts as no change.
    const int clamped = layer < 0 ? 0 : (layer > 31 ? 31 : layer);
    if (clamped == layer_) return;
    layer_ = clamped;
    layerChangeCount.fetch_add(1, std::memory_order_relaxed);
}

uint64_t GameObject::layerChanges() { return layerChangeCount.load(std::memory_order_relaxed); }

bool GameObject::IsGone(const Component& c) { return c.destroyed_; }

int GameObject::childCount() const { return transform_->childCount(); }
GameObject* GameObject::child(int index) const { return transform_->GetChild(index)->gameObject(); }

const GameObject* GameObject::parentObject() const {
    return transform_->parent() ? transform_->parent()->gameObject() : nullptr;
}

Component* GameObject::Attach(std::unique_ptr<Component> component) {
    Component* raw = component.get();
    raw->gameObject_ = this;
    components_.push_back(std::move(component));
    // On an object that is not live or not active the hooks wait until RefreshActive turns it on.
    if (live_ && activeInHierarchy_) {
        runtime_.OnAwake(*raw);
        // OnAwake may have disabled or destroyed the component, switched the object off, or
        // already led to OnEnable through a nested activation, hence the full check.
        if (raw->enabled_ && !raw->enableCalled_ && activeInHierarchy_ && !raw->destroyed_) {
            raw->enableCalled_ = true;
            runtime_.Dispatch(&Component::OnEnable, *raw);
        }
    }
    return raw;
}

void GameObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    const GameObject* parent = parentObject();
    RefreshActive(parent ? parent->activeInHierarchy_ : true);
}

void GameObject::RefreshActive(bool parentActive) {
    const bool now = live_ && parentActive && activeSelf_;
    // An unchanged state ends the descent: activating a parent does not touch the subtree of a
    // child whose own flag is off.
    if (now == activeInHierarchy_) return;
    // Built before the hooks and the child loop below, so that both find the children in place.
    if (now && deferred_) runtime_.BuildDeferredChildren(*this);
    activeInHierarchy_ = now;
    // Index loops: hooks may add components or children as we go.
    if (now) {
        // If a hook deactivates the object, the nested call has already run the OnDisable hooks,
        // and this loop stops.
        for (size_t i = 0; i < components_.size() && activeInHierarchy_; ++i) {
            Component& c = *components_[i];
            if (c.destroyed_) continue;
            if (!c.awake_) runtime_.OnAwake(c);
            if (c.enabled_ && !c.enableCalled_ && activeInHierarchy_ && !c.destroyed_) {
                c.enableCalled_ = true;
                runtime_.Dispatch(&Component::OnEnable, c);
            }
        }
    } else {
        for (size_t i = 0; i < components_.size(); ++i) {
            Component& c = *components_[i];
            // Only components that had OnEnable get OnDisable; clearing the flag first keeps a
            // nested call from running it twice.
            if (c.enableCalled_) {
                c.enableCalled_ = false;
                runtime_.Dispatch(&Component::OnDisable, c);
            }
        }
        runtime_.routines().StopAllOnObject(*this);
    }
    // Passes on the member, not now, since a hook may have changed the state in the meantime.
    for (size_t i = 0; i < transform_->children_.size(); ++i)
        transform_->children_[i]->gameObject()->RefreshActive(activeInHierarchy_);
}

void GameObject::OnParentChanged(bool /*wasActive*/) {
    const GameObject* parent = parentObject();
    // An object moved to the root keeps the scene it was in, and its missing parent counts as
    // active.
    if (parent) sceneHandle_ = parent->sceneHandle_;
    RefreshActive(parent ? parent->activeInHierarchy_ : true);
}

}  // namespace engine
