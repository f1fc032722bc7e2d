#pragma once
// Component types by scene-file name. Each component class registers
// itself once in its .cpp with ENGINE_REGISTER_COMPONENT(Type).
#include <functional>
#include <memory>
#include <string_view>

#include "engine/core/component.h"
#include "engine/core/fields.h"

namespace engine {

struct ComponentType {
    std::string_view name;
    std::function<std::unique_ptr<Component>()> create;
    FieldSet fields;
};

namespace ComponentRegistry {
const ComponentType* Find(std::string_view name);
bool Add(ComponentType type);

template <class T>
bool Register() {
    return Add({T::kTypeName, [] { return std::unique_ptr<Component>(new T()); }, FieldsOf<T>()});
}
}  // namespace ComponentRegistry

#define ENGINE_REGISTER_COMPONENT(Type) \
    [[maybe_unused]] static const bool kRegistered_##Type = ::engine::ComponentRegistry::Register<Type>()

}  // namespace engine
