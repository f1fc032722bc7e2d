#pragma once
// A class the codec can write and read, described as data: its name, its
// library and its members in order, each a primitive, a string or a
// generic list of strings or of Int32. A Record holds one object of such a
// class as plain values, in the schema's member order.
//
// The codec never maps a name from the file to a type of ours; the schema
// is what the caller expects, and the file either matches it or is refused.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace engine::nrbf {

// The order matches the alternatives of Value.
enum class MemberType : uint8_t {
    Boolean,
    Int32,
    Int64,
    Single,
    Double,
    String,      // a string or null
    StringList,  // List<String>; its entries may be null
    Int32List,   // List<Int32>
};

struct Member {
    std::string_view name;
    MemberType type;
};

struct ClassSchema {
    std::string_view className;    // "Namespace.Outer+Nested"
    std::string_view libraryName;  // the assembly's full name
    std::span<const Member> members;
};

using String = std::optional<std::string>;  // nullopt is a null string
using StringList = std::vector<String>;
using Int32List = std::vector<int32_t>;
using Value = std::variant<bool, int32_t, int64_t, float, double, String, StringList, Int32List>;

struct Record {
    std::vector<Value> members;  // one per schema member, in schema order
};

constexpr MemberType TypeOf(const Value& value) { return static_cast<MemberType>(value.index()); }

std::string_view ToString(MemberType type);

}  // namespace engine::nrbf
