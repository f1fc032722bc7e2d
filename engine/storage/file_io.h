#pragma once
// Whole-file reads and crash-safe whole-file writes.
//
// WriteFileAtomically writes a temporary file beside the target, flushes it
// to the disk, renames it over the target and flushes the folder, so after
// a crash or a full disk at any moment the target holds either its old
// bytes or the new ones, never a mix.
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
// says why ("missing" files are reported with missing = true).
struct ReadResult {
    std::optional<std::string> bytes;
    bool missing = false;
    std::string error;
};
ReadResult ReadWholeFile(const std::filesystem::path& path);

// Renames a damaged file to "<name>.damaged", "<name>.damaged-2", ... so the
// next save cannot overwrite it and it can be recovered by hand. Returns the
// new path, or an empty path when it could not be moved.
std::filesystem::path KeepDamagedFileAside(const std::filesystem::path& path);

// Called with the path of each file put in place by WriteFileAtomically or
// moved aside by KeepDamagedFileAside: a platform whose files live in a
// store of its own (the browser's IndexedDB) persists them from here.
// One hook at a time; null removes it.
using FileCommittedHook = void (*)(const std::filesystem::path& path);
void SetFileCommittedHook(FileCommittedHook hook);

}  // namespace engine
