#pragma once
// A map from an ordered pair of 64-bit keys to a slot number, by open
// addressing in one flat table. Inserting grows the table only past the
// most entries it has held, so a warm caller allocates nothing.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

class PairIndex {
public:
    struct Key {
        uint64_t a = 0, b = 0;
        bool operator==(const Key&) const = default;
    };

    explicit PairIndex(size_t capacity = 256);

    // The slot of `key`, or -1.
    int Find(Key key) const;
    // `key` must not be present; `slot` must not be negative.
    void Insert(Key key, int slot);
    void Erase(Key key);
    void Clear();
    int size() const { return size_; }

private:
    struct Entry {
        Key key;
        int slot = -1;  // -1: empty
    };

    size_t Home(Key key) const;
    void Grow();

    std::vector<Entry> entries_;  // a power of two long, at most half full
    size_t mask_ = 0;
    int size_ = 0;
};

}  // namespace engine
