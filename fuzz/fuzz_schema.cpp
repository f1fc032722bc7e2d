/*
 * Defines a fixed class schema and a sample record that fills it, for use as fuzzing input. The
 * two are matched by position, so they must change together.
 */
#include "fuzz/fuzz_schema.h"

#include <limits>

namespace fuzz {

namespace nrbf = engine::nrbf;

namespace {

// The order here is the order of the values in EveryTypeSample.
constexpr nrbf::Member kMembers[] = {
    {"flag", nrbf::MemberType::Boolean},      {"count", nrbf::MemberType::Int32},
    {"total", nrbf::MemberType::Int64},       {"ratio", nrbf::MemberType::Single},
    {"precise", nrbf::MemberType::Double},    {"label", nrbf::MemberType::String},
    {"names", nrbf::MemberType::StringList},  {"numbers", nrbf::MemberType::Int32List},
    {"aliases", nrbf::MemberType::StringList}, {"scores", nrbf::MemberType::Int32List},
};

constexpr nrbf::ClassSchema kSchema{
    "FuzzNamespace.Holder+EveryType",
    "FuzzLibrary, Version=1.2.3.4, Culture=neutral, PublicKeyToken=null",
    kMembers,
};

}  // namespace

const nrbf::ClassSchema& EveryTypeSchema() { return kSchema; }

nrbf::Record EveryTypeSample() {
    nrbf::Record record;
    // One value per entry of kMembers, in that order and of that type. They include integer
    // limits, a double beyond float's range, multi-byte text, a null and an empty string inside a
    // list, and empty lists.
    record.members = {true,
                      std::numeric_limits<int32_t>::min(),
                      std::numeric_limits<int64_t>::max(),
                      0.25f,
                      -1.0e300,
                      nrbf::String("étiquette"),
                      nrbf::StringList{"a", std::nullopt, "ß", "", "e"},
                      nrbf::Int32List{1, -2, 3},
                      nrbf::StringList{},
                      nrbf::Int32List{}};
    return record;
}

}  // namespace fuzz
