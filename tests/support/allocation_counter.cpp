#include "tests/support/allocation_counter.h"

#include <link.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/core/background_worker.h"

namespace {
std::atomic<long long> g_allocations{0};
std::atomic<long long> g_driverAllocations{0};

// Code ranges of the graphics driver, once it is loaded.
struct CodeRange {
    std::uintptr_t begin = 0, end = 0;
};
constexpr int kMaxRanges = 16;
std::array<CodeRange, kMaxRanges> g_driverCode;
std::atomic<int> g_driverRanges{0};

bool InDriver(std::uintptr_t address) {
    const int count = g_driverRanges.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
        if (address >= g_driverCode[static_cast<size_t>(i)].begin && address < g_driverCode[static_cast<size_t>(i)].end)
            return true;
    return false;
}

// Set on the engine's background worker as it starts.
__attribute__((tls_model("initial-exec"))) thread_local bool t_onBackgroundWorker = false;
std::atomic<long long> g_backgroundAllocations{0};
void MarkBackgroundWorker() { t_onBackgroundWorker = true; }
[[maybe_unused]] const bool g_workerMarked =
    (engine::BackgroundWorker::SetThreadStartHook(&MarkBackgroundWorker), true);

[[maybe_unused]] void Count(void* caller) {
    if (t_onBackgroundWorker)
        g_backgroundAllocations.fetch_add(1, std::memory_order_relaxed);
    else if (InDriver(reinterpret_cast<std::uintptr_t>(caller)))
        g_driverAllocations.fetch_add(1, std::memory_order_relaxed);
    else
        g_allocations.fetch_add(1, std::memory_order_relaxed);
}

bool IsGraphicsDriver(const char* path) {
    return path && (std::strstr(path, "_dri.so") || std::strstr(path, "libgallium") || std::strstr(path, "libGLX_mesa"));
}

int NoteDriver(dl_phdr_info* info, size_t, void*) {
    if (!IsGraphicsDriver(info->dlpi_name)) return 0;
    int count = g_driverRanges.load(std::memory_order_relaxed);
    for (int i = 0; i < info->dlpi_phnum && count < kMaxRanges; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD || !(segment.p_flags & PF_X)) continue;
        const std::uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
        bool known = false;
        for (int k = 0; k < count; ++k) known = known || g_driverCode[static_cast<size_t>(k)].begin == begin;
        if (known) continue;
        g_driverCode[static_cast<size_t>(count)] = {begin, begin + segment.p_memsz};
        g_driverRanges.store(++count, std::memory_order_release);
    }
    return 0;
}
}  // namespace

namespace testing_support {
long long AllocationCount() { return g_allocations.load(std::memory_order_relaxed); }
long long DriverAllocationCount() { return g_driverAllocations.load(std::memory_order_relaxed); }
long long BackgroundAllocationCount() { return g_backgroundAllocations.load(std::memory_order_relaxed); }
void LocateGraphicsDriver() { dl_iterate_phdr(NoteDriver, nullptr); }
}  // namespace testing_support

// Under the address sanitizer its allocator must see every allocation, so
// the C allocator is left alone there and nothing is counted.
#ifndef __SANITIZE_ADDRESS__

// The C library's own allocator, under the names it exports for those who
// wrap it.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void* __libc_valloc(std::size_t size);
}

// Defined in the executable, these take the place of the C library's for
// every library in the process (Bullet, the C++ library's operator new,
// drivers), so a test can tell whether a stretch of code allocated at all.
extern "C" {
void* malloc(std::size_t size) {
    Count(__builtin_return_address(0));
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    Count(__builtin_return_address(0));
    return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) {
    Count(__builtin_return_address(0));
    return __libc_realloc(p, size);
}
void* memalign(std::size_t alignment, std::size_t size) {
    Count(__builtin_return_address(0));
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
    Count(__builtin_return_address(0));
    return __libc_memalign(alignment, size);
}
void* valloc(std::size_t size) {
    Count(__builtin_return_address(0));
    return __libc_valloc(size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    Count(__builtin_return_address(0));
    void* p = __libc_memalign(alignment, size);
    if (!p && size) return ENOMEM;
    *out = p;
    return 0;
}
}

#endif  // __SANITIZE_ADDRESS__
