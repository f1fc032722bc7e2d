/*
 * Runs PairIndex and a std::map through the same random inserts and erases and requires equal
 * sizes after each step and equal lookups at intervals. It ends with an erase of an absent key and
 * a Clear, after which the old keys must be gone.
 */
#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "engine/core/random.h"
#include "engine/physics/pair_index.h"

using engine::PairIndex;

namespace {

// Inserts and erases at random against a std::map, from a small table that
// must grow, over a narrow key range so probe runs collide and wrap.
TEST(PairIndex, AgreesWithAnOrderedMapThroughGrowthAndErasure) {
    for (const uint64_t keyRange : {8ull, 40ull, 3000ull}) {
        SCOPED_TRACE(keyRange);
        PairIndex index(4);
        std::map<std::pair<uint64_t, uint64_t>, int> reference;
        engine::RandomGenerator random(static_cast<uint32_t>(keyRange));
        for (int step = 0; step < 20000; ++step) {
            // The second half varies only above bit 31, so keys with the same first half differ in
            // the high word alone.
            const PairIndex::Key key{static_cast<uint64_t>(random.Range(0, static_cast<int>(keyRange))),
                                     static_cast<uint64_t>(random.Range(0, 3)) << 32};
            const auto ref = reference.find({key.a, key.b});
            if (random.Range(0, 3) == 0 || ref == reference.end()) {
                if (ref == reference.end()) {
                    // The step number is the stored value, so a stale entry from an earlier insert
                    // of the same key would show up as a wrong slot.
                    index.Insert(key, step);
                    reference[{key.a, key.b}] = step;
                }
            } else {
                index.Erase(key);
                reference.erase(ref);
            }
            ASSERT_EQ(index.size(), static_cast<int>(reference.size()));
            // Checking the whole map is slow, so it is done on one step in 97.
            if (step % 97 == 0) {
                for (const auto& [k, slot] : reference) ASSERT_EQ(index.Find({k.first, k.second}), slot);
                ASSERT_EQ(index.Find({keyRange + 1, 0}), -1);
            }
        }
        index.Erase({keyRange + 5, 7});  // absent: no change
        EXPECT_EQ(index.size(), static_cast<int>(reference.size()));
        index.Clear();
        EXPECT_EQ(index.size(), 0);
        for (const auto& [k, slot] : reference) EXPECT_EQ(index.Find({k.first, k.second}), -1);
    }
}

}  // namespace
