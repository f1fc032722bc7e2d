/*
 * Converts authored JSON values into typed C++ members, with one FieldCodec specialisation per
 * kind of type. Read gets the JSON value, the member to fill and a BindContext; a wrong shape or
 * range ends in ctx.Fail, which throws, so the code after a check can rely on it. Compound types
 * lean on simpler readers: enums on their underlying integer, lists on their element's codec,
 * vectors, rotations and rects on detail::ReadFloats. References finish later than the rest: Read
 * empties the slot and queues a callback that fills it once the objects exist.
 */
#pragma once
// FieldCodec specialisations for the engine's basic types. Include this
// where a class declares its fields.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/math/color.h"
#include "engine/math/quaternion.h"
#include "engine/math/rect.h"

namespace engine {

namespace detail {
float ReadFloat(const Json& v, BindContext& ctx);
void ReadFloats(const Json& v, BindContext& ctx, float* out, size_t minCount, size_t maxCount);
}  // namespace detail

template <>
struct FieldCodec<bool> {
    static void Read(const Json& v, bool& out, BindContext& ctx) {
        if (!v.is_boolean()) ctx.Fail("expected true or false");
        out = v.get<bool>();
    }
};

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static void Read(const Json& v, T& out, BindContext& ctx) {
        if (!v.is_number_integer()) ctx.Fail("expected a whole number");
        // Non-negative numbers parsed from text are stored as unsigned, so large ones are compared
        // here without passing through a signed type. For a uint8_t field 255 is accepted and 256
        // fails.
        if (v.is_number_unsigned()) {
            const auto u = v.get<unsigned long long>();
            if (u > static_cast<unsigned long long>(std::numeric_limits<T>::max())) ctx.Fail("number out of range");
            out = static_cast<T>(u);
            return;
        }
        const auto i = v.get<long long>();
        // The upper bound is compared as unsigned, and only for i > 0, because a negative i would
        // turn into a huge number. An int8_t field takes -128 but not -129, and an unsigned field
        // rejects -1.
        if (i < static_cast<long long>(std::numeric_limits<T>::min()) ||
            (i > 0 && static_cast<unsigned long long>(i) > static_cast<unsigned long long>(std::numeric_limits<T>::max())))
            ctx.Fail("number out of range");
        out = static_cast<T>(i);
    }
};

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static void Read(const Json& v, T& out, BindContext& ctx) { out = static_cast<T>(detail::ReadFloat(v, ctx)); }
};

// Enumerations are authored as their integer values.
template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_enum_v<T>>> {
    static void Read(const Json& v, T& out, BindContext& ctx) {
        std::underlying_type_t<T> raw{};
        FieldCodec<std::underlying_type_t<T>>::Read(v, raw, ctx);
        out = static_cast<T>(raw);
    }
};

template <>
struct FieldCodec<std::string> {
    static void Read(const Json& v, std::string& out, BindContext& ctx) {
        if (!v.is_string()) ctx.Fail("expected a string");
        out = v.get<std::string>();
    }
};

template <>
struct FieldCodec<Vector2> {
    // Writes through a pointer to x, so the members must be consecutive floats in authored order;
    // Vector3 and Rect depend on the same.
    static void Read(const Json& v, Vector2& out, BindContext& ctx) { detail::ReadFloats(v, ctx, &out.x, 2, 2); }
};
template <>
struct FieldCodec<Vector3> {
    static void Read(const Json& v, Vector3& out, BindContext& ctx) { detail::ReadFloats(v, ctx, &out.x, 3, 3); }
};
// Rotations are authored as Euler angles in degrees.
template <>
struct FieldCodec<Quaternion> {
    static void Read(const Json& v, Quaternion& out, BindContext& ctx) {
        Vector3 e;
        detail::ReadFloats(v, ctx, &e.x, 3, 3);
        out = Quaternion::Euler(e);
    }
};
// [r, g, b] or [r, g, b, a] in 0..1, or "#rrggbb" / "#rrggbbaa".
template <>
struct FieldCodec<Color> {
    static void Read(const Json& v, Color& out, BindContext& ctx);
};
template <>
struct FieldCodec<Rect> {
    static void Read(const Json& v, Rect& out, BindContext& ctx) { detail::ReadFloats(v, ctx, &out.x, 4, 4); }
};

template <class T>
struct FieldCodec<std::vector<T>> {
    static void Read(const Json& v, std::vector<T>& out, BindContext& ctx) {
        if (!v.is_array()) ctx.Fail("expected a list");
        out.clear();
        // Sized once, before any element is read: a Ref element keeps its own address for later,
        // and growing the list afterwards would move it.
        out.resize(v.size());
        for (size_t i = 0; i < v.size(); ++i) {
            BindContext::Scope scope(ctx, i);
            FieldCodec<T>::Read(v[i], out[i], ctx);
        }
    }
};

namespace detail {
std::string ReadReference(const Json& v, BindContext& ctx);
}

// {"ref": "id"} names an object of the same file by its id (or its name);
// "id/Child/Path" reaches into its children. null leaves the field empty.
template <class T>
struct FieldCodec<Ref<T>> {
    static void Read(const Json& v, Ref<T>& out, BindContext& ctx) {
        out = nullptr;
        if (v.is_null()) return;
        std::string reference = detail::ReadReference(v, ctx);
        // Copied because ctx.path() has moved on by the time the callback runs.
        const std::string where = ctx.path();
        // The member must stay at this address until the reference is resolved, and ctx must live
        // as long.
        Ref<T>* slot = &out;
        ctx.DeferReference(std::move(reference), [slot, where, &ctx](GameObject* object) {
            if (!object) return;
            if constexpr (std::is_same_v<T, GameObject>) {
                (void)ctx;  // only a component reference can miss and warn
                *slot = object;
            } else {
                // A missing component only warns and leaves the slot empty; loading goes on.
                T* component = object->GetComponent<T>();
                if (!component) {
                    ctx.Warn(where + ": \"" + std::string(object->name()) + "\" has no " + std::string(T::kTypeName));
                    return;
                }
                *slot = component;
            }
        });
    }
};

}  // namespace engine
