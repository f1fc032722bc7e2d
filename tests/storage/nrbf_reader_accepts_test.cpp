// What another writer may legitimately produce, and the reader must
// accept: other ids and record order, strings shared through references,
// nulls spelled as single records or runs, other capacities, members in
// another order.
#include <gtest/gtest.h>

#include "shell/gallery/gallery_save_data.h"
#include "shell/shop/shop_save_data.h"
#include "tests/storage/nrbf_stream_builder.h"

namespace {

using namespace storage_test;
using MorvaneNamespace::GallerySaveData;
using MorvaneNamespace::ShopSaveData;

ShopSaveData Shop(int64_t coins, std::vector<std::string> unlocked, std::vector<std::string> equipped,
                  std::optional<std::string> next, int32_t progress) {
    return {coins, std::move(unlocked), std::move(equipped), std::move(next), progress};
}

void ExpectShop(const StreamBuilder& b, const ShopSaveData& expected) {
    auto decoded = MorvaneNamespace::DecodeShopSaveData(b.bytes());
    ASSERT_TRUE(decoded) << decoded.error.Describe();
    EXPECT_EQ(*decoded.value, expected);
}

TEST(NrbfReaderAccepts, StringsSharedThroughReferences) {
    // The equipped list and the root's string point at strings written
    // elsewhere, one of them only after the reference.
    StreamBuilder b;
    b.Header().Library(2);
    ShopClassRecord(b);
    b.I64(9).Reference(3).Reference(4).Reference(20).I32(1);
    b.ListMetadata(3, true).ListValues(6, 2, 2);
    b.Record(kClassWithId).I32(4).I32(3).ListValues(7, 2, 2);
    b.Record(kArraySingleString).I32(6).I32(4).String(8, "hat").String(9, "deck").Nulls256(2);
    b.Record(kArraySingleString).I32(7).I32(4).Reference(9).Reference(8).Nulls256(2);
    b.String(20, "wheels");
    b.End();
    ExpectShop(b, Shop(9, {"hat", "deck"}, {"deck", "hat"}, "wheels", 1));
}

TEST(NrbfReaderAccepts, NullsSpelledAnyWay) {
    // Padding as single nulls, a long run, and a run of one; a null entry
    // inside the list reads as an empty identifier; a null member is one
    // null record.
    StreamBuilder b;
    b.Header().Library(2);
    ShopClassRecord(b);
    b.I64(0).Reference(3).Reference(4).Null().I32(0);
    b.ListMetadata(3, true).ListValues(6, 3, 3);
    b.Record(kClassWithId).I32(4).I32(3).ListValues(7, 1, 1);
    b.Record(kArraySingleString).I32(6).I32(8).String(8, "a").Null().String(9, "c").Null().Null().Nulls(2).Nulls256(1);
    b.Record(kArraySingleString).I32(7).I32(4).String(10, "a").Null().Null().Null();
    b.End();
    ExpectShop(b, Shop(0, {"a", "", "c"}, {"a"}, std::nullopt, 0));
}

TEST(NrbfReaderAccepts, OtherIdsOrderAndCapacities) {
    // Ids out of sequence, arrays before the lists that hold them, full
    // metadata repeated for the second list, a capacity of 10, and the
    // library after the class that names it.
    StreamBuilder b;
    b.Header(100);
    ShopClassRecord(b, 100, 7);
    b.I64(-5).Reference(300).Reference(200).String(50, "").I32(12);
    b.Record(kArraySingleString).I32(31).I32(10).String(32, "x").Reference(32).Nulls256(8);
    b.Record(kArraySingleString).I32(21).I32(0);
    b.ListMetadata(300, true).ListValues(31, 2, 77);
    b.ListMetadata(200, true).ListValues(21, 0, 0);
    b.Library(7);
    b.End();
    ExpectShop(b, Shop(-5, {"x", "x"}, {}, "", 12));
}

TEST(NrbfReaderAccepts, MembersInAnotherOrderAndSharedOrNullLists) {
    // Members listed in another order; both list members naming one list;
    // a null list reads as empty, as does a list with a null `_items`.
    StreamBuilder b;
    b.Header().Library(2);
    b.Record(kClassWithMembersAndTypes).I32(1).Str(kGalleryClass).I32(7);
    b.Str("totalPlayedLevelCount").Str("highscores").Str("activeLevelID").Str("passedLevels");
    b.Str("checkpoint").Str("stage").Str("activeLevelIndex");
    b.Byte(kPrimitive).Byte(kSystemClass).Byte(kString).Byte(kSystemClass);
    b.Byte(kPrimitive).Byte(kPrimitive).Byte(kPrimitive);
    b.Byte(kInt32).Str(kListOfInt32).Str(kListOfString).Byte(kInt32).Byte(kInt32).Byte(kInt32).I32(2);
    b.I32(40).Reference(4).String(5, "L2").Null().I32(3).I32(2).I32(1);
    b.ListMetadata(4, false).ListValues(6, 2, 2);
    b.Record(kArraySinglePrimitive).I32(6).I32(3).Byte(kInt32).I32(70).I32(-80).I32(999);
    b.End();
    auto decoded = MorvaneNamespace::DecodeGallerySaveData(b.bytes());
    ASSERT_TRUE(decoded) << decoded.error.Describe();
    EXPECT_EQ(*decoded.value, (GallerySaveData{{}, {70, -80}, 1, "L2", 2, 3, 40}));

    StreamBuilder shared;
    shared.Header().Library(2);
    ShopClassRecord(shared);
    shared.I64(1).Reference(3).Reference(3).Null().I32(0);
    shared.Record(kSystemClassWithMembersAndTypes).I32(3).Str(kListOfString).I32(3);
    shared.Str("_size").Str("_version").Str("_items");  // the list's own members in another order
    shared.Byte(kPrimitive).Byte(kPrimitive).Byte(kStringArray).Byte(kInt32).Byte(kInt32);
    shared.I32(1).I32(1).Reference(6);
    shared.Record(kArraySingleString).I32(6).I32(1).String(7, "both");
    shared.End();
    ExpectShop(shared, Shop(1, {"both"}, {"both"}, std::nullopt, 0));

    StreamBuilder nulls;
    nulls.Header().Library(2);
    ShopClassRecord(nulls);
    nulls.I64(1).Null().Reference(3).Null().I32(0);
    nulls.ListMetadata(3, true).Null().I32(0).I32(0);
    nulls.End();
    ExpectShop(nulls, Shop(1, {}, {}, std::nullopt, 0));
}

}  // namespace
