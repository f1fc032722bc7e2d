/*
 * Hides the type of a callable behind a table of three functions: invoke, move and destroy. The
 * constructor builds the callable in storage_ and points ops_ at the table for its type, and later
 * calls, moves and resets go through that pointer. The rule throughout is that ops_ is non-null
 * exactly while storage_ holds a live callable.
 */
#pragma once
// A move-only callable stored inside the object itself: never allocates.
// A callable that does not fit in Capacity bytes is a compile-time error;
// capture a pointer to a larger state instead of the state itself.
#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace engine {

// Declared but not defined, so a Signature that is not a function type fails to compile.
template <class Signature, std::size_t Capacity>
class InlineFunction;

template <class R, class... Args, std::size_t Capacity>
class InlineFunction<R(Args...), Capacity> {
public:
    static constexpr std::size_t kCapacity = Capacity;

    InlineFunction() = default;
    // Also makes assigning nullptr work: an empty temporary is built and move-assigned, which
    // destroys the callable held before.
    InlineFunction(std::nullptr_t) {}

    // The first condition keeps this constructor from taking over moves and copies of
    // InlineFunction itself.
    template <class F>
        requires(!std::is_same_v<std::decay_t<F>, InlineFunction> &&
                 std::is_invocable_r_v<R, std::decay_t<F>&, Args...>)
    InlineFunction(F&& callable) {  // NOLINT: implicit, like std::function
        using Stored = std::decay_t<F>;
        static_assert(sizeof(Stored) <= Capacity,
                      "callable too large for inline storage: capture a pointer to its state");
        static_assert(alignof(Stored) <= alignof(std::max_align_t), "callable over-aligned for inline storage");
        // The move entry in Ops is noexcept, so an exception thrown while moving would end the
        // program.
        static_assert(std::is_nothrow_move_constructible_v<Stored>, "callable must be nothrow-movable");
        ::new (static_cast<void*>(storage_)) Stored(std::forward<F>(callable));
        ops_ = &kOps<Stored>;
    }

    InlineFunction(InlineFunction&& other) noexcept { MoveFrom(other); }
    InlineFunction& operator=(InlineFunction&& other) noexcept {
        // Without this check a self-move would destroy the callable before trying to move it.
        if (this != &other) {
            reset();
            MoveFrom(other);
        }
        return *this;
    }
    InlineFunction(const InlineFunction&) = delete;
    InlineFunction& operator=(const InlineFunction&) = delete;
    ~InlineFunction() { reset(); }

    void reset() {
        if (ops_) {
            const Ops* ops = ops_;
            // Cleared before the destructor runs, so a callable whose destructor resets this same
            // function again finds it empty.
            ops_ = nullptr;
            ops->destroy(storage_);
        }
    }
    explicit operator bool() const { return ops_ != nullptr; }

    // Calling an empty function is a programming error; it returns R{}.
    R operator()(Args... args) {
        if (!ops_) {
            if constexpr (std::is_void_v<R>) return;
            else return R{};
        }
        return ops_->invoke(storage_, std::forward<Args>(args)...);
    }

private:
    struct Ops {
        R (*invoke)(void*, Args&&...);
        void (*move)(void* to, void* from) noexcept;
        void (*destroy)(void*) noexcept;
    };
    // One static table per stored type, so ops_ can be copied between objects without any
    // ownership.
    template <class F>
    static constexpr Ops kOps = {
        [](void* s, Args&&... args) -> R { return (*static_cast<F*>(s))(std::forward<Args>(args)...); },
        [](void* to, void* from) noexcept {
            ::new (to) F(std::move(*static_cast<F*>(from)));
            // The source is destroyed as part of the move, which is why MoveFrom clears other.ops_
            // instead of calling reset on it.
            static_cast<F*>(from)->~F();
        },
        [](void* s) noexcept { static_cast<F*>(s)->~F(); },
    };

    // Requires this object to be empty, as it would otherwise overwrite a live callable without
    // destroying it. Moving from an empty function leaves this one empty.
    void MoveFrom(InlineFunction& other) noexcept {
        if (other.ops_) {
            other.ops_->move(storage_, other.storage_);
            ops_ = other.ops_;
            other.ops_ = nullptr;
        }
    }

    alignas(std::max_align_t) unsigned char storage_[Capacity];
    const Ops* ops_ = nullptr;
};

}  // namespace engine
