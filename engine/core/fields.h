#pragma once
// Authored fields: each component (or asset) class declares the fields a
// scene file may set, once, next to the class:
//
//   class PathFollower : public engine::Component {
//       ENGINE_COMPONENT(PathFollower)
//   public:
//       static void DeclareFields(engine::Fields<PathFollower>& f) {
//           f("_speed", &PathFollower::_speed)("_target", &PathFollower::_target);
//       }
//   };
//
// and the loader binds JSON values to them through FieldCodec<T>, which
// knows numbers, strings, vectors, colours, enums, lists, templates and
// references to other objects and components ({"ref": "id"} or
// {"ref": "id/Child/Path"}). A codec for a new type is a specialisation of
// FieldCodec with a static Read(const Json&, T&, BindContext&).
#include <charconv>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/object.h"

namespace engine {

using Json = nlohmann::json;
class GameObject;

// A malformed value: `where` is the JSON path of the bad value.
class LoadError : public std::runtime_error {
public:
    LoadError(std::string where, const std::string& message)
        : std::runtime_error(message), where_(std::move(where)) {}
    const std::string& where() const { return where_; }

private:
    std::string where_;
};

// What a codec may ask of the loader while it binds one value.
class BindContext {
public:
    virtual ~BindContext() = default;
    // JSON path of the value being bound ("/objects/2/components/0/_speed").
    const std::string& path() const { return path_; }
    [[noreturn]] void Fail(const std::string& message) const { throw LoadError(path_, message); }
    virtual void Warn(const std::string& message) const = 0;
    // Runs `resolve` once every object of the file exists, with the object
    // the reference names (null when it does not resolve: a warning).
    virtual void DeferReference(std::string reference, std::function<void(GameObject*)> resolve) = 0;

    // Descends into a member or element for the duration of a scope.
    class Scope {
    public:
        Scope(BindContext& ctx, std::string_view key) : ctx_(ctx), size_(ctx.path_.size()) {
            ctx.path_ += '/';
            ctx.path_ += key;
        }
        Scope(BindContext& ctx, size_t index) : ctx_(ctx), size_(ctx.path_.size()) {
            char digits[24];
            const char* end = std::to_chars(digits, digits + sizeof digits, index).ptr;
            ctx.path_ += '/';
            ctx.path_.append(digits, static_cast<size_t>(end - digits));
        }
        ~Scope() { ctx_.path_.resize(size_); }

    private:
        BindContext& ctx_;
        size_t size_;
    };

protected:
    std::string path_;
};

template <class T, class Enable = void>
struct FieldCodec;  // no codec for this field type

// Type-erased field list of one class.
class FieldSet {
public:
    using Reader = std::function<void(void* object, const Json& value, BindContext& ctx)>;
    struct Field {
        std::string name;
        Reader read;
    };
    void Add(std::string name, Reader read) { fields_.push_back({std::move(name), std::move(read)}); }
    const Field* Find(std::string_view name) const {
        for (const Field& f : fields_)
            if (f.name == name) return &f;
        return nullptr;
    }
    const std::vector<Field>& fields() const { return fields_; }

private:
    std::vector<Field> fields_;
};

template <class C>
class Fields {
public:
    explicit Fields(FieldSet& set) : set_(set) {}
    template <class M, class Owner>
        requires std::is_base_of_v<Owner, C>
    Fields& operator()(const char* name, M Owner::*member) {
        set_.Add(name, [member](void* object, const Json& value, BindContext& ctx) {
            FieldCodec<M>::Read(value, static_cast<C*>(object)->*member, ctx);
        });
        return *this;
    }

private:
    FieldSet& set_;
};

template <class C>
concept HasDeclaredFields = requires(Fields<C>& f) { C::DeclareFields(f); };

template <class C>
FieldSet FieldsOf() {
    FieldSet set;
    if constexpr (HasDeclaredFields<C>) {
        Fields<C> f(set);
        C::DeclareFields(f);
    }
    return set;
}

// Binds every member of `value` (an object) to the declared fields;
// `reserved` keys are skipped. An unknown key is an error naming the type.
void BindFields(const FieldSet& fields, std::string_view typeName, void* object, const Json& value,
                BindContext& ctx, std::initializer_list<std::string_view> reserved = {});

}  // namespace engine
