#include "engine/physics/bullet_memory.h"

#include <LinearMath/btAlignedAllocator.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace engine::bullet_memory {

namespace {

constexpr std::uint32_t kMagic = 0x6d656d62;  // marks our blocks
constexpr std::size_t kHeader = 16;            // keeps the payload 16-byte aligned
constexpr std::size_t kSmallest = 16;
constexpr int kClassCount = 13;                // 16 B .. 64 KiB
constexpr std::uint32_t kSystem = 0xffffffff;  // a block the system gives and takes back

struct Header {
    std::uint32_t magic;
    std::uint32_t sizeClass;
    std::uint32_t offset;  // from the system block to this header
    std::uint32_t unused;
};
static_assert(sizeof(Header) == kHeader);

struct FreeBlock {
    FreeBlock* next;
};

struct Pool {
    std::mutex mutex;
    std::array<FreeBlock*, kClassCount> free{};
    Stats stats;
};

void Seed(Pool& pool);

Pool& ThePool() {
    static Pool* pool = [] {
        auto* p = new Pool();  // never destroyed: Bullet may free during exit
        Seed(*p);
        return p;
    }();
    return *pool;
}

int ClassOf(std::size_t size) {
    std::size_t capacity = kSmallest;
    for (int c = 0; c < kClassCount; ++c, capacity *= 2)
        if (size <= capacity) return c;
    return -1;
}

void* Payload(void* system, std::size_t offset, std::uint32_t sizeClass) {
    auto* header = reinterpret_cast<Header*>(static_cast<char*>(system) + offset);
    *header = {kMagic, sizeClass, static_cast<std::uint32_t>(offset), 0};
    return header + 1;
}

// Blocks of every class up front (about 0.6 MiB), so that what a world
// needs only on its first pair, manifold or contact of a kind is not
// taken from the system mid-play either.
void Seed(Pool& pool) {
    for (int c = 0; c < kClassCount; ++c) {
        const int count = c < 7 ? 64 : 4;
        for (int i = 0; i < count; ++i) {
            void* system = std::malloc(kHeader + (kSmallest << c));
            if (!system) return;
            auto* block = static_cast<FreeBlock*>(Payload(system, 0, static_cast<std::uint32_t>(c)));
            block->next = pool.free[static_cast<size_t>(c)];
            pool.free[static_cast<size_t>(c)] = block;
            ++pool.stats.pooledBlocks;
            ++pool.stats.systemAllocations;
        }
    }
}

void* Allocate(std::size_t size, int alignment) {
    Pool& pool = ThePool();
    const int sizeClass = alignment <= static_cast<int>(kHeader) ? ClassOf(size) : -1;
    if (sizeClass >= 0) {
        {
            std::lock_guard lock(pool.mutex);
            if (FreeBlock* block = pool.free[static_cast<size_t>(sizeClass)]) {
                pool.free[static_cast<size_t>(sizeClass)] = block->next;
                --pool.stats.pooledBlocks;
                return block;
            }
            ++pool.stats.systemAllocations;
        }
        void* system = std::malloc(kHeader + (kSmallest << sizeClass));
        return system ? Payload(system, 0, static_cast<std::uint32_t>(sizeClass)) : nullptr;
    }
    {
        std::lock_guard lock(pool.mutex);
        ++pool.stats.systemAllocations;
    }
    const std::size_t align = alignment > static_cast<int>(kHeader) ? static_cast<std::size_t>(alignment) : kHeader;
    void* system = std::aligned_alloc(align, (align + size + align - 1) / align * align);
    return system ? Payload(system, align - kHeader, kSystem) : nullptr;
}

void Free(void* pointer) {
    if (!pointer) return;
    Header* header = static_cast<Header*>(pointer) - 1;
    if (header->magic != kMagic) {
        // Given out by Bullet's own allocator before ours was installed.
        std::free(static_cast<void**>(pointer)[-1]);
        return;
    }
    if (header->sizeClass == kSystem) {
        std::free(reinterpret_cast<char*>(header) - header->offset);
        return;
    }
    Pool& pool = ThePool();
    std::lock_guard lock(pool.mutex);
    auto* block = static_cast<FreeBlock*>(pointer);
    block->next = pool.free[header->sizeClass];
    pool.free[header->sizeClass] = block;
    ++pool.stats.pooledBlocks;
}

const bool g_installed = [] {
    btAlignedAllocSetCustomAligned(Allocate, Free);
    return true;
}();

}  // namespace

Stats stats() {
    Pool& pool = ThePool();
    std::lock_guard lock(pool.mutex);
    return pool.stats;
}

}  // namespace engine::bullet_memory
