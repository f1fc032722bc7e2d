#pragma once
// Builds MS-NRBF streams by hand, byte by byte, independently of the
// codec: the reference the writer is compared with and the raw material of
// the reader's rejection cases. Remembers where each record starts.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace storage_test {

// Record type bytes.
enum : uint8_t {
    kHeader = 0,
    kClassWithId = 1,
    kSystemClassWithMembersAndTypes = 4,
    kClassWithMembersAndTypes = 5,
    kObjectString = 6,
    kMemberReference = 9,
    kObjectNull = 10,
    kMessageEnd = 11,
    kLibrary = 12,
    kNullMultiple256 = 13,
    kNullMultiple = 14,
    kArraySinglePrimitive = 15,
    kArraySingleString = 17,
};
// Member type bytes and primitive type bytes.
enum : uint8_t { kPrimitive = 0, kString = 1, kSystemClass = 3, kStringArray = 6, kPrimitiveArray = 7 };
enum : uint8_t { kBoolean = 1, kInt32 = 8, kInt64 = 9 };

inline constexpr std::string_view kMorvaneLibrary = "Morvane, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";
inline constexpr std::string_view kShopClass = "MorvaneNamespace.ShopModule+SaveData";
inline constexpr std::string_view kGalleryClass = "MorvaneNamespace.GalleryModule+SaveData";
inline constexpr std::string_view kListOfString =
    "System.Collections.Generic.List`1[[System.String, mscorlib, Version=4.0.0.0, Culture=neutral, "
    "PublicKeyToken=b77a5c561934e089]]";
inline constexpr std::string_view kListOfInt32 =
    "System.Collections.Generic.List`1[[System.Int32, mscorlib, Version=4.0.0.0, Culture=neutral, "
    "PublicKeyToken=b77a5c561934e089]]";

class StreamBuilder {
public:
    StreamBuilder& Byte(uint8_t value) {
        bytes_.push_back(static_cast<char>(value));
        return *this;
    }
    StreamBuilder& I32(int32_t value) {
        const auto u = static_cast<uint32_t>(value);
        for (int i = 0; i < 4; ++i) Byte(static_cast<uint8_t>(u >> (8 * i)));
        return *this;
    }
    StreamBuilder& I64(int64_t value) {
        const auto u = static_cast<uint64_t>(value);
        for (int i = 0; i < 8; ++i) Byte(static_cast<uint8_t>(u >> (8 * i)));
        return *this;
    }
    // LengthPrefixedString: 7-bit groups of the byte length, low first.
    StreamBuilder& Str(std::string_view text) {
        size_t length = text.size();
        do {
            uint8_t part = length & 0x7F;
            length >>= 7;
            Byte(length ? (part | 0x80) : part);
        } while (length);
        bytes_.append(text);
        return *this;
    }
    StreamBuilder& Raw(std::string_view raw) {
        bytes_.append(raw);
        return *this;
    }
    // The type byte that starts a record; its offset is remembered.
    StreamBuilder& Record(uint8_t type) {
        recordStarts_.push_back(bytes_.size());
        return Byte(type);
    }

    StreamBuilder& Header(int32_t rootId = 1) { return Record(kHeader).I32(rootId).I32(-1).I32(1).I32(0); }
    StreamBuilder& Library(int32_t id, std::string_view name = kMorvaneLibrary) {
        return Record(kLibrary).I32(id).Str(name);
    }
    StreamBuilder& String(int32_t id, std::string_view text) { return Record(kObjectString).I32(id).Str(text); }
    StreamBuilder& Reference(int32_t id) { return Record(kMemberReference).I32(id); }
    StreamBuilder& Null() { return Record(kObjectNull); }
    StreamBuilder& Nulls256(uint8_t count) { return Record(kNullMultiple256).Byte(count); }
    StreamBuilder& Nulls(int32_t count) { return Record(kNullMultiple).I32(count); }
    StreamBuilder& End() { return Record(kMessageEnd); }

    // SystemClassWithMembersAndTypes of a generic list, up to its values.
    StreamBuilder& ListMetadata(int32_t id, bool strings) {
        Record(kSystemClassWithMembersAndTypes).I32(id).Str(strings ? kListOfString : kListOfInt32).I32(3);
        Str("_items").Str("_size").Str("_version");
        Byte(strings ? kStringArray : kPrimitiveArray).Byte(kPrimitive).Byte(kPrimitive);
        if (!strings) Byte(kInt32);
        return Byte(kInt32).Byte(kInt32);
    }
    // The values of a list: `_items` reference, `_size`, `_version`.
    StreamBuilder& ListValues(int32_t arrayId, int32_t size, int32_t version) {
        return Reference(arrayId).I32(size).I32(version);
    }

    const std::string& bytes() const { return bytes_; }
    size_t size() const { return bytes_.size(); }
    const std::vector<size_t>& recordStarts() const { return recordStarts_; }

private:
    std::string bytes_;
    std::vector<size_t> recordStarts_;
};

// The root class record of the shop's record, up to its values.
inline StreamBuilder& ShopClassRecord(StreamBuilder& b, int32_t id = 1, int32_t libraryId = 2) {
    b.Record(kClassWithMembersAndTypes).I32(id).Str(kShopClass).I32(5);
    b.Str("coins").Str("unlockedItems").Str("equippedItems").Str("nextFreeUnlock").Str("nextFreeUnlockProgress");
    b.Byte(kPrimitive).Byte(kSystemClass).Byte(kSystemClass).Byte(kString).Byte(kPrimitive);
    b.Byte(kInt64).Str(kListOfString).Str(kListOfString).Byte(kInt32);
    return b.I32(libraryId);
}

// The root class record of the gallery's record, up to its values.
inline StreamBuilder& GalleryClassRecord(StreamBuilder& b, int32_t id = 1, int32_t libraryId = 2) {
    b.Record(kClassWithMembersAndTypes).I32(id).Str(kGalleryClass).I32(7);
    b.Str("passedLevels").Str("highscores").Str("activeLevelIndex").Str("activeLevelID");
    b.Str("stage").Str("checkpoint").Str("totalPlayedLevelCount");
    b.Byte(kSystemClass).Byte(kSystemClass).Byte(kPrimitive).Byte(kString);
    b.Byte(kPrimitive).Byte(kPrimitive).Byte(kPrimitive);
    b.Str(kListOfString).Str(kListOfInt32).Byte(kInt32).Byte(kInt32).Byte(kInt32).Byte(kInt32);
    return b.I32(libraryId);
}

}  // namespace storage_test
