#include "engine/core/component_registry.h"

#include <deque>
#include <unordered_map>

#include "engine/core/log.h"
#include "engine/core/transform.h"

namespace engine {

namespace {
// A deque keeps every registered type where it is: callers hold on to them.
std::deque<ComponentType>& Types() {
    static std::deque<ComponentType> types;
    return types;
}
// Loaders look a type up for every component they build.
std::unordered_map<std::string_view, const ComponentType*>& ByName() {
    static std::unordered_map<std::string_view, const ComponentType*> byName;
    return byName;
}
}  // namespace

namespace ComponentRegistry {

const ComponentType* Find(std::string_view name) {
    const auto& byName = ByName();
    auto it = byName.find(name);
    return it == byName.end() ? nullptr : it->second;
}

bool Add(ComponentType type) {
    if (Find(type.name)) {
        Log::Error("Component type \"" + std::string(type.name) + "\" is registered twice");
        return false;
    }
    const ComponentType& added = Types().emplace_back(std::move(type));
    ByName().emplace(added.name, &added);
    return true;
}

}  // namespace ComponentRegistry

}  // namespace engine
