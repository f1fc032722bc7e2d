#include "engine/core/routine.h"

#include <array>
#include <cstdlib>
#include <new>
#include <vector>

namespace engine {

namespace {

// Routine frames are small and short-lived; keep freed ones per size class
// so that starting a routine allocates nothing once warm.
constexpr std::size_t kClassBytes = 64;
constexpr std::size_t kClasses = 32;  // frames up to 2 KiB are pooled

struct FramePool {
    std::array<std::vector<void*>, kClasses> free;
    ~FramePool() {
        for (auto& list : free)
            for (void* p : list) std::free(p);
    }
};

// Never destroyed: a routine may still be freed by a static destructor.
FramePool& Pool() {
    static FramePool* pool = new FramePool;
    return *pool;
}

std::size_t ClassOf(std::size_t size) { return (size + kClassBytes - 1) / kClassBytes; }

}  // namespace

void* Routine::promise_type::operator new(std::size_t size) {
    const std::size_t c = ClassOf(size);
    if (c < kClasses) {
        auto& list = Pool().free[c];
        if (!list.empty()) {
            void* p = list.back();
            list.pop_back();
            return p;
        }
        if (void* p = std::malloc(c * kClassBytes)) return p;
        throw std::bad_alloc();
    }
    return ::operator new(size);
}

void Routine::promise_type::operator delete(void* p, std::size_t size) noexcept {
    const std::size_t c = ClassOf(size);
    if (c < kClasses) {
        auto& list = Pool().free[c];
        try {
            list.push_back(p);
        } catch (...) {
            std::free(p);
        }
        return;
    }
    ::operator delete(p);
}

Routine& Routine::operator=(Routine&& other) noexcept {
    if (this != &other) {
        if (handle_) handle_.destroy();
        handle_ = other.Release();
    }
    return *this;
}

Routine::~Routine() {
    if (handle_) handle_.destroy();
}

}  // namespace engine
