#pragma once
// Constants of the .NET Remoting Binary Format (MS-NRBF): the record,
// member and primitive type codes, and the names the runtime library's
// object serializer gives its generic lists. Only what the codec uses.
#include <cstdint>
#include <string_view>

namespace engine::nrbf {

enum class RecordType : uint8_t {
    SerializedStreamHeader = 0,
    ClassWithId = 1,
    SystemClassWithMembers = 2,
    ClassWithMembers = 3,
    SystemClassWithMembersAndTypes = 4,
    ClassWithMembersAndTypes = 5,
    BinaryObjectString = 6,
    BinaryArray = 7,
    MemberPrimitiveTyped = 8,
    MemberReference = 9,
    ObjectNull = 10,
    MessageEnd = 11,
    BinaryLibrary = 12,
    ObjectNullMultiple256 = 13,
    ObjectNullMultiple = 14,
    ArraySinglePrimitive = 15,
    ArraySingleObject = 16,
    ArraySingleString = 17,
    MethodCall = 21,
    MethodReturn = 22,
};

enum class BinaryType : uint8_t {
    Primitive = 0,
    String = 1,
    Object = 2,
    SystemClass = 3,
    Class = 4,
    ObjectArray = 5,
    StringArray = 6,
    PrimitiveArray = 7,
};

enum class PrimitiveType : uint8_t {
    Boolean = 1,
    Byte = 2,
    Char = 3,
    Decimal = 5,
    Double = 6,
    Int16 = 7,
    Int32 = 8,
    Int64 = 9,
    SByte = 10,
    Single = 11,
    TimeSpan = 12,
    DateTime = 13,
    UInt16 = 14,
    UInt32 = 15,
    UInt64 = 16,
    Null = 17,
    String = 18,
};

// The serializer's fixed header values.
inline constexpr int32_t kHeaderId = -1;
inline constexpr int32_t kMajorVersion = 1;
inline constexpr int32_t kMinorVersion = 0;

// A generic list as the classic core library serializes it: a system class
// with these three members.
inline constexpr std::string_view kStringListClassName =
    "System.Collections.Generic.List`1[[System.String, mscorlib, Version=4.0.0.0, Culture=neutral, "
    "PublicKeyToken=b77a5c561934e089]]";
inline constexpr std::string_view kInt32ListClassName =
    "System.Collections.Generic.List`1[[System.Int32, mscorlib, Version=4.0.0.0, Culture=neutral, "
    "PublicKeyToken=b77a5c561934e089]]";
inline constexpr std::string_view kListItemsMember = "_items";
inline constexpr std::string_view kListSizeMember = "_size";
inline constexpr std::string_view kListVersionMember = "_version";

// The runtime's largest array length; a list never grows past it.
inline constexpr int32_t kMaxArrayLength = 0x7FEFFFFF;

// Capacity of a list that reached `size` items by adding them one at a
// time: 0 while empty, then 4, doubling whenever it is full.
constexpr int32_t ListCapacityFor(int32_t size) {
    if (size <= 0) return 0;
    int64_t capacity = 4;
    while (capacity < size) capacity *= 2;
    if (capacity > kMaxArrayLength) capacity = size > kMaxArrayLength ? size : kMaxArrayLength;
    return static_cast<int32_t>(capacity);
}

std::string_view ToString(RecordType type);
std::string_view ToString(BinaryType type);
std::string_view ToString(PrimitiveType type);

}  // namespace engine::nrbf
