#pragma once
// Bullet's heap, pooled. Bullet allocates and frees small blocks as a
// world steps (broadphase tree nodes as proxies move between its moving and
// resting sets, contact manifolds past its pools, scratch arrays); every
// block it frees is kept in a free list by size class and handed out
// again, so a warm step allocates nothing from the system. Blocks over
// the largest class come from the system and go back to it.
//
// Installed when the engine library loads, before any world exists.
#include <cstddef>

namespace engine::bullet_memory {

struct Stats {
    std::size_t systemAllocations = 0;  // blocks taken from the system so far
    std::size_t pooledBlocks = 0;       // blocks waiting in the free lists
};
Stats stats();

}  // namespace engine::bullet_memory
