#pragma once
// Reads one record of a known class from an MS-NRBF stream, safely.
//
// The file never chooses a type: class and library names are only compared
// with the schema's. Decoding takes two passes and no recursion:
//
//   1. Scan: every record is checked and indexed by its id. Only the shapes
//      a record of the schema can take are accepted: the header, libraries,
//      class records with member types (or reusing earlier metadata),
//      strings, string and Int32 arrays, nulls, null runs, references and
//      the message end. Nothing is sized from a count the remaining bytes
//      cannot hold.
//   2. Resolve: starting at the root, the schema says which object each
//      member must be (a list, its array, its strings), so references are
//      followed a fixed number of steps and a cycle or a reference of the
//      wrong kind is simply an error. What the record decodes to is counted
//      as the writer would write it and bounded (nrbf_limits.h); slots of a
//      list's array past its size must be null. Last, every reference and
//      library id, also in records nothing points to, must name something.
//
// The reader relies neither on particular ids nor on the order of the
// records after the root, nor on how nulls and repeated strings are
// spelled. Every failure names the byte offset where it was found.
#include <string_view>

#include "engine/storage/nrbf_result.h"
#include "engine/storage/nrbf_schema.h"

namespace engine::nrbf {

// Error kinds: UnexpectedRoot for a well-formed stream whose root is of
// another class or library, Damaged for everything else.
Result<Record> Decode(std::string_view bytes, const ClassSchema& schema);

}  // namespace engine::nrbf
