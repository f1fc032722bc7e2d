/*
 * Loads and saves one record per file, joining the codec to the file routines. When LoadRecordFile
 * cannot read or decode a file, LogUnreadable moves it aside or, failing that, adds its path to
 * the Untouchable set, which SaveRecordFile checks before anything else. Only a load fills that
 * set, so a path must be loaded before it is first saved for an unreadable file there to be
 * protected.
 */
#include "engine/storage/nrbf_file.h"

#include "engine/storage/nrbf_limits.h"

#include <set>
#include <string>

#include "engine/core/log.h"
#include "engine/storage/file_io.h"
#include "engine/storage/nrbf_reader.h"
#include "engine/storage/nrbf_writer.h"
#include "engine/storage/recovered_damage.h"

namespace engine::nrbf {

// The writer's largest record: its payload, plus for each list (a schema
// has a few) at most a byte of nulls per entry and its class records.
static_assert(kMaxRecordPayload + 16 * (std::uintmax_t{kMaxListEntries} + 1024) < kMaxRecordFileSize,
              "a record the codec writes must fit in a save file");

namespace {

// Files that could not be read and could not be set aside either: a save
// would destroy what may still be recovered, so none is made this run.
std::set<std::filesystem::path>& Untouchable() {
    // Paths are compared as spelled, so loading and saving must name a file the same way.
    static std::set<std::filesystem::path> paths;
    return paths;
}

void LogUnreadable(const std::filesystem::path& path, const std::string& reason, bool retryable) {
    std::string message = "Cannot load save file \"" + path.string() + "\": " + reason;
    // After a retryable failure the file may be intact, so no move is tried; the empty path leads
    // into the same branch as a failed move.
    const std::filesystem::path aside = retryable ? std::filesystem::path() : KeepDamagedFileAside(path);
    if (aside.empty()) {
        Untouchable().insert(path);
        Log::Exception(message + "; starting from defaults, and the file is left as it is: nothing is saved over it "
                                 "while the game runs");
        return;
    }
    RecoveredDamage::Report(LogLevel::Exception, message + "; kept as \"" + aside.string() + "\", starting from defaults");
}

}  // namespace

ReadResult ReadRecordFileBytes(const std::filesystem::path& path) {
    return ReadDataFile(path, kMaxRecordFileSize, "a save file");
}

std::optional<Record> LoadRecordFile(const std::filesystem::path& path, const ClassSchema& schema) {
    ReadResult file = ReadRecordFileBytes(path);
    if (file.missing) {
        // With the file gone there is nothing left to protect, so saving to this path is allowed
        // again.
        Untouchable().erase(path);
        return std::nullopt;
    }
    if (!file.bytes) {
        LogUnreadable(path, file.error, file.retryable);
        return std::nullopt;
    }
    Result<Record> decoded = Decode(*file.bytes, schema);
    if (!decoded) {
        // The bytes were read, so the fault lies in the content and not in this process: false
        // lets the file be moved aside.
        LogUnreadable(path, decoded.error.Describe(), false);
        return std::nullopt;
    }
    Untouchable().erase(path);
    return std::move(decoded.value);
}

bool SaveRecordFile(const std::filesystem::path& path, const ClassSchema& schema, const Record& record) {
    if (Untouchable().count(path)) {
        Log::Exception("Cannot save \"" + path.string() + "\": the file there could not be read and is kept as it is");
        return false;
    }
    Result<std::string> encoded = Encode(schema, record);
    if (!encoded) {
        Log::Exception("Cannot save \"" + path.string() + "\": " + encoded.error.Describe());
        return false;
    }
    // Loading refuses files above this same bound, so a larger one, once written, could not be
    // read back.
    if (encoded.value->size() > kMaxRecordFileSize) {
        Log::Exception("Cannot save \"" + path.string() + "\": " + std::to_string(encoded.value->size()) +
                       " bytes, more than a save file can hold");
        return false;
    }
    const FileResult written = WriteFileAtomically(path, *encoded.value);
    if (!written) {
        Log::Exception("Cannot save \"" + path.string() + "\": " + written.error);
        return false;
    }
    return true;
}

}  // namespace engine::nrbf
