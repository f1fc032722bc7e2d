/*
 * Keeps key pairs in a ring of slots, each searched for from its hashed home onwards to the first
 * empty slot. Those searches end only because Insert keeps at least half the table empty, and
 * Erase closes gaps so that no run is cut short.
 */
#include "engine/physics/pair_index.h"

#include <bit>

namespace engine {

PairIndex::PairIndex(size_t capacity) {
    // The size must be a power of two for the mask to wrap: a capacity of 100 gives 256 slots.
    const size_t n = std::bit_ceil(capacity < 8 ? size_t{16} : 2 * capacity);
    entries_.resize(n);
    mask_ = n - 1;
}

size_t PairIndex::Home(Key key) const {
    uint64_t h = key.a * 0x9E3779B97F4A7C15ull ^ (key.b + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
    h ^= h >> 29;
    return static_cast<size_t>(h) & mask_;
}

int PairIndex::Find(Key key) const {
    for (size_t i = Home(key);; i = (i + 1) & mask_) {
        const Entry& e = entries_[i];
        if (e.slot < 0) return -1;
        if (e.key == key) return e.slot;
    }
}

void PairIndex::Insert(Key key, int slot) {
    // With 16 slots, the ninth entry triggers growth.
    if (static_cast<size_t>(size_ + 1) * 2 > entries_.size()) Grow();
    size_t i = Home(key);
    while (entries_[i].slot >= 0) i = (i + 1) & mask_;
    entries_[i] = {key, slot};
    ++size_;
}

void PairIndex::Erase(Key key) {
    size_t i = Home(key);
    while (true) {
        if (entries_[i].slot < 0) return;
        if (entries_[i].key == key) break;
        i = (i + 1) & mask_;
    }
    // Close the gap: later entries of the run that may live here move up.
    entries_[i].slot = -1;
    --size_;
    for (size_t j = (i + 1) & mask_; entries_[j].slot >= 0; j = (j + 1) & mask_) {
        // With the gap at 14 and j at 1 in 16 slots, home 15 stays and home 14 moves.
        const size_t home = Home(entries_[j].key);
        // The entry at j stays unless its home lies outside (i, j] on the ring.
        const bool stays = i < j ? (home > i && home <= j) : (home > i || home <= j);
        if (stays) continue;
        entries_[i] = entries_[j];
        entries_[j].slot = -1;
        i = j;
    }
}

void PairIndex::Clear() {
    for (Entry& e : entries_) e.slot = -1;
    size_ = 0;
}

void PairIndex::Grow() {
    std::vector<Entry> old(entries_.size() * 2);
    old.swap(entries_);
    // Insert hashes with the new mask and recounts size_, so both are set first.
    mask_ = entries_.size() - 1;
    size_ = 0;
    for (const Entry& e : old)
        if (e.slot >= 0) Insert(e.key, e.slot);
}

}  // namespace engine
