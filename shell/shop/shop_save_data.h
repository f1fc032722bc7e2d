#pragma once
// The shop's persistent record and its save file "configuration.dat".
//
// ShopSaveData is what the shop module calls ShopModule::SaveData (the
// module declares `using SaveData = ShopSaveData;`). It lives apart from
// the module so the codec, the command line and the tests need no shop
// screen. In the file it is the class MorvaneNamespace.ShopModule+SaveData
// of the library "Morvane", members in this order.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/nrbf_result.h"
#include "engine/storage/nrbf_schema.h"

namespace MorvaneNamespace {

struct ShopSaveData {
    int64_t coins = 0;                          // the shop's balance, never negative
    std::vector<std::string> unlockedItems;     // in unlock order, without duplicates
    std::vector<std::string> equippedItems;     // in the order of the active list
    std::optional<std::string> nextFreeUnlock;  // none (or empty) until one is chosen
    int32_t nextFreeUnlockProgress = 0;         // free-unlock steps earned in total

    bool operator==(const ShopSaveData&) const = default;
};

inline constexpr std::string_view kShopSaveFileName = "configuration.dat";

const engine::nrbf::ClassSchema& ShopSaveDataSchema();

// Bytes of the file. Encoding fails only for text that is not UTF-8.
engine::nrbf::Result<std::string> EncodeShopSaveData(const ShopSaveData& data);
// A null entry in a list (which only another writer could produce) reads
// as an empty identifier, so the lists keep their length and order.
engine::nrbf::Result<ShopSaveData> DecodeShopSaveData(std::string_view bytes);

// The record in the file, or a default record when the file is missing
// (silently) or damaged (logged, and the file kept aside).
ShopSaveData LoadShopSaveData(const std::filesystem::path& path);
// Replaces the file atomically; a failure is logged and leaves the old
// file. Returns whether it was written.
bool SaveShopSaveData(const std::filesystem::path& path, const ShopSaveData& data);

}  // namespace MorvaneNamespace
