/*
 * Converts ShopSaveData to and from the engine's record format, either as bytes in memory or as a
 * file on disk. Both directions pass through an nrbf::Record, whose members are found by position
 * and not by name. The schema, ToRecord and FromRecord therefore have to agree on order and types.
 */
#include "shell/shop/shop_save_data.h"

#include <utility>

#include "engine/storage/nrbf_file.h"
#include "engine/storage/nrbf_reader.h"
#include "engine/storage/nrbf_writer.h"

namespace MorvaneNamespace {

namespace nrbf = engine::nrbf;

namespace {

// The position in this table is the index FromRecord uses: coins is 0 and nextFreeUnlockProgress
// is 4. Adding or moving a member means changing ToRecord and FromRecord as well.
constexpr nrbf::Member kMembers[] = {
    {"coins", nrbf::MemberType::Int64},
    {"unlockedItems", nrbf::MemberType::StringList},
    {"equippedItems", nrbf::MemberType::StringList},
    {"nextFreeUnlock", nrbf::MemberType::String},
    {"nextFreeUnlockProgress", nrbf::MemberType::Int32},
};

constexpr nrbf::ClassSchema kSchema{
    "MorvaneNamespace.ShopModule+SaveData",
    "Morvane, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null",
    kMembers,
};

// Entries of a StringList can be null, but each one built here holds a string, even if an empty
// one.
nrbf::StringList ToList(const std::vector<std::string>& items) { return {items.begin(), items.end()}; }

std::vector<std::string> FromList(nrbf::StringList&& list) {
    std::vector<std::string> items;
    items.reserve(list.size());
    for (nrbf::String& entry : list) items.push_back(entry ? std::move(*entry) : std::string());
    return items;
}

nrbf::Record ToRecord(const ShopSaveData& data) {
    nrbf::Record record;
    // Same order and value types as kMembers.
    record.members = {data.coins, ToList(data.unlockedItems), ToList(data.equippedItems), data.nextFreeUnlock,
                      data.nextFreeUnlockProgress};
    return record;
}

// The decoder has checked every member against the schema.
ShopSaveData FromRecord(nrbf::Record&& record) {
    // std::get selects by type and throws if the member holds another one, so each type here must
    // match its row in kMembers.
    ShopSaveData data;
    data.coins = std::get<int64_t>(record.members[0]);
    data.unlockedItems = FromList(std::get<nrbf::StringList>(std::move(record.members[1])));
    data.equippedItems = FromList(std::get<nrbf::StringList>(std::move(record.members[2])));
    data.nextFreeUnlock = std::get<nrbf::String>(std::move(record.members[3]));
    data.nextFreeUnlockProgress = std::get<int32_t>(record.members[4]);
    return data;
}

}  // namespace

const nrbf::ClassSchema& ShopSaveDataSchema() { return kSchema; }

nrbf::Result<std::string> EncodeShopSaveData(const ShopSaveData& data) { return nrbf::Encode(kSchema, ToRecord(data)); }

nrbf::Result<ShopSaveData> DecodeShopSaveData(std::string_view bytes) {
    nrbf::Result<nrbf::Record> decoded = nrbf::Decode(bytes, kSchema);
    // The two Result types differ, so the error is moved into a new one.
    if (!decoded) return nrbf::Result<ShopSaveData>::Fail(std::move(decoded.error));
    return nrbf::Result<ShopSaveData>::Ok(FromRecord(std::move(*decoded.value)));
}

ShopSaveData LoadShopSaveData(const std::filesystem::path& path) {
    // A caller cannot tell a fresh start from a lost file by the result: both give zero coins and
    // empty lists.
    std::optional<nrbf::Record> record = nrbf::LoadRecordFile(path, kSchema);
    return record ? FromRecord(std::move(*record)) : ShopSaveData{};
}

bool SaveShopSaveData(const std::filesystem::path& path, const ShopSaveData& data) {
    return nrbf::SaveRecordFile(path, kSchema, ToRecord(data));
}

}  // namespace MorvaneNamespace
