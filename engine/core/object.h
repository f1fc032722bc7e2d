#pragma once
// Base of everything the engine owns and hands out by reference: scene
// objects, components and assets. Each live object has an id in one table;
// a Ref<T> holds an id and a pointer and checks the id on every use, so a
// reference to a destroyed object compares equal to none instead of
// dangling.
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace engine {

class Object;

namespace object_table {
struct Slot {
    Object* object = nullptr;
    uint32_t generation = 1;
};
// The table of live objects as Object::IsAlive reads it; the table itself
// is private to Object. Empty until the first object exists.
struct View {
    const Slot* slots = nullptr;
    uint32_t count = 0;
};
extern View view;
}  // namespace object_table

struct ObjectId {
    uint32_t index = 0;       // slot in the object table, 0 is never used
    uint32_t generation = 0;  // bumped when the slot's object dies
    constexpr bool operator==(const ObjectId&) const = default;
};

class Object {
public:
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    ObjectId id() const { return id_; }
    std::string_view name() const { return name_; }
    void SetName(std::string_view name) { name_.assign(name); }

    // True once destruction has been asked for (it happens at the end of
    // the frame); the object stays usable until then.
    bool IsDestroyRequested() const { return destroyRequested_; }

    // Whether the object with this id is still alive. Asked on every use of
    // every Ref, so it reads the table without a call.
    static bool IsAlive(ObjectId id);
    static Object* Find(ObjectId id);
    // Number of live objects, for tests and leak checks.
    static int LiveCount();

protected:
    Object();
    explicit Object(std::string_view name);

private:
    friend class Runtime;
    friend class GameObject;
    ObjectId id_;
    std::string name_;
    bool destroyRequested_ = false;
};

inline bool Object::IsAlive(ObjectId id) {
    const object_table::View& t = object_table::view;
    return id.index != 0 && id.index < t.count && t.slots[id.index].generation == id.generation &&
           t.slots[id.index].object != nullptr;
}

// Weak, checked reference. Equals none (nullptr) once the object is gone.
template <class T>
class Ref {
public:
    constexpr Ref() = default;
    constexpr Ref(std::nullptr_t) {}
    Ref(T* object) : ptr_(object), id_(object ? object->id() : ObjectId{}) {}
    template <class U>
        requires std::is_convertible_v<U*, T*>
    Ref(const Ref<U>& other) : Ref(other.get()) {}

    T* get() const { return ptr_ && Object::IsAlive(id_) ? ptr_ : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    ObjectId id() const { return id_; }

    friend bool operator==(const Ref& a, std::nullptr_t) { return a.get() == nullptr; }
    friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }
    friend bool operator==(const Ref& a, const T* b) { return a.get() == b; }

private:
    T* ptr_ = nullptr;
    ObjectId id_{};
};

}  // namespace engine
