/*
 * Translates the gallery's progress record to and from the NRBF format and reads or writes its
 * file. Both directions pass through a generic nrbf::Record whose values are known only by
 * position: ToRecord fills it, FromRecord empties it, and kSchema tells the engine's encoder and
 * decoder what each position holds. The byte functions hand errors back to the caller, while the
 * file functions reduce them to a default record or a false.
 */
#include "shell/gallery/gallery_save_data.h"

#include <utility>

#include "engine/storage/nrbf_file.h"
#include "engine/storage/nrbf_reader.h"
#include "engine/storage/nrbf_writer.h"

namespace MorvaneNamespace {

namespace nrbf = engine::nrbf;

namespace {

// The order is binding: ToRecord lists its values and FromRecord picks its indexes in this
// sequence, so activeLevelIndex is member 2 in all three. A new or moved member needs the same
// change in each, and alters the layout of the file.
constexpr nrbf::Member kMembers[] = {
    {"passedLevels", nrbf::MemberType::StringList},
    {"highscores", nrbf::MemberType::Int32List},
    {"activeLevelIndex", nrbf::MemberType::Int32},
    {"activeLevelID", nrbf::MemberType::String},
    {"stage", nrbf::MemberType::Int32},
    {"checkpoint", nrbf::MemberType::Int32},
    {"totalPlayedLevelCount", nrbf::MemberType::Int32},
};

constexpr nrbf::ClassSchema kSchema{
    "MorvaneNamespace.GalleryModule+SaveData",
    "Morvane, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null",
    kMembers,
};

nrbf::Record ToRecord(const GallerySaveData& data) {
    nrbf::Record record;
    record.members = {nrbf::StringList(data.passedLevels.begin(), data.passedLevels.end()),
                      data.highscores,
                      data.activeLevelIndex,
                      data.activeLevelID,
                      data.stage,
                      data.checkpoint,
                      data.totalPlayedLevelCount};
    return record;
}

// The decoder has checked every member against the schema.
GallerySaveData FromRecord(nrbf::Record&& record) {
    GallerySaveData data;
    auto& passed = std::get<nrbf::StringList>(record.members[0]);
    data.passedLevels.reserve(passed.size());
    for (nrbf::String& level : passed) data.passedLevels.push_back(level ? std::move(*level) : std::string());
    data.highscores = std::get<nrbf::Int32List>(std::move(record.members[1]));
    data.activeLevelIndex = std::get<int32_t>(record.members[2]);
    // An identifier that is null in the file stays an empty optional, so "none saved" survives the
    // round trip.
    data.activeLevelID = std::get<nrbf::String>(std::move(record.members[3]));
    data.stage = std::get<int32_t>(record.members[4]);
    data.checkpoint = std::get<int32_t>(record.members[5]);
    data.totalPlayedLevelCount = std::get<int32_t>(record.members[6]);
    return data;
}

}  // namespace

const nrbf::ClassSchema& GallerySaveDataSchema() { return kSchema; }

nrbf::Result<std::string> EncodeGallerySaveData(const GallerySaveData& data) {
    return nrbf::Encode(kSchema, ToRecord(data));
}

nrbf::Result<GallerySaveData> DecodeGallerySaveData(std::string_view bytes) {
    nrbf::Result<nrbf::Record> decoded = nrbf::Decode(bytes, kSchema);
    // FromRecord reads members by position, so it may only see a record that decoded successfully.
    if (!decoded) return nrbf::Result<GallerySaveData>::Fail(std::move(decoded.error));
    return nrbf::Result<GallerySaveData>::Ok(FromRecord(std::move(*decoded.value)));
}

GallerySaveData LoadGallerySaveData(const std::filesystem::path& path) {
    std::optional<nrbf::Record> record = nrbf::LoadRecordFile(path, kSchema);
    return record ? FromRecord(std::move(*record)) : GallerySaveData{};
}

bool SaveGallerySaveData(const std::filesystem::path& path, const GallerySaveData& data) {
    return nrbf::SaveRecordFile(path, kSchema, ToRecord(data));
}

}  // namespace MorvaneNamespace
