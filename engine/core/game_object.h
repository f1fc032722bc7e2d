#pragma once
// A scene object: a name, a tag, a layer (0-31), an own active flag, a
// Transform and components. The Runtime owns every scene object; code holds
// them through Ref<GameObject>.
//
// An inactive object loaded from a scene may hold its authored children as
// their description until they are needed (scene_loader.h): every way of
// reaching them (child walks, Find, the activation) builds them first, so
// callers see what an eager build gives.
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace engine {

class Component;
class Transform;
class Runtime;
struct DeferredChildren;

class GameObject final : public Object {
public:
    ~GameObject() override;

    // A new, active, empty object in the active scene of the current runtime.
    static GameObject* Create(std::string_view name = "GameObject", Transform* parent = nullptr);
    // First object with this name in any loaded scene, active or not, in
    // creation order.
    static GameObject* Find(std::string_view name);
    // Every live object with this tag.
    static void FindWithTag(std::string_view tag, std::vector<GameObject*>& out);

    Transform* transform() const { return transform_; }

    std::string_view tag() const { return tag_; }
    void SetTag(std::string_view tag) { tag_.assign(tag); }
    bool CompareTag(std::string_view tag) const { return tag_ == tag; }
    int layer() const { return layer_; }
    void SetLayer(int layer);
    // Counts changes of any object's layer, for caches sorted by layer.
    static uint64_t layerChanges();

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);

    // False while a loader is still building the object.
    bool live() const { return live_; }
    // Id of the scene the object belongs to (see SceneManager).
    int sceneHandle() const { return sceneHandle_; }

    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto owned = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = owned.get();
        Attach(std::move(owned));
        return raw;
    }
    // Takes a component built elsewhere (the scene loader's factories).
    Component* AddComponent(std::unique_ptr<Component> component) { return Attach(std::move(component)); }

    template <class T>
    T* GetComponent() const {
        for (const auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !IsGone(*c)) return t;
        return nullptr;
    }
    template <class T>
    void GetComponents(std::vector<T*>& out) const {
        for (const auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !IsGone(*c)) out.push_back(t);
    }
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const;
    // Calls f(T&) for each component GetComponentsInChildren would list, in
    // the same order, without collecting them: for per-frame callers.
    template <class T, class F>
    void ForEachComponentInChildren(F&& f, bool includeInactive = false) const;
    template <class T>
    T* GetComponentInParent() const;

    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    int childCount() const;
    GameObject* child(int index) const;

private:
    friend class Runtime;
    friend class Transform;
    friend class Component;
    friend class SceneLoader;
    friend struct DeferredChildren;

    GameObject(Runtime& runtime, std::string_view name, int sceneHandle);
    Component* Attach(std::unique_ptr<Component> component);
    static bool IsGone(const Component& c);
    // Re-derives activeInHierarchy for this subtree and runs the hooks of
    // whatever changed.
    void RefreshActive(bool parentActive);
    void OnParentChanged(bool wasActive);
    const GameObject* parentObject() const;
    bool hasDeferredChildren() const { return deferred_ != nullptr; }

    Runtime& runtime_;
    Transform* transform_ = nullptr;
    std::vector<std::unique_ptr<Component>> components_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    int sceneHandle_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    bool live_ = false;  // false while a loader is still building it
    std::unique_ptr<DeferredChildren> deferred_;  // authored children not built yet
};

// Below an object inactive in the hierarchy everything is inactive, so a
// search for active components ends there (and leaves deferred children
// unbuilt).
template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (T* t = GetComponent<T>()) return t;
    for (int i = 0; i < childCount(); ++i) {
        if (T* t = child(i)->GetComponentInChildren<T>(includeInactive)) return t;
    }
    return nullptr;
}

template <class T>
void GameObject::GetComponentsInChildren(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return;
    GetComponents<T>(out);
    for (int i = 0; i < childCount(); ++i) child(i)->GetComponentsInChildren<T>(out, includeInactive);
}

template <class T, class F>
void GameObject::ForEachComponentInChildren(F&& f, bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return;
    for (const auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get()); t && !IsGone(*c)) f(*t);
    for (int i = 0; i < childCount(); ++i) child(i)->ForEachComponentInChildren<T>(f, includeInactive);
}

template <class T>
T* GameObject::GetComponentInParent() const {
    for (const GameObject* o = this; o; o = o->parentObject())
        if (T* t = o->GetComponent<T>()) return t;
    return nullptr;
}

template <class T>
T* Component::GetComponent() const {
    return gameObject_->GetComponent<T>();
}

}  // namespace engine

#include "engine/core/transform.h"
