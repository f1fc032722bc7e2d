#pragma once
// Bounds every record keeps. The writer refuses a record beyond them and
// the reader a stream that would decode beyond them, both counting the
// same way, so the reader takes whatever the writer writes, and a small
// file can never decode to a large record: a string that many list entries
// share through references counts once per entry, as the writer will
// write it out.
#include <cstddef>
#include <cstdint>

#include "engine/storage/nrbf_format.h"

namespace engine::nrbf {

// Longest string of a record, in bytes: identifiers and names are far
// shorter.
inline constexpr size_t kMaxStringBytes = 4096;
// Most entries a list may hold.
inline constexpr int32_t kMaxListEntries = 1 << 16;
// Most bytes a record's strings and Int32 arrays may take as written.
inline constexpr size_t kMaxRecordPayload = size_t{8} << 20;

// Bytes of a string record: type, id, length prefix, text.
constexpr size_t StringRecordBytes(size_t length) {
    size_t prefix = 1;
    for (size_t rest = length >> 7; rest != 0; rest >>= 7) ++prefix;
    return 1 + 4 + prefix + length;
}
// Bytes of the values of an Int32 list's array, sized to its capacity.
constexpr size_t Int32ArrayBytes(int32_t size) { return size_t{4} * static_cast<size_t>(ListCapacityFor(size)); }

}  // namespace engine::nrbf
