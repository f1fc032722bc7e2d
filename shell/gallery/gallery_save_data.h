#pragma once
// The gallery's persistent record and its save file "levels.dat".
//
// GallerySaveData is what the gallery module calls GalleryModule::SaveData
// (the module declares `using SaveData = GallerySaveData;`). In the file it
// is the class MorvaneNamespace.GalleryModule+SaveData of the library
// "Morvane", members in this order.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/nrbf_result.h"
#include "engine/storage/nrbf_schema.h"

namespace MorvaneNamespace {

struct GallerySaveData {
    std::vector<std::string> passedLevels;     // identifiers, in the order first passed
    std::vector<int32_t> highscores;           // best score of each passed level, same index
    int32_t activeLevelIndex = 0;              // position of the active level in the configuration
    std::optional<std::string> activeLevelID;  // finds it again when the order changes
    int32_t stage = 0;                         // completed stage cycles
    int32_t checkpoint = 0;                    // position of the active level within its stage
    int32_t totalPlayedLevelCount = 0;         // times the active level was advanced

    bool operator==(const GallerySaveData&) const = default;
};

inline constexpr std::string_view kGallerySaveFileName = "levels.dat";

const engine::nrbf::ClassSchema& GallerySaveDataSchema();

// Bytes of the file. Encoding fails only for text that is not UTF-8.
engine::nrbf::Result<std::string> EncodeGallerySaveData(const GallerySaveData& data);
// A null entry in `passedLevels` (which only another writer could
// produce) reads as an empty identifier, keeping it parallel to the scores.
engine::nrbf::Result<GallerySaveData> DecodeGallerySaveData(std::string_view bytes);

// The record in the file, or a default record when the file is missing
// (silently) or damaged (logged, and the file kept aside).
GallerySaveData LoadGallerySaveData(const std::filesystem::path& path);
// Replaces the file atomically; a failure is logged and leaves the old
// file. Returns whether it was written.
bool SaveGallerySaveData(const std::filesystem::path& path, const GallerySaveData& data);

}  // namespace MorvaneNamespace
