#pragma once
// Long-lived components that exist once per scene or per process derive
// from SingletonBehaviour<T>: the first live object of each type becomes
// T::Instance(), later duplicates remove themselves at the end of the
// frame, and every instance joins one shared registry through which the
// four moments of a level can be announced to all of them at once.
//
// SingletonBehaviour<> (the void specialisation) is the non-generic base
// that holds the registry and the level hooks.
#include <vector>

#include "engine/core/component.h"
#include "engine/core/runtime.h"

namespace MorvaneNamespace {

template <class T = void>
class SingletonBehaviour;

template <>
class SingletonBehaviour<void> : public engine::Component {
public:
    static void TriggerLevelInitialized();
    static void TriggerLevelStarted();
    static void TriggerLevelFinished(bool success);
    static void TriggerLevelClosed();

protected:
    // All registered singletons of every type, in registration order.
    static std::vector<SingletonBehaviour*>& singletons();

    virtual void OnLevelInitialized() {}
    virtual void OnLevelStarted() {}
    virtual void OnLevelFinished(bool /*success*/) {}
    virtual void OnLevelClosed() {}
};

template <class T>
class SingletonBehaviour : public SingletonBehaviour<void> {
public:
    // None until the first object of T is created; after that object is
    // destroyed it compares equal to none until the next one takes over.
    static T* Instance() { return instance_.get(); }

protected:
    // Subclasses with creation work of their own call this first.
    void Awake() override {
        if (instance_ == nullptr) {
            instance_ = static_cast<T*>(this);
            singletons().push_back(this);
        } else if (instance_.get() != this) {
            engine::Runtime::Current().Destroy(this);
        }
    }
    void OnDestroy() override { std::erase(singletons(), static_cast<SingletonBehaviour<void>*>(this)); }

private:
    static inline engine::Ref<T> instance_;
};

}  // namespace MorvaneNamespace

// The game layer's plain singleton base: the same instance rule, without
// registry or level hooks.
namespace Core {

template <class T>
class SingletonBehaviour : public engine::Component {
public:
    static T* Instance() { return instance_.get(); }
    static bool IsInstanceExists() { return instance_ != nullptr; }

protected:
    void Awake() override {
        if (IsInstanceExists()) {
            engine::Runtime::Current().Destroy(this);
        } else {
            instance_ = static_cast<T*>(this);
        }
    }
    void OnDestroy() override {
        if (instance_.get() == this) instance_ = nullptr;
    }
    static void SetInstance(T* instance) { instance_ = instance; }

private:
    static inline engine::Ref<T> instance_;
};

}  // namespace Core
