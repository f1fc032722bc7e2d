// Records survive encode then decode unchanged, and the decoded record
// encodes to the same bytes again.
#include <gtest/gtest.h>

#include <limits>

#include "engine/storage/nrbf_limits.h"
#include "shell/gallery/gallery_save_data.h"
#include "shell/shop/shop_save_data.h"

namespace {

using MorvaneNamespace::GallerySaveData;
using MorvaneNamespace::ShopSaveData;

// Takes shop and gallery records through memory: a case goes to its Encode function, the bytes go
// to the matching Decode function, and the result is compared with the case and then encoded
// again. The cases cover list sizes around a capacity step, integer extremes, absent against empty
// text, and multi-byte characters, with text drawn from the shared constants and the numbered list
// helper. The remaining tests hand the writer records it must refuse, plus one that sits at the
// bounds and must pass.
std::vector<std::string> Items(int count, const std::string& prefix) {
    std::vector<std::string> items;
    for (int i = 0; i < count; ++i) items.push_back(prefix + std::to_string(i));
    return items;
}

const std::string kCyrillic = "\xD1\x81\xD0\xBA\xD0\xB5\xD0\xB9\xD1\x82";   // скейт
const std::string kChinese = "\xE6\xBB\x91\xE6\x9D\xBF";                     // 滑板
const std::string kEmoji = "board-\xF0\x9F\x9B\xB9";                         // board-🛹
const std::string kLong200(200, 'x');  // two-byte length prefix
// Exactly the longest text the codec accepts. One more byte is refused, so this value serves both
// as a passing edge case and as filler for the large records below.
const std::string kLongest(engine::nrbf::kMaxStringBytes, 'y');

TEST(NrbfRoundTrip, ShopRecords) {
    std::vector<ShopSaveData> cases;
    cases.push_back({});
    cases.push_back({std::numeric_limits<int64_t>::max(), {"a"}, {"a"}, "", std::numeric_limits<int32_t>::max()});
    // An absent nextFreeUnlock must come back absent, while the case above stores an empty string.
    // The two must not turn into each other.
    cases.push_back({std::numeric_limits<int64_t>::min(), {}, {}, std::nullopt, std::numeric_limits<int32_t>::min()});
    // Four items fill a capacity of 4 with no padding. The fifth doubles the capacity to 8 and
    // leaves three null slots that the reader must drop again.
    cases.push_back({-1, Items(4, "at-capacity-"), Items(5, "past-capacity-"), "next", -1});
    cases.push_back({5, Items(16, "i"), Items(17, "e"), std::nullopt, 0});
    cases.push_back({42, {kCyrillic, kChinese, kEmoji}, {kEmoji}, kChinese, 7});
    cases.push_back({1, {kLong200, kLongest, ""}, {""}, kLongest, 2});
    // 600 items need a capacity of 1024. The 424 unused slots are more than a one-byte null count
    // can hold, so the four-byte form is used.
    cases.push_back({0, Items(600, "many-"), {}, std::nullopt, 0});

    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        auto encoded = MorvaneNamespace::EncodeShopSaveData(cases[i]);
        ASSERT_TRUE(encoded) << encoded.error.Describe();
        auto decoded = MorvaneNamespace::DecodeShopSaveData(*encoded.value);
        ASSERT_TRUE(decoded) << decoded.error.Describe();
        EXPECT_EQ(*decoded.value, cases[i]);
        // Comparing bytes as well catches a difference in the stream that comparing the records
        // would not show.
        EXPECT_EQ(*MorvaneNamespace::EncodeShopSaveData(*decoded.value).value, *encoded.value);
    }
}

TEST(NrbfRoundTrip, GalleryRecords) {
    std::vector<GallerySaveData> cases;
    cases.push_back({});
    cases.push_back({{"only"}, {std::numeric_limits<int32_t>::min()}, std::numeric_limits<int32_t>::max(), "only",
                     std::numeric_limits<int32_t>::min(), -1, std::numeric_limits<int32_t>::max()});
    cases.push_back({Items(4, "L"), {1, 2, 3, 4}, 3, std::nullopt, 0, 3, 4});
    // Nine entries pass the capacity step at 8 in both lists. The text list is padded with nulls,
    // the integer list with zeros.
    cases.push_back({Items(9, "L"), {0, -1, 100, 7, 8, 9, 10, 11, 12}, 0, "", 1, 2, 3});
    cases.push_back({{kCyrillic, kEmoji}, {50, 60}, 1, kCyrillic, 0, 1, 2});
    // Parallel lists of different lengths are stored as they are.
    cases.push_back({Items(3, "L"), {}, 0, "L0", 0, 0, 0});
    // The reverse of the case above: scores without levels.
    cases.push_back({{}, {1, 2, 3, 4, 5}, 0, std::nullopt, 0, 0, 0});

    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        auto encoded = MorvaneNamespace::EncodeGallerySaveData(cases[i]);
        ASSERT_TRUE(encoded) << encoded.error.Describe();
        auto decoded = MorvaneNamespace::DecodeGallerySaveData(*encoded.value);
        ASSERT_TRUE(decoded) << decoded.error.Describe();
        EXPECT_EQ(*decoded.value, cases[i]);
        EXPECT_EQ(*MorvaneNamespace::EncodeGallerySaveData(*decoded.value).value, *encoded.value);
    }
}

// A record past the codec's bounds is refused whole, so nothing is written
// that the reader would refuse; at the bounds it is written and read back.
TEST(NrbfRoundTrip, WriterRefusesRecordsPastTheBounds) {
    using engine::nrbf::kMaxListEntries;
    using engine::nrbf::kMaxStringBytes;
    // A record just past one bound, with the part of the error message that shows which bound
    // refused it.
    struct Bound {
        const char* name;
        ShopSaveData record;
        const char* refusal;
    };
    const std::string tooLong(kMaxStringBytes + 1, 'z');
    // 2100 strings of 4096 bytes are 8,601,600 bytes, over the record limit of 8,388,608. Each
    // string and the entry count stay within their own limits, so the total size alone causes the
    // refusal.
    const std::vector<std::string> longest(2100, kLongest);  // 8.6 MB of text
    const Bound bounds[] = {
        {"long string", {0, {"a", tooLong}, {}, std::nullopt, 0}, "is longer than a string of a record may be (4096"},
        {"long member", {0, {}, {}, tooLong, 0}, "member 'nextFreeUnlock' is longer"},
        {"long list", {0, std::vector<std::string>(kMaxListEntries + 1, "a"), {}, std::nullopt, 0},
         "has 65537 entries, more than a list of a record may (65536)"},
        {"large record", {0, longest, {}, std::nullopt, 0}, "more than a record may hold (8388608)"},
    };
    for (const Bound& b : bounds) {
        SCOPED_TRACE(b.name);
        auto encoded = MorvaneNamespace::EncodeShopSaveData(b.record);
        ASSERT_FALSE(encoded);
        EXPECT_NE(encoded.error.message.find(b.refusal), std::string::npos) << encoded.error.message;
    }
    // 65,536 one-letter items take seven bytes each in the stream (458,752), and 1900 strings of
    // 4096 bytes add 7,782,400. The sum stays below 8,388,608 while the entry count and the string
    // length are at their maximum.
    const ShopSaveData atTheBounds{0, std::vector<std::string>(kMaxListEntries, "a"),
                                   std::vector<std::string>(1900, kLongest), kLongest, 0};
    auto encoded = MorvaneNamespace::EncodeShopSaveData(atTheBounds);
    ASSERT_TRUE(encoded) << encoded.error.Describe();
    auto decoded = MorvaneNamespace::DecodeShopSaveData(*encoded.value);
    ASSERT_TRUE(decoded) << decoded.error.Describe();
    EXPECT_EQ(*decoded.value, atTheBounds);
}

// Text that could not be read back is refused before anything is written.
TEST(NrbfRoundTrip, WriterRefusesInvalidUtf8) {
    ShopSaveData shop;
    // The byte 0xFF occurs nowhere in UTF-8. It sits in the second entry, so checking the first
    // one is not enough.
    shop.unlockedItems = {"fine", "bad-\xFF"};
    auto encoded = MorvaneNamespace::EncodeShopSaveData(shop);
    ASSERT_FALSE(encoded);
    EXPECT_NE(encoded.error.message.find("unlockedItems"), std::string::npos) << encoded.error.message;

    GallerySaveData gallery;
    gallery.activeLevelID = std::string("\xED\xA0\x80");  // a UTF-16 surrogate, not a character
    // This covers a plain string member, where the case above covers a list entry.
    EXPECT_FALSE(MorvaneNamespace::EncodeGallerySaveData(gallery));
}

}  // namespace
