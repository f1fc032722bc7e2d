#include "engine/storage/nrbf_file.h"

#include <signal.h>

#include <cerrno>
#include <charconv>
#include <string>

#include "engine/core/log.h"
#include "engine/storage/file_io.h"
#include "engine/storage/nrbf_reader.h"
#include "engine/storage/nrbf_writer.h"

namespace engine::nrbf {

namespace {

void LogUnreadable(const std::filesystem::path& path, const std::string& reason) {
    std::string message = "Cannot load save file \"" + path.string() + "\": " + reason;
    const std::filesystem::path aside = KeepDamagedFileAside(path);
    if (aside.empty()) {
        message += "; it could not be moved aside and the next save will replace it";
    } else {
        message += "; kept as \"" + aside.string() + "\", starting from defaults";
    }
    Log::Exception(message);
}

// A writer killed mid-save leaves its temporary file ("<name>.tmp-<pid>")
// behind; those of processes that no longer run are removed once a save
// has succeeded, so a phone that kills the game often does not fill up.
void RemoveStaleTemporaries(const std::filesystem::path& path) {
    const std::string prefix = path.filename().string() + ".tmp-";
    std::error_code ec;
    std::filesystem::directory_iterator it(path.has_parent_path() ? path.parent_path() : ".", ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        int pid = 0;
        const char* first = name.data() + prefix.size();
        const char* last = name.data() + name.size();
        const auto [end, fault] = std::from_chars(first, last, pid);
        if (fault != std::errc() || end != last || pid <= 0) continue;
        if (::kill(pid, 0) == 0 || errno != ESRCH) continue;  // still running, or not ours to judge
        std::error_code ignored;
        std::filesystem::remove(it->path(), ignored);
    }
}

}  // namespace

ReadResult ReadRecordFileBytes(const std::filesystem::path& path) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (status.type() == std::filesystem::file_type::not_found) return ReadWholeFile(path);
    ReadResult refused;
    if (!ec && !std::filesystem::is_regular_file(status)) {
        refused.error = "\"" + path.string() + "\" is not a regular file";
        return refused;
    }
    const std::uintmax_t size = ec ? 0 : std::filesystem::file_size(path, ec);
    if (!ec && size > kMaxRecordFileSize) {
        refused.error = "\"" + path.string() + "\" holds " + std::to_string(size) + " bytes, more than a save file can (" +
                        std::to_string(kMaxRecordFileSize) + ")";
        return refused;
    }
    return ReadWholeFile(path);
}

std::optional<Record> LoadRecordFile(const std::filesystem::path& path, const ClassSchema& schema) {
    ReadResult file = ReadRecordFileBytes(path);
    if (file.missing) return std::nullopt;
    if (!file.bytes) {
        LogUnreadable(path, file.error);
        return std::nullopt;
    }
    Result<Record> decoded = Decode(*file.bytes, schema);
    if (!decoded) {
        LogUnreadable(path, decoded.error.Describe());
        return std::nullopt;
    }
    return std::move(decoded.value);
}

bool SaveRecordFile(const std::filesystem::path& path, const ClassSchema& schema, const Record& record) {
    Result<std::string> encoded = Encode(schema, record);
    if (!encoded) {
        Log::Exception("Cannot save \"" + path.string() + "\": " + encoded.error.Describe());
        return false;
    }
    const FileResult written = WriteFileAtomically(path, *encoded.value);
    if (!written) {
        Log::Exception("Cannot save \"" + path.string() + "\": " + written.error);
        return false;
    }
    RemoveStaleTemporaries(path);
    return true;
}

}  // namespace engine::nrbf
