#include "engine/storage/nrbf_file.h"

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

}  // namespace

std::optional<Record> LoadRecordFile(const std::filesystem::path& path, const ClassSchema& schema) {
    ReadResult file = ReadWholeFile(path);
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
    return true;
}

}  // namespace engine::nrbf
