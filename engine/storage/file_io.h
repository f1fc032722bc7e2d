#pragma once
// Whole-file reads and crash-safe whole-file writes.
//
// WriteFileAtomically writes a temporary file beside the target, flushes it
// to the disk, renames it over the target and flushes the folder, so after
// a crash or a full disk at any moment the target holds either its old
// bytes or the new ones, never a mix.
//
// The data folder's files are ours alone. ReadDataFile reads only a regular
// file of bounded size, never through a symbolic link and never blocking on
// a pipe or a device; the temporary file of a write is created afresh, so a
// link planted under its name is replaced, never written through, and the
// rename replaces whatever stands at the target itself.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

struct FileResult {
    bool ok = true;
    std::string error;  // what went wrong, naming the file; empty when ok
    explicit operator bool() const { return ok; }
};

FileResult WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// Reads the whole file. std::nullopt when it cannot be read; `error` then
// says why.
struct ReadResult {
    std::optional<std::string> bytes;
    // There is no file: nothing was ever saved.
    bool missing = false;
    // The failure lies with this process (no file handles or memory left),
    // not with the file: it may read well later, so it must be neither set
    // aside as damaged nor written over.
    bool retryable = false;
    std::string error;
};
ReadResult ReadWholeFile(const std::filesystem::path& path);

// Reads a file of the data folder, refusing (with a reason naming the file)
// a symbolic link, anything that is not a regular file, and a file of more
// than `maxBytes` bytes; `kind` names the file in that last reason ("a save
// file").
ReadResult ReadDataFile(const std::filesystem::path& path, std::uintmax_t maxBytes, std::string_view kind);

// Renames a damaged file to "<name>.damaged", "<name>.damaged-2", ... so the
// next save cannot overwrite it and it can be recovered by hand. Returns the
// new path, or an empty path when it could not be moved.
std::filesystem::path KeepDamagedFileAside(const std::filesystem::path& path);

// Writes `bytes` (a file as it was read) to the next free "<name>.damaged"
// name beside `path`, leaving `path` itself as it is. Returns the copy's
// path, or an empty path when it could not be written.
std::filesystem::path KeepDamagedCopy(const std::filesystem::path& path, std::string_view bytes);

// Called with the path of each file put in place by WriteFileAtomically or
// moved aside by KeepDamagedFileAside: a platform whose files live in a
// store of its own (the browser's IndexedDB) persists them from here.
// One hook at a time; null removes it.
using FileCommittedHook = void (*)(const std::filesystem::path& path);
void SetFileCommittedHook(FileCommittedHook hook);

}  // namespace engine
