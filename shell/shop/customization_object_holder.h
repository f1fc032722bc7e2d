#pragma once
// A reference to an engine asset that an item uses: linked directly, or
// fetched from the assets by path when the link is empty.
//
// What can be linked: a live scene object or component, an object
// template, a material or a texture. GetObject<T>() resolves the holder as
// a T:
//   - an empty link (or a link to a destroyed object) loads the T at
//     `resourcesPath` (templates, materials and textures by name, as
//     Template::Load, Material::Load and TextureAsset::Load take it);
//   - a link that is a T is returned as it is;
//   - a component type asked of a linked scene object gives that object's
//     component, and the scene-object type asked of a linked component gives
//     the object that carries it;
//   - anything else resolves to nothing.
//
// Authored as {"objectReference": {"template" | "material" | "texture": NAME},
//              "resourcesPath": NAME}, either member optional.
#include <memory>
#include <string>
#include <type_traits>
#include <variant>

#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/template.h"
#include "engine/graphics/material.h"
#include "shell/shop/texture_asset.h"

namespace MorvaneNamespace {

class CustomizationObjectHolder {
public:
    using ObjectReference = std::variant<std::monostate, engine::Ref<engine::Object>, const engine::Template*,
                                         std::shared_ptr<engine::Material>, std::shared_ptr<const TextureAsset>>;

    ObjectReference objectReference;
    std::string resourcesPath;

    // What GetObject<T> hands out: shared assets by shared pointer,
    // templates and live objects by plain (non-owning) pointer.
    template <class T>
    using Handle = std::conditional_t<std::is_same_v<T, engine::Material>, std::shared_ptr<engine::Material>,
                   std::conditional_t<std::is_same_v<T, TextureAsset>, std::shared_ptr<const TextureAsset>,
                   std::conditional_t<std::is_same_v<T, engine::Template>, const engine::Template*, T*>>>;

    template <class T>
    Handle<T> GetObject() const;

private:
    bool ReferenceIsEmpty() const;
};

template <class T>
CustomizationObjectHolder::Handle<T> CustomizationObjectHolder::GetObject() const {
    if (ReferenceIsEmpty()) {
        if (resourcesPath.empty()) return nullptr;
        if constexpr (std::is_same_v<T, engine::Material>) return engine::Material::Load(resourcesPath);
        else if constexpr (std::is_same_v<T, TextureAsset>) return TextureAsset::Load(resourcesPath);
        else if constexpr (std::is_same_v<T, engine::Template>) return engine::Template::Load(resourcesPath);
        else return nullptr;  // live objects are not kept in the assets
    }
    if constexpr (std::is_same_v<T, engine::Material>) {
        if (auto* m = std::get_if<std::shared_ptr<engine::Material>>(&objectReference)) return *m;
        return nullptr;
    } else if constexpr (std::is_same_v<T, TextureAsset>) {
        if (auto* t = std::get_if<std::shared_ptr<const TextureAsset>>(&objectReference)) return *t;
        return nullptr;
    } else if constexpr (std::is_same_v<T, engine::Template>) {
        if (auto* t = std::get_if<const engine::Template*>(&objectReference)) return *t;
        return nullptr;
    } else {
        static_assert(std::is_base_of_v<engine::Object, T>, "a holder resolves assets or live engine objects");
        const auto* ref = std::get_if<engine::Ref<engine::Object>>(&objectReference);
        engine::Object* object = ref ? ref->get() : nullptr;
        if (!object) return nullptr;
        if (T* same = dynamic_cast<T*>(object)) return same;
        if constexpr (std::is_base_of_v<engine::Component, T>) {
            if (auto* owner = dynamic_cast<engine::GameObject*>(object)) return owner->GetComponent<T>();
        }
        if constexpr (std::is_same_v<T, engine::GameObject>) {
            if (auto* component = dynamic_cast<engine::Component*>(object)) return component->gameObject();
        }
        return nullptr;
    }
}

}  // namespace MorvaneNamespace

namespace engine {
template <>
struct FieldCodec<MorvaneNamespace::CustomizationObjectHolder> {
    static void Read(const Json& v, MorvaneNamespace::CustomizationObjectHolder& out, BindContext& ctx);
};
}  // namespace engine
