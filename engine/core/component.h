#pragma once
// A component is a piece of behaviour on a scene object. The runtime calls
// its hooks at fixed moments:
//
//   Awake        once, when the object is first active in the hierarchy
//   OnEnable     each time it becomes enabled and active
//   Start        once, before its first Update (enabled components only)
//   FixedUpdate  every physics step, before the physics world steps
//   Update       every frame
//   LateUpdate   every frame, after routines and tweens
//   OnTriggerEnter / OnTriggerExit / OnCollisionEnter   after a physics step
//   OnDisable    when disabled, deactivated or about to be destroyed
//   OnDestroy    once, when destroyed (only if Awake ran)
//
// Components of an object that is inactive in the hierarchy exist but are
// not awake: no hook runs until the object is first activated.
#include <array>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "engine/core/fields.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"

namespace engine {

class GameObject;
class Transform;
class Collider;
struct Collision;

class Component : public Object {
public:
    ~Component() override;

    GameObject* gameObject() const { return gameObject_; }
    Transform* transform() const;
    std::string_view tag() const;
    bool CompareTag(std::string_view tag) const;

    // Type name as registered for scene files ("PathFollower").
    virtual std::string_view typeName() const = 0;

    bool enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // Enabled, awake and on an object active in the hierarchy.
    bool isActiveAndEnabled() const;

    // Routines run once a frame, after Update, until they finish or the
    // object is deactivated or destroyed.
    RoutineHandle StartCoroutine(Routine routine);
    void StopCoroutine(RoutineHandle handle);
    void StopAllCoroutines();

    template <class T>
    T* GetComponent() const;

    // The per-frame hooks, as bits: the runtime calls a hook only on
    // components whose type declares it.
    enum FrameHook : std::uint8_t { kFixedUpdate = 1, kUpdate = 2, kLateUpdate = 4, kAllFrameHooks = 7 };
    static constexpr int kFrameHookCount = 3;
    virtual std::uint8_t declaredFrameHooks() const { return kAllFrameHooks; }

protected:
    Component() = default;

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnTriggerEnter(Collider& /*other*/) {}
    virtual void OnTriggerExit(Collider& /*other*/) {}
    virtual void OnCollisionEnter(const Collision& /*collision*/) {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

private:
    friend class GameObject;
    friend class Runtime;
    friend class ContactDispatch;

    GameObject* gameObject_ = nullptr;
    bool enabled_ = true;
    bool awake_ = false;
    bool started_ = false;
    bool enableCalled_ = false;  // OnEnable ran and OnDisable is owed
    bool destroyed_ = false;     // OnDestroy ran
    std::uint8_t frameHooks_ = 0;  // declaredFrameHooks(), read once on waking
    std::array<int, kFrameHookCount> hookSlots_{-1, -1, -1};  // slots in the runtime's hook lists
};

// Whether a component type (or a base below Component) declares a hook:
// naming an inherited member gives a pointer to the declaring class's member.
template <class Declared>
constexpr bool DeclaresFrameHook() {
    return !std::is_same_v<Declared, void (Component::*)()>;
}

// Gives a component class its scene-file type name. Put it in the class body.
#define ENGINE_COMPONENT(Type)                                            \
public:                                                                   \
    static constexpr std::string_view kTypeName = #Type;                  \
    std::string_view typeName() const override { return kTypeName; }      \
    std::uint8_t declaredFrameHooks() const override {                    \
        return static_cast<std::uint8_t>(                                 \
            (::engine::DeclaresFrameHook<decltype(&Type::FixedUpdate)>()  \
                 ? ::engine::Component::kFixedUpdate                      \
                 : 0) |                                                   \
            (::engine::DeclaresFrameHook<decltype(&Type::Update)>()       \
                 ? ::engine::Component::kUpdate                           \
                 : 0) |                                                   \
            (::engine::DeclaresFrameHook<decltype(&Type::LateUpdate)>()   \
                 ? ::engine::Component::kLateUpdate                       \
                 : 0));                                                   \
    }                                                                     \
                                                                          \
private:

}  // namespace engine

#include "engine/core/game_object.h"
