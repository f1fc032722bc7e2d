#pragma once
// Writes one record as the runtime library's object serializer writes an
// object of the schema's class, byte for byte:
//
//   header (root 1, header -1, version 1.0), library 2, the class record
//   (id 1) with its member values; then each list in member order, the
//   first of its element type with full metadata, later ones pointing at
//   it; then each list's `_items` array, sized to the list's capacity with
//   the unused slots null (strings) or zero (Int32); then the message end.
//
// Ids are handed out in the order objects are first met. Every list is
// written as one that grew by adding its items: capacity 0, 4, 8, 16, ...
// and `_version` equal to its size. Empty lists of one element type share
// a single empty array, as the runtime's lists do. Each string is its own
// string record; nothing is written as a reference to an earlier string.
#include <string>

#include "engine/storage/nrbf_result.h"
#include "engine/storage/nrbf_schema.h"

namespace engine::nrbf {

// Fails (kind Unencodable) when the record does not fit the schema, a
// string is not valid UTF-8, or the record goes past a bound of
// nrbf_limits.h: nothing is written that the reader would refuse.
Result<std::string> Encode(const ClassSchema& schema, const Record& record);

}  // namespace engine::nrbf
