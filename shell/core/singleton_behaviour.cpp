#include "shell/core/singleton_behaviour.h"

namespace MorvaneNamespace {

std::vector<SingletonBehaviour<>*>& SingletonBehaviour<>::singletons() {
    static std::vector<SingletonBehaviour*>* list = [] {
        auto* v = new std::vector<SingletonBehaviour*>();
        v->reserve(8);
        return v;
    }();
    return *list;
}

// The count is read again before every step: a singleton registered by a
// hook is reached in the same dispatch.
void SingletonBehaviour<>::TriggerLevelInitialized() {
    for (size_t i = 0; i < singletons().size(); ++i) singletons()[i]->OnLevelInitialized();
}
void SingletonBehaviour<>::TriggerLevelStarted() {
    for (size_t i = 0; i < singletons().size(); ++i) singletons()[i]->OnLevelStarted();
}
void SingletonBehaviour<>::TriggerLevelFinished(bool success) {
    for (size_t i = 0; i < singletons().size(); ++i) singletons()[i]->OnLevelFinished(success);
}
void SingletonBehaviour<>::TriggerLevelClosed() {
    for (size_t i = 0; i < singletons().size(); ++i) singletons()[i]->OnLevelClosed();
}

}  // namespace MorvaneNamespace
