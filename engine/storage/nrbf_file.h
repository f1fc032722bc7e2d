#pragma once
// Save files that hold one MS-NRBF record: the policy both save files share.
//
// Loading never fails the caller: a missing file gives nothing, silently; a
// file that cannot be read or decoded is logged as an exception and moved
// aside ("<name>.damaged"), so the next save cannot overwrite what may
// still be recovered by hand, and gives nothing. When it cannot be moved
// (or the failure lies with this process, not the file), it stays where it
// is and every save over it is refused until it loads well or is gone.
//
// Saving replaces the file atomically (temporary file, flush, rename): a
// crash or a full disk leaves the old file or the new one. A failure is
// logged as an exception and the old file stays as it was.
#include <cstdint>
#include <filesystem>
#include <optional>

#include "engine/storage/file_io.h"
#include "engine/storage/nrbf_schema.h"

namespace engine::nrbf {

// Save files are small; a larger file is refused without being read. Room
// enough for any record within the codec's bounds (nrbf_limits.h).
inline constexpr std::uintmax_t kMaxRecordFileSize = std::uintmax_t{16} << 20;

// The bytes of a save file, refusing (with a reason naming the file) a
// link, what is not a regular file and what is larger than
// kMaxRecordFileSize, so a device, a pipe or a runaway file can neither
// hang the reader nor exhaust memory.
ReadResult ReadRecordFileBytes(const std::filesystem::path& path);

std::optional<Record> LoadRecordFile(const std::filesystem::path& path, const ClassSchema& schema);

// Returns whether the file now holds `record`.
bool SaveRecordFile(const std::filesystem::path& path, const ClassSchema& schema, const Record& record);

}  // namespace engine::nrbf
