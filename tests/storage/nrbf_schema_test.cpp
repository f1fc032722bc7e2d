// The codec with a schema of its own: the primitive types the two save
// records do not use, and records that do not fit their schema.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "engine/storage/nrbf_reader.h"
#include "engine/storage/nrbf_writer.h"

namespace {

namespace nrbf = engine::nrbf;

// Drives the generic Encode and Decode functions with a small four-member schema instead of a save
// record. A sample record is matched to the member table by position, encoded, and decoded with
// the same schema. One test compares the values bit by bit, one changes a single byte of a good
// stream, and one gives the writer records whose values do not match the table.
constexpr nrbf::Member kMembers[] = {
    {"flag", nrbf::MemberType::Boolean},
    {"ratio", nrbf::MemberType::Single},
    {"weight", nrbf::MemberType::Double},
    {"names", nrbf::MemberType::StringList},
};
constexpr nrbf::ClassSchema kSchema{"Tools.Sample", "Tools, Version=1.2.3.4, Culture=neutral, PublicKeyToken=null",
                                    kMembers};

// The values must stand in the order of kMembers. The parameter types also fix what the record
// holds: an argument of 1 becomes a float for ratio and a double for weight.
nrbf::Record Sample(bool flag, float ratio, double weight, nrbf::StringList names) {
    return nrbf::Record{{flag, ratio, weight, std::move(names)}};
}

TEST(NrbfSchema, FloatingPointAndBooleanMembersKeepTheirBits) {
    const float floats[] = {0.0f, -0.0f, 1.5f, std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::denorm_min()};
    const double doubles[] = {0.0, -0.0, -2.25, -std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::max()};
    // The bound is the length of both arrays, so a value added to one needs a partner in the
    // other. Even indexes set the flag and odd ones clear it.
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const nrbf::Record record = Sample(i % 2 == 0, floats[i], doubles[i], {"a", std::nullopt, "c"});
        auto encoded = nrbf::Encode(kSchema, record);
        ASSERT_TRUE(encoded) << encoded.error.Describe();
        auto decoded = nrbf::Decode(*encoded.value, kSchema);
        ASSERT_TRUE(decoded) << decoded.error.Describe();
        const auto& members = decoded.value->members;
        EXPECT_EQ(std::get<bool>(members[0]), i % 2 == 0);
        // NaN is unequal to itself and -0.0 equals 0.0, so comparing values would fail on the
        // first and miss a lost sign on the second. Comparing the bits handles both.
        EXPECT_EQ(std::bit_cast<uint32_t>(std::get<float>(members[1])), std::bit_cast<uint32_t>(floats[i]));
        EXPECT_EQ(std::bit_cast<uint64_t>(std::get<double>(members[2])), std::bit_cast<uint64_t>(doubles[i]));
        EXPECT_EQ(std::get<nrbf::StringList>(members[3]), (nrbf::StringList{"a", std::nullopt, "c"}));
    }
}

TEST(NrbfSchema, BooleanOtherThanZeroOrOneIsRefused) {
    auto encoded = nrbf::Encode(kSchema, Sample(true, 1, 1, {}));
    ASSERT_TRUE(encoded);
    std::string bytes = *encoded.value;
    // The Boolean is the first value after the class record, which ends
    // with the library id 2.
    const size_t flagAt = bytes.find(std::string("\x02\x00\x00\x00\x01", 5), 20) + 4;
    // Had the search found nothing, npos + 4 would wrap to 3, inside the header's root id, where
    // the byte is 0. This check then stops the test before it changes the wrong byte.
    ASSERT_EQ(bytes[flagAt], 1);
    bytes[flagAt] = 2;
    auto decoded = nrbf::Decode(bytes, kSchema);
    ASSERT_FALSE(decoded);
    // The error points at the offending byte itself, not at the position after it.
    EXPECT_EQ(decoded.error.offset, flagAt);
    EXPECT_NE(decoded.error.message.find("holds 2, not a Boolean"), std::string::npos) << decoded.error.Describe();
}

TEST(NrbfSchema, WriterRefusesRecordsThatDoNotFitTheSchema) {
    auto tooFew = nrbf::Encode(kSchema, nrbf::Record{{true}});
    ASSERT_FALSE(tooFew);
    EXPECT_EQ(tooFew.error.kind, nrbf::Error::Kind::Unencodable);

    auto wrongType = nrbf::Encode(kSchema, nrbf::Record{{true, 1.0, 2.0, nrbf::StringList{}}});  // 1.0 is a double
    ASSERT_FALSE(wrongType);
    // A double is not narrowed to fit a Single member. The values around it are right, so ratio is
    // the member reported.
    EXPECT_EQ(wrongType.error.message, "member 'ratio' holds a Double, expected Single");
}

}  // namespace
