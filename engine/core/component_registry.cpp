#include "engine/core/component_registry.h"

#include <vector>

#include "engine/core/log.h"
#include "engine/core/transform.h"

namespace engine {

namespace {
std::vector<ComponentType>& Types() {
    static std::vector<ComponentType> types;
    return types;
}
}  // namespace

namespace ComponentRegistry {

const ComponentType* Find(std::string_view name) {
    for (const ComponentType& t : Types())
        if (t.name == name) return &t;
    return nullptr;
}

bool Add(ComponentType type) {
    if (Find(type.name)) {
        Log::Error("Component type \"" + std::string(type.name) + "\" is registered twice");
        return false;
    }
    Types().push_back(std::move(type));
    return true;
}

}  // namespace ComponentRegistry

}  // namespace engine
