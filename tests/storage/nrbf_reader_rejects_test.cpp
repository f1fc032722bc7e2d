// The reader refuses every stream that is not a well-formed record of the
// expected class, with an error naming the offset, and never reads past
// its input (the tests run under the sanitizers in the fuzz build too).
#include <gtest/gtest.h>

#include <functional>

#include "shell/gallery/gallery_save_data.h"
#include "shell/shop/shop_save_data.h"
#include "tests/storage/nrbf_stream_builder.h"

namespace {

using namespace storage_test;
using engine::nrbf::Error;
using MorvaneNamespace::DecodeGallerySaveData;
using MorvaneNamespace::DecodeShopSaveData;

// The valid shop stream of the vector tests, with one thing changed at a time.
struct ShopShape {
    // Written only into the stream header; the class record keeps id 1 whatever this says. So 77
    // names no object, 5 names the string "wheel_x", and 3 names the first list.
    int32_t rootId = 1;
    std::string_view library = kMorvaneLibrary;
    std::string_view className = kShopClass;
    // Must equal the id 2 that Build gives the library record; 9 leaves the class naming a library
    // that no record defines.
    int32_t classLibraryId = 2;
    // The id written for the `unlockedItems` member. The first list has id 3; 1 leads back to the
    // root, 5 to a string, and 99 to nothing.
    int32_t unlockedRef = 3;
    // Writes whatever stands in the `nextFreeUnlock` slot, so a case can put a reference, a null
    // run or a whole class record there. A replacement that leaves out string 5 also removes the
    // object that id 5 names.
    std::function<void(StreamBuilder&)> nextFreeUnlock = [](StreamBuilder& b) { b.String(5, "wheel_x"); };
    // The id the first list gives for its `_items`. Array 6 holds the strings; 3 makes the list
    // point at itself and 5 at a string.
    int32_t unlockedArray = 6;
    // The list's `_size`, which counts used entries and not capacity. It must lie between 0 and
    // `arrayLength`, and here it matches the two strings that Build writes.
    int32_t unlockedSize = 2;
    // The capacity of array 6. Its entries must add up to this: two strings plus the two nulls of
    // `padding` make 4. A case that changes one side alone breaks the sum.
    int32_t arrayLength = 4;
    // Has to differ from every other id in the stream; 8 collides with the "hat_red" written just
    // before it.
    int32_t secondStringId = 9;
    // Only a view, so the text must outlive the call to Build. Literals do, and so does kTooLong
    // at namespace scope.
    std::string_view secondString = "board_blue";
    // Fills array 6 after its two strings. It runs just before the record of array 7, so a case
    // may first complete the array and then append whole records of its own.
    std::function<void(StreamBuilder&)> padding = [](StreamBuilder& b) { b.Nulls256(2); };
    std::string trailing;
};

// Writes header, library, root class with its values, both lists, then the arrays the lists refer
// to. The default ids are 1 for the root, 3 and 4 for the lists, 5 for the string member, 6 and 7
// for the arrays, and 8 to 10 for the array strings. An override changes one spot and leaves the
// rest as it was, so the error can be traced to that spot.
StreamBuilder Build(const ShopShape& s) {
    StreamBuilder b;
    b.Header(s.rootId).Library(2, s.library);
    b.Record(kClassWithMembersAndTypes).I32(1).Str(s.className).I32(5);
    b.Str("coins").Str("unlockedItems").Str("equippedItems").Str("nextFreeUnlock").Str("nextFreeUnlockProgress");
    b.Byte(kPrimitive).Byte(kSystemClass).Byte(kSystemClass).Byte(kString).Byte(kPrimitive);
    // Only members whose type byte needs more detail get an entry here: the two primitives and the
    // two list classes. The string member has none, so five type bytes are followed by four
    // details and then the library id.
    b.Byte(kInt64).Str(kListOfString).Str(kListOfString).Byte(kInt32).I32(s.classLibraryId);
    b.I64(120).Reference(s.unlockedRef).Reference(4);
    s.nextFreeUnlock(b);
    b.I32(3);
    b.ListMetadata(3, true).ListValues(s.unlockedArray, s.unlockedSize, 2);
    // The second list borrows the class metadata of object 3, so it has to come after the record
    // that defines it.
    b.Record(kClassWithId).I32(4).I32(3).ListValues(7, 1, 1);
    b.Record(kArraySingleString).I32(6).I32(s.arrayLength).String(8, "hat_red");
    b.String(s.secondStringId, s.secondString);
    s.padding(b);
    // One string and a run of three nulls fill the four entries, while the list's size of 1 covers
    // only the string.
    b.Record(kArraySingleString).I32(7).I32(4).String(10, "hat_red").Nulls256(3);
    b.End().Raw(s.trailing);
    return b;
}

// The shop's values and everything after them, for cases that change the
// class record itself.
void ShopTail(StreamBuilder& b) {
    // The order and widths must match kShopNames and kShopTypes: an Int64, two references, a
    // string and an Int32. The caller has already written the class record, library id included.
    b.I64(120).Reference(3).Reference(4).String(5, "wheel_x").I32(3);
    b.ListMetadata(3, true).ListValues(6, 1, 1);
    b.Record(kClassWithId).I32(4).I32(3).ListValues(7, 0, 0);
    b.Record(kArraySingleString).I32(6).I32(4).String(8, "hat_red").Nulls256(3);
    // An empty array for the second list, whose size is 0, so it needs neither entries nor
    // padding.
    b.Record(kArraySingleString).I32(7).I32(0);
    b.End();
}

// Starts a stream whose root class has the given members, and stops right after the class record.
// The caller appends the values and the end, or nothing when the metadata itself must be refused.
// `typeBytes` holds one type byte per name followed by the details; nothing here checks that it
// agrees with `names`. Types that contain a zero byte need a string of explicit length, since a
// plain literal would end at that byte.
StreamBuilder ClassWithMembers(const std::vector<std::string_view>& names, std::string_view typeBytes) {
    StreamBuilder b;
    b.Header().Library(2);
    b.Record(kClassWithMembersAndTypes).I32(1).Str(kShopClass).I32(static_cast<int32_t>(names.size()));
    for (std::string_view name : names) b.Str(name);
    b.Raw(typeBytes).I32(2);
    return b;
}

// The first five bytes are the member types, one for each name in kShopNames, and the rest are
// their details. Cases that add a member split the string at 5 to insert a sixth type byte and
// append its detail at the end.
const std::string kShopTypes = [] {
    StreamBuilder t;
    t.Byte(kPrimitive).Byte(kSystemClass).Byte(kSystemClass).Byte(kString).Byte(kPrimitive);
    t.Byte(kInt64).Str(kListOfString).Str(kListOfString).Byte(kInt32);
    return t.bytes();
}();

// In the order of kShopTypes and of the values ShopTail writes. Reordering one without the others
// makes the streams wrong in more than the intended way.
const std::vector<std::string_view> kShopNames = {"coins", "unlockedItems", "equippedItems", "nextFreeUnlock",
                                                  "nextFreeUnlockProgress"};

// One refused stream. `stream` is a function, so the bytes are built while the test runs, under
// the trace that carries `name`. Cases that give no `kind` expect Damaged; UnexpectedRoot is for
// streams whose root is some other object, class or library than the shop's.
struct Case {
    const char* name;
    std::function<std::string()> stream;
    const char* message;  // a fragment the error must contain
    Error::Kind kind = Error::Kind::Damaged;
};

// Turns a change to the default shape into a stream maker. Each call starts from a fresh
// ShopShape, so no change carries over from one case to the next.
std::function<std::string()> Shape(std::function<void(ShopShape&)> change) {
    return [change] {
        ShopShape shape;
        change(shape);
        return Build(shape).bytes();
    };
}

// One character above the limit of 4096, the smallest length that must be refused.
const std::string kTooLong(4097, 'a');

// Some numbers behind the messages: a length prefix carries seven bits per byte, low bits first,
// so 80 80 80 80 08 is 8 << 28 = 2147483648, one above the largest Int32. A sixth byte is refused
// whatever its value. A member count of 1 << 30 is 1073741824. Two strings in an array of 4 leave
// 2 entries, so a run of 5 nulls overshoots.
const Case kCases[] = {
    // The frame of the stream.
    {"empty input", [] { return std::string(); }, "ends inside the stream header"},
    {"no header", [] { return StreamBuilder().Library(2).End().bytes(); }, "expected the stream header"},
    {"format version 2.0",
     [] { return StreamBuilder().Record(kHeader).I32(1).I32(-1).I32(2).I32(0).End().bytes(); }, "format version 2.0"},
    {"bytes after the message end", Shape([](ShopShape& s) { s.trailing = "x"; }), "1 bytes follow the MessageEnd"},
    {"unsupported record type",
     [] { return StreamBuilder().Header().Record(7).I32(6).End().bytes(); }, "record type 7 (BinaryArray)"},
    {"unknown record type", [] { return StreamBuilder().Header().Record(99).End().bytes(); }, "record type 99"},

    // Lengths and counts.
    {"string length past the end",
     [] { return StreamBuilder().Header().Record(kObjectString).I32(5).Byte(100).Raw("short").bytes(); },
     "ends inside a string (100 bytes needed, 5 left)"},
    {"length prefix of six bytes",
     [] { return StreamBuilder().Header().Record(kObjectString).I32(5).Raw("\x80\x80\x80\x80\x80\x01").bytes(); },
     "takes more than five bytes"},
    {"length of 2^31",
     [] { return StreamBuilder().Header().Record(kObjectString).I32(5).Raw("\x80\x80\x80\x80\x08").bytes(); },
     "is 2147483648, above 2^31 - 1"},
    {"huge member count",
     [] { return StreamBuilder().Header().Record(kClassWithMembersAndTypes).I32(1).Str(kShopClass).I32(1 << 30)
                     .Str("coins").bytes(); },
     "the member count is 1073741824, more than"},
    {"negative member count",
     [] { return StreamBuilder().Header().Record(kClassWithMembersAndTypes).I32(1).Str(kShopClass).I32(-1).bytes(); },
     "the member count is negative (-1)"},
    {"Int32 array length past the end",
     [] { return StreamBuilder().Header().Record(kArraySinglePrimitive).I32(7).I32(0x7FFFFFFF).Byte(kInt32).End()
                     .bytes(); },
     "the array length is 2147483647, more than"},
    {"negative Int32 array length",
     [] { return StreamBuilder().Header().Record(kArraySinglePrimitive).I32(7).I32(-4).Byte(kInt32).End().bytes(); },
     "the array length is negative (-4)"},
    {"string array length past the end",
     [] { return StreamBuilder().Header().Record(kArraySingleString).I32(6).I32(0x7FFFFFFF).End().bytes(); },
     "record type 11 (MessageEnd) as an array entry"},
    {"negative string array length", Shape([](ShopShape& s) { s.arrayLength = -1; }),
     "the array length is negative (-1)"},
    {"null run past the array's end", Shape([](ShopShape& s) { s.padding = [](StreamBuilder& b) { b.Nulls256(5); }; }),
     "a run of 5 nulls where the array has 2 entries left"},
    {"empty null run", Shape([](ShopShape& s) { s.padding = [](StreamBuilder& b) { b.Nulls256(0); }; }),
     "a run of 0 nulls"},
    {"negative null run", Shape([](ShopShape& s) { s.padding = [](StreamBuilder& b) { b.Nulls(-3); }; }),
     "a run of -3 nulls"},
    {"negative list size", Shape([](ShopShape& s) { s.unlockedSize = -1; }), "has a negative size (-1)"},
    {"list size past its array", Shape([](ShopShape& s) { s.unlockedSize = 5; }),
     "has size 5 but its array holds only 4"},
    {"Int32 array of another element type",
     [] { return StreamBuilder().Header().Record(kArraySinglePrimitive).I32(7).I32(1).Byte(kInt64).I64(1).End()
                     .bytes(); },
     "an array of primitive type 9"},

    // Ids and references.
    {"reference to a missing object", Shape([](ShopShape& s) { s.unlockedRef = 99; }),
     "reference to object 99, which the stream does not define"},
    {"string reference to a missing object",
     Shape([](ShopShape& s) { s.nextFreeUnlock = [](StreamBuilder& b) { b.Reference(42); }; }), "reference to object 42"},
    {"id defined twice", Shape([](ShopShape& s) { s.secondStringId = 8; }), "object id 8 is defined twice"},
    {"id 0", Shape([](ShopShape& s) { s.secondStringId = 0; }), "is 0, which no object can have"},
    {"missing root", Shape([](ShopShape& s) { s.rootId = 77; }), "reference to object 77"},
    {"list member refers back to the root", Shape([](ShopShape& s) { s.unlockedRef = 1; }),
     "refers to object 1, which is an object of class \"MorvaneNamespace.ShopModule+SaveData\", not a List<String>"},
    {"list keeps its entries in itself", Shape([](ShopShape& s) { s.unlockedArray = 3; }),
     "keeps its entries in an object of class"},
    {"list keeps its entries in a string", Shape([](ShopShape& s) { s.unlockedArray = 5; }),
     "keeps its entries in a string"},
    {"list member refers to a string", Shape([](ShopShape& s) { s.unlockedRef = 5; }),
     "which is a string, not a List<String>"},
    {"string member refers to a list",
     Shape([](ShopShape& s) { s.nextFreeUnlock = [](StreamBuilder& b) { b.Reference(3); }; }),
     "member \"nextFreeUnlock\" refers to object 3"},
    {"class metadata that was never defined",
     [] { return StreamBuilder().Header().Record(kClassWithId).I32(4).I32(3).End().bytes(); },
     "reuses the class metadata of object 3, which no earlier record defines"},

    // Member values.
    {"null run standing for a member",
     Shape([](ShopShape& s) { s.nextFreeUnlock = [](StreamBuilder& b) { b.Nulls256(2); }; }),
     "a run of nulls stands for member \"nextFreeUnlock\""},
    {"null run of one standing for a member",
     Shape([](ShopShape& s) { s.nextFreeUnlock = [](StreamBuilder& b) { b.Nulls256(1); }; }),
     "a run of nulls stands for member \"nextFreeUnlock\""},
    {"string past the list's size",
     Shape([](ShopShape& s) { s.padding = [](StreamBuilder& b) { b.String(20, "stale").Null(); }; }),
     "has size 2 but its array holds an entry past it"},
    {"reference past the list's size",
     Shape([](ShopShape& s) { s.padding = [](StreamBuilder& b) { b.Null().Reference(8); }; }),
     "has size 2 but its array holds an entry past it"},
    {"dangling reference in an array nothing refers to",
     Shape([](ShopShape& s) {
         s.trailing.clear();
         // The two nulls complete array 6, then array 30 is added with a single entry that refers
         // to object 31. No list uses array 30, so the reader must check references in objects
         // that the root never reaches.
         s.padding = [](StreamBuilder& b) { b.Nulls256(2).Record(kArraySingleString).I32(30).I32(1).Reference(31); };
     }),
     "reference to object 31, which the stream does not define"},
    {"class nothing refers to naming a missing library",
     Shape([](ShopShape& s) {
         s.padding = [](StreamBuilder& b) {
             // Closes array 6, then adds a class with no members that names library 9, while the
             // stream defines only library 2. The root never reaches object 40, yet its library
             // still has to exist.
             b.Nulls256(2).Record(kClassWithMembersAndTypes).I32(40).Str("Other").I32(0).I32(9);
         };
     }),
     "class \"Other\" names library 9, which the stream does not define"},
    {"string longer than any of a record",
     Shape([](ShopShape& s) { s.secondString = std::string_view(kTooLong); }),
     "is 4097, longer than any string of a record (4096)"},
    {"class record inline as a member value",
     Shape([](ShopShape& s) { s.nextFreeUnlock = [](StreamBuilder& b) { b.ListMetadata(50, true); }; }),
     "record type 4 (SystemClassWithMembersAndTypes) as the value of member \"nextFreeUnlock\""},
    {"an Int32 array as an array entry",
     Shape([](ShopShape& s) { s.padding = [](StreamBuilder& b) { b.Record(kArraySinglePrimitive); }; }),
     "record type 15 (ArraySinglePrimitive) as an array entry"},
    {"invalid UTF-8", Shape([](ShopShape& s) { s.secondString = "bad\xC3"; }), "a string is not valid UTF-8"},
    {"overlong UTF-8", Shape([](ShopShape& s) { s.secondString = "\xC0\xAF"; }), "not valid UTF-8"},

    // The root's class, library and members.
    {"root of another class", Shape([](ShopShape& s) { s.className = "MorvaneNamespace.Other"; }),
     "expected \"MorvaneNamespace.ShopModule+SaveData\"", Error::Kind::UnexpectedRoot},
    {"root that is a string", Shape([](ShopShape& s) { s.rootId = 5; }), "the root is a string",
     Error::Kind::UnexpectedRoot},
    {"root that is a list", Shape([](ShopShape& s) { s.rootId = 3; }), "the root is an object of class \"System.",
     Error::Kind::UnexpectedRoot},
    {"different library name",
     Shape([](ShopShape& s) { s.library = "Morvane, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null"; }),
     "comes from library \"Morvane, Version=1.0.0.0", Error::Kind::UnexpectedRoot},
    {"library never defined", Shape([](ShopShape& s) { s.classLibraryId = 9; }),
     "names library 9, which the stream does not define"},
    {"member of another type",
     [] {
         StreamBuilder t;
         t.Byte(kPrimitive).Byte(kSystemClass).Byte(kSystemClass).Byte(kString).Byte(kPrimitive);
         // `coins` is described as Int32, and its value is also written as four bytes, so metadata
         // and data agree with each other and only the expected type differs.
         t.Byte(kInt32).Str(kListOfString).Str(kListOfString).Byte(kInt32);
         StreamBuilder b = ClassWithMembers(kShopNames, t.bytes());
         // Lists 3 and 4 are never defined, so this case also relies on the member's type being
         // reported ahead of the dangling references.
         b.I32(120).Reference(3).Reference(4).Null().I32(3).End();
         return b.bytes();
     },
     "member \"coins\" of \"MorvaneNamespace.ShopModule+SaveData\" is Int32, expected Int64"},
    {"list of another element type",
     [] {
         StreamBuilder t;
         t.Byte(kPrimitive).Byte(kSystemClass).Byte(kSystemClass).Byte(kString).Byte(kPrimitive);
         // Only the root's description of `unlockedItems` is wrong. ShopTail still writes proper
         // string lists, which leaves the declared element type as the sole cause.
         t.Byte(kInt64).Str(kListOfInt32).Str(kListOfString).Byte(kInt32);
         StreamBuilder b = ClassWithMembers(kShopNames, t.bytes());
         ShopTail(b);
         return b.bytes();
     },
     "member \"unlockedItems\" of \"MorvaneNamespace.ShopModule+SaveData\" is \"System.Collections.Generic.List`1[["
     "System.Int32"},
    {"missing member",
     [] {
         StreamBuilder t;
         t.Byte(kPrimitive).Byte(kSystemClass).Byte(kSystemClass).Byte(kString);
         t.Byte(kInt64).Str(kListOfString).Str(kListOfString);
         // Drops the last name, and the member count falls to 4 with it. The type bytes above
         // leave out the same member, so the stream still parses as a class of four members.
         StreamBuilder b = ClassWithMembers({kShopNames.begin(), kShopNames.end() - 1}, t.bytes());
         b.I64(120).Reference(3).Reference(4).Null().End();
         return b.bytes();
     },
     "has no member \"nextFreeUnlockProgress\""},
    {"extra member",
     [] {
         std::vector<std::string_view> names = kShopNames;
         names.push_back("extra");
         // Five type bytes, the new member's type byte, the five members' details, then the new
         // detail. Appending both new bytes at the end would shift every detail and cause a
         // different error.
         StreamBuilder b = ClassWithMembers(names, kShopTypes.substr(0, 5) + std::string(1, kPrimitive) + kShopTypes.substr(5) + std::string(1, kInt32));
         b.I64(120).Reference(3).Reference(4).Null().I32(3).I32(9).End();
         return b.bytes();
     },
     "has an unexpected member \"extra\""},
    {"member named twice",
     [] {
         std::vector<std::string_view> names = kShopNames;
         names.push_back("coins");
         // Built like the extra member, but with an Int64 detail, so both members called "coins"
         // have the right type and only the repeated name is at fault.
         StreamBuilder b = ClassWithMembers(names, kShopTypes.substr(0, 5) + std::string(1, kPrimitive) + kShopTypes.substr(5) + std::string(1, kInt64));
         b.I64(120).Reference(3).Reference(4).Null().I32(3).I64(9).End();
         return b.bytes();
     },
     "names a member twice"},
    {"unknown member type",
     [] { return ClassWithMembers(kShopNames, std::string("\x00\x03\x03\x01\x09", 5)).bytes(); }, "has unknown member type 9"},
    {"unsupported primitive member",
     [] { return ClassWithMembers(kShopNames, std::string("\x00\x03\x03\x01\x00\x05", 6)).bytes(); },
     "has primitive type 5, which these records never hold"},
    {"list without _version",
     [] {
         StreamBuilder b = ClassWithMembers(kShopNames, kShopTypes);
         b.I64(120).Reference(3).Reference(4).Null().I32(3);
         // The list class declares two members where three are expected. The second list reuses
         // this metadata, so its values below are likewise just `_items` and `_size`.
         b.Record(kSystemClassWithMembersAndTypes).I32(3).Str(kListOfString).I32(2).Str("_items").Str("_size");
         b.Byte(kStringArray).Byte(kPrimitive).Byte(kInt32).Reference(6).I32(0);
         b.Record(kClassWithId).I32(4).I32(3).Reference(6).I32(0);
         b.Record(kArraySingleString).I32(6).I32(0).End();
         return b.bytes();
     },
     "has no member \"_version\""},
};

TEST(NrbfReaderRejects, MalformedStreams) {
    for (const Case& c : kCases) {
        // Names the failing case in every message of this round, since all cases share the same
        // checks.
        SCOPED_TRACE(c.name);
        const std::string stream = c.stream();
        auto decoded = DecodeShopSaveData(stream);
        // A stream that is accepted ends the whole test here, and the later cases do not run.
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error.kind, c.kind) << decoded.error.Describe();
        EXPECT_NE(decoded.error.message.find(c.message), std::string::npos) << decoded.error.Describe();
        // The offset may equal the size, as it must for empty input, where 0 is the only value
        // allowed.
        EXPECT_LE(decoded.error.offset, stream.size());
        // Searching backwards from position 0 can only match at the very start, so this requires
        // the description to begin with the offset.
        EXPECT_EQ(decoded.error.Describe().rfind("at offset " + std::to_string(decoded.error.offset) + ": ", 0), 0u);
    }
}

// Strings repeated through references could make a small file decode to
// gigabytes (and be written back larger than a save file may be); the
// reader counts each entry as the writer would write it and refuses.
TEST(NrbfReaderRejects, StreamsThatWouldDecodeToMoreThanARecordMayHold) {
    // Each list would decode to 2100 x 4000 = 8400000 characters, already above 8388608. The entry
    // count stays below 65536 and the string below 4096, so neither of those limits can refuse the
    // stream first.
    constexpr int32_t kEntries = 2100;
    StreamBuilder b;
    b.Header().Library(2);
    ShopClassRecord(b);
    b.I64(0).Reference(3).Reference(4).String(5, std::string(4000, 'z')).I32(0);
    b.ListMetadata(3, true).ListValues(6, kEntries, kEntries);
    // Both lists keep their entries in array 6, which repeats the same strings once more without
    // adding to the stream.
    b.Record(kClassWithId).I32(4).I32(3).ListValues(6, kEntries, kEntries);
    b.Record(kArraySingleString).I32(6).I32(kEntries);
    // A reference takes five bytes, a type byte and an Int32 id, so all the entries together cost
    // 10500 bytes.
    for (int32_t i = 0; i < kEntries; ++i) b.Reference(5);
    b.End();
    // Confirms that the input is small, so the refusal comes from the decoded size and not from
    // the stream's length.
    ASSERT_LT(b.bytes().size(), 20000u);
    auto decoded = DecodeShopSaveData(b.bytes());
    ASSERT_FALSE(decoded);
    EXPECT_NE(decoded.error.message.find("more than a record may hold (8388608 bytes"), std::string::npos)
        << decoded.error.Describe();

    StreamBuilder longList;
    longList.Header().Library(2);
    ShopClassRecord(longList);
    longList.I64(0).Reference(3).Reference(4).Null().I32(0);
    // One entry above the limit of 65536. The entries are nulls, which keeps the decoded text far
    // from the byte limit.
    longList.ListMetadata(3, true).ListValues(6, 65537, 0);
    // Size 0 on the same array is allowed because the entries past it are all null.
    longList.Record(kClassWithId).I32(4).I32(3).ListValues(6, 0, 0);
    // A single run covers the whole array. It uses the record with an Int32 count, as the short
    // form holds its count in one byte.
    longList.Record(kArraySingleString).I32(6).I32(65537).Nulls(65537).End();
    decoded = DecodeShopSaveData(longList.bytes());
    ASSERT_FALSE(decoded);
    EXPECT_NE(decoded.error.message.find("has 65537 entries, more than a list of a record may (65536)"),
              std::string::npos)
        << decoded.error.Describe();
}

// Keeps the builder and not just its bytes, because the record type test also needs the offsets at
// which records start. `shop` selects the decoder.
struct ValidStream {
    StreamBuilder builder;
    bool shop;
};

// One stream for each decoder. The gallery one adds an Int32 list and its primitive array, which
// the shop stream does not contain.
std::vector<ValidStream> ValidStreams() {
    StreamBuilder gallery;
    gallery.Header().Library(2);
    GalleryClassRecord(gallery);
    gallery.Reference(3).Reference(4).I32(1).Null().I32(0).I32(1).I32(2);
    gallery.ListMetadata(3, true).ListValues(5, 2, 2);
    // An Int32 list is a different class from the string list above, so it carries its own
    // metadata instead of reusing that of object 3.
    gallery.ListMetadata(4, false).ListValues(6, 2, 2);
    gallery.Record(kArraySingleString).I32(5).I32(4).String(7, "L1").String(8, "L2").Nulls256(2);
    // An Int32 array cannot hold nulls, so the two entries past the list's size of 2 are written
    // as plain zeros.
    gallery.Record(kArraySinglePrimitive).I32(6).I32(4).Byte(kInt32).I32(90).I32(80).I32(0).I32(0);
    gallery.End();
    return {{Build(ShopShape{}), true}, {gallery, false}};
}

// Gives both decoders one result type. An accepted stream comes back with the message "accepted",
// and callers must test that message: the kind is Damaged in that case too.
Error DecodeError(const ValidStream& stream, const std::string& bytes) {
    if (stream.shop) {
        auto decoded = DecodeShopSaveData(bytes);
        return decoded ? Error{Error::Kind::Damaged, 0, "accepted"} : decoded.error;
    }
    auto decoded = DecodeGallerySaveData(bytes);
    return decoded ? Error{Error::Kind::Damaged, 0, "accepted"} : decoded.error;
}

TEST(NrbfReaderRejects, TruncationAtEveryOffset) {
    for (const ValidStream& stream : ValidStreams()) {
        const std::string& bytes = stream.builder.bytes();
        // The whole stream has to be accepted first; otherwise every cut could be refused for a
        // reason unrelated to the cut.
        ASSERT_EQ(DecodeError(stream, bytes).message, "accepted");
        // Runs from empty input to a stream that lacks only its last byte, the MessageEnd record.
        for (size_t length = 0; length < bytes.size(); ++length) {
            // The prefix is copied into a string of its own, so the bytes after the cut are not
            // sitting behind it.
            const Error error = DecodeError(stream, bytes.substr(0, length));
            ASSERT_NE(error.message, "accepted") << "cut to " << length << " bytes";
            // A cut stream counts as damaged wherever the cut falls, even before the root's class
            // has been read, and not as a stream with another root.
            EXPECT_EQ(error.kind, Error::Kind::Damaged);
            EXPECT_LE(error.offset, length) << error.Describe();
        }
    }
}

// Any other record type byte at the start of any record is refused.
TEST(NrbfReaderRejects, WrongRecordTypeAtEveryRecord) {
    for (const ValidStream& stream : ValidStreams()) {
        for (size_t start : stream.builder.recordStarts()) {
            // `char` may be signed, so the byte is converted to unsigned before it is compared
            // with 0 to 255.
            const uint8_t original = static_cast<uint8_t>(stream.builder.bytes()[start]);
            for (int type = 0; type < 256; ++type) {
                if (type == original) continue;
                // A fresh copy for each type keeps exactly one byte different from the valid
                // stream.
                std::string changed = stream.builder.bytes();
                changed[start] = static_cast<char>(type);
                // Only acceptance is checked, because the error depends on how the bytes after the
                // type are then read.
                EXPECT_NE(DecodeError(stream, changed).message, "accepted")
                    << "record type " << int(original) << " at offset " << start << " replaced by " << type;
            }
        }
    }
}

}  // namespace
