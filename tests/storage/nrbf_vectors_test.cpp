// The writer against streams built by hand from the format: the record
// sequence, the ids, list capacities and null padding, byte for byte. Each
// hand-built stream must also decode to the record it came from.
#include <gtest/gtest.h>

#include "shell/gallery/gallery_save_data.h"
#include "shell/shop/shop_save_data.h"
#include "tests/storage/nrbf_stream_builder.h"

namespace {

using namespace storage_test;
using MorvaneNamespace::GallerySaveData;
using MorvaneNamespace::ShopSaveData;

// Shows the first differing byte rather than two long binary strings.
::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected) {
    // The shared length is compared first, so a stream that is both different and shorter is
    // reported by its first wrong byte.
    const size_t common = std::min(actual.size(), expected.size());
    for (size_t i = 0; i < common; ++i) {
        if (actual[i] != expected[i]) {
            // The offset is printed before std::hex takes effect and so stays decimal. A char may
            // be signed, and the mask keeps a byte such as 0xC3 from printing as 0xFFFFFFC3.
            return ::testing::AssertionFailure()
                   << "first difference at offset " << i << ": got 0x" << std::hex
                   << (static_cast<unsigned>(actual[i]) & 0xFF) << ", expected 0x"
                   << (static_cast<unsigned>(expected[i]) & 0xFF);
        }
    }
    if (actual.size() != expected.size()) {
        return ::testing::AssertionFailure() << "got " << actual.size() << " bytes, expected " << expected.size();
    }
    return ::testing::AssertionSuccess();
}

// Decodes the hand-built bytes rather than the writer's output, so the reader is still checked
// when the two streams differ. A failed ASSERT leaves this helper but not the test that called it.
void ExpectShopVector(const ShopSaveData& data, const StreamBuilder& expected) {
    auto encoded = MorvaneNamespace::EncodeShopSaveData(data);
    ASSERT_TRUE(encoded) << encoded.error.Describe();
    EXPECT_TRUE(SameBytes(*encoded.value, expected.bytes()));
    auto decoded = MorvaneNamespace::DecodeShopSaveData(expected.bytes());
    ASSERT_TRUE(decoded) << decoded.error.Describe();
    EXPECT_EQ(*decoded.value, data);
}

void ExpectGalleryVector(const GallerySaveData& data, const StreamBuilder& expected) {
    auto encoded = MorvaneNamespace::EncodeGallerySaveData(data);
    ASSERT_TRUE(encoded) << encoded.error.Describe();
    EXPECT_TRUE(SameBytes(*encoded.value, expected.bytes()));
    auto decoded = MorvaneNamespace::DecodeGallerySaveData(expected.bytes());
    ASSERT_TRUE(decoded) << decoded.error.Describe();
    EXPECT_EQ(*decoded.value, data);
}

TEST(NrbfVectors, ShopRecord) {
    ShopSaveData data;
    data.coins = 120;
    data.unlockedItems = {"hat_red", "board_blue"};
    data.equippedItems = {"hat_red"};
    data.nextFreeUnlock = "wheel_x";
    data.nextFreeUnlockProgress = 3;

    StreamBuilder b;
    // Ids are given out in a fixed order: 1 for the root, 2 for the library, 3 and 4 for the two
    // lists, 5 for the inline string, 6 and 7 for the arrays, then 8 onwards for the items.
    b.Header().Library(2);
    ShopClassRecord(b);
    b.I64(120).Reference(3).Reference(4).String(5, "wheel_x").I32(3);
    // Both the size and the version equal the number of items, here 2.
    b.ListMetadata(3, true).ListValues(6, 2, 2);
    b.Record(kClassWithId).I32(4).I32(3).ListValues(7, 1, 1);  // second list reuses the first's metadata
    b.Record(kArraySingleString).I32(6).I32(4).String(8, "hat_red").String(9, "board_blue").Nulls256(2);
    // The text "hat_red" is written again under id 10 instead of as a reference to 8: equal
    // strings are not shared.
    b.Record(kArraySingleString).I32(7).I32(4).String(10, "hat_red").Nulls256(3);
    b.End();
    ExpectShopVector(data, b);
}

TEST(NrbfVectors, DefaultShopRecordSharesOneEmptyArray) {
    StreamBuilder b;
    b.Header().Library(2);
    ShopClassRecord(b);
    // A null member takes no id, so the next free one, 5, goes to the array.
    b.I64(0).Reference(3).Reference(4).Null().I32(0);
    b.ListMetadata(3, true).ListValues(5, 0, 0);
    b.Record(kClassWithId).I32(4).I32(3).ListValues(5, 0, 0);
    b.Record(kArraySingleString).I32(5).I32(0);
    b.End();
    ExpectShopVector(ShopSaveData{}, b);
}

TEST(NrbfVectors, GalleryRecord) {
    GallerySaveData data;
    data.passedLevels = {"L1", "L2", "L3", "niveau-\xC3\xA9", "L5"};
    data.highscores = {10, 20, 30, 40, 100};
    data.activeLevelIndex = 5;
    data.activeLevelID = "L6";
    data.stage = 1;
    data.checkpoint = 0;
    data.totalPlayedLevelCount = 5;

    StreamBuilder b;
    b.Header().Library(2);
    GalleryClassRecord(b);
    b.Reference(3).Reference(4).I32(5).String(5, "L6").I32(1).I32(0).I32(5);
    b.ListMetadata(3, true).ListValues(6, 5, 5);
    // A list of integers is another class than a list of strings, so its metadata is written in
    // full and cannot refer back to object 3.
    b.ListMetadata(4, false).ListValues(7, 5, 5);
    b.Record(kArraySingleString).I32(6).I32(8);
    b.String(8, "L1").String(9, "L2").String(10, "L3").String(11, "niveau-\xC3\xA9").String(12, "L5").Nulls256(3);
    b.Record(kArraySinglePrimitive).I32(7).I32(8).Byte(kInt32);
    // Integer slots have no null form. Five scores in a capacity of 8 are followed by three zeros,
    // and the list's size of 5 tells the reader where to stop.
    for (int32_t score : {10, 20, 30, 40, 100, 0, 0, 0}) b.I32(score);
    b.End();
    ExpectGalleryVector(data, b);
}

TEST(NrbfVectors, DefaultGalleryRecord) {
    StreamBuilder b;
    b.Header().Library(2);
    GalleryClassRecord(b);
    b.Reference(3).Reference(4).I32(0).Null().I32(0).I32(0).I32(0);
    b.ListMetadata(3, true).ListValues(5, 0, 0);
    // The empty lists differ in element type, so they get arrays 5 and 6 instead of sharing one as
    // in the shop record.
    b.ListMetadata(4, false).ListValues(6, 0, 0);
    b.Record(kArraySingleString).I32(5).I32(0);
    b.Record(kArraySinglePrimitive).I32(6).I32(0).Byte(kInt32);
    b.End();
    ExpectGalleryVector(GallerySaveData{}, b);
}

// A list that grew by adding items has capacity 4, 8, 16, ...; its unused
// slots are one null, or a counted run of nulls (one byte up to 255).
TEST(NrbfVectors, ListCapacityAndNullPadding) {
    struct Case {
        int32_t size;
        int32_t capacity;
        int32_t padding;
        uint8_t paddingRecord;  // 0 when there is none
    };
    // The padding is the capacity minus the size. 257 items in 512 slots leave 255, the most a
    // one-byte count holds; 768 in 1024 leave 256, the first run that needs the four-byte count.
    const Case cases[] = {
        {1, 4, 3, kNullMultiple256}, {3, 4, 1, kObjectNull},      {4, 4, 0, 0},
        {5, 8, 3, kNullMultiple256}, {8, 8, 0, 0},                {9, 16, 7, kNullMultiple256},
        {257, 512, 255, kNullMultiple256}, {300, 512, 212, kNullMultiple256}, {768, 1024, 256, kNullMultiple}, {513, 1024, 511, kNullMultiple},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.size));
        ShopSaveData data;
        StreamBuilder b;
        b.Header().Library(2);
        ShopClassRecord(b);
        b.I64(0).Reference(3).Reference(4).Null().I32(0);
        b.ListMetadata(3, true).ListValues(5, c.size, c.size);
        // The empty second list still takes id 6 for its array, because the first list's array is
        // not empty and cannot be shared.
        b.Record(kClassWithId).I32(4).I32(3).ListValues(6, 0, 0);
        b.Record(kArraySingleString).I32(5).I32(c.capacity);
        for (int32_t i = 0; i < c.size; ++i) {
            data.unlockedItems.push_back("item-" + std::to_string(i));
            // Ids 5 and 6 belong to the arrays, so item 0 gets 7 and item i gets 7 + i.
            b.String(7 + i, data.unlockedItems.back());
        }
        if (c.paddingRecord == kObjectNull) b.Null();
        if (c.paddingRecord == kNullMultiple256) b.Nulls256(static_cast<uint8_t>(c.padding));
        if (c.paddingRecord == kNullMultiple) b.Nulls(c.padding);
        // The second array comes after the first one's items and padding, not straight after its
        // header.
        b.Record(kArraySingleString).I32(6).I32(0);
        b.End();
        ExpectShopVector(data, b);
    }
}

}  // namespace
