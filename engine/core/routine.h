#pragma once
// Routines: step-wise work written as C++20 coroutines and resumed by the
// frame loop once a frame, after Update.
//
//   Routine Blink(Light* light) {
//       for (;;) {
//           light->Toggle();
//           co_await wait;           // a CustomYieldInstruction, polled once a frame
//           co_await NextFrame{};    // resume next frame
//           co_await StartCoroutine(Other());  // wait for another routine
//           co_await Other();        // run a child routine to its end
//       }
//   }
//
// A routine starts running at once, up to its first wait, when
// Component::StartCoroutine is called. It stops when it returns, when it
// is stopped, or when its component's object is deactivated or destroyed.
// A custom wait is first polled on the frame after the routine yielded it.
// Routine frames come from a pool, so starting routines allocates nothing
// once warm.
#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <exception>

namespace engine {

// An object whose keepWaiting() the runner polls once a frame while a
// routine waits on it; the routine resumes when it reports false.
class CustomYieldInstruction {
public:
    virtual ~CustomYieldInstruction() = default;
    virtual bool keepWaiting() = 0;
    // The routine waiting on it was stopped (or its object went) before
    // keepWaiting() reported false; a pooled wait goes back to its pool.
    virtual void Abandoned() {}
};

struct NextFrame {};

// Identifies a started routine; stays valid (and reports finished) after
// the routine ends.
struct RoutineHandle {
    uint32_t index = 0;
    uint32_t generation = 0;
    constexpr bool operator==(const RoutineHandle&) const = default;
    explicit constexpr operator bool() const { return index != 0; }
};

class Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    enum class WaitKind : uint8_t { None, Frame, Custom, Routine, Child };

    struct promise_type {
        WaitKind waitKind = WaitKind::None;
        CustomYieldInstruction* custom = nullptr;
        RoutineHandle waitingFor{};
        Handle child{};  // a child routine to start on resumption by the runner
        std::exception_ptr exception;

        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { exception = std::current_exception(); }

        static void* operator new(std::size_t size);
        static void operator delete(void* p, std::size_t size) noexcept;

        struct Suspend {
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<>) const noexcept {}
            void await_resume() const noexcept {}
        };
        Suspend await_transform(NextFrame) noexcept {
            waitKind = WaitKind::Frame;
            return {};
        }
        Suspend await_transform(CustomYieldInstruction* wait) noexcept {
            waitKind = wait ? WaitKind::Custom : WaitKind::Frame;
            custom = wait;
            return {};
        }
        Suspend await_transform(CustomYieldInstruction& wait) noexcept { return await_transform(&wait); }
        Suspend await_transform(RoutineHandle handle) noexcept {
            waitKind = WaitKind::Routine;
            waitingFor = handle;
            return {};
        }
        Suspend await_transform(Routine&& routine) noexcept {
            waitKind = WaitKind::Child;
            child = routine.Release();
            return {};
        }
    };

    Routine() = default;
    Routine(Routine&& other) noexcept : handle_(other.Release()) {}
    Routine& operator=(Routine&& other) noexcept;
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine();

    explicit operator bool() const { return static_cast<bool>(handle_); }
    Handle Release() noexcept {
        Handle h = handle_;
        handle_ = {};
        return h;
    }

private:
    friend class RoutineRunner;
    explicit Routine(Handle h) : handle_(h) {}
    Handle handle_{};
};

}  // namespace engine
