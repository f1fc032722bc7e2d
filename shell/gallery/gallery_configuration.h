#pragma once
// The authored list of levels in play order, and how they group into
// stages. Loaded by name from assets/configuration/<name>.json (the hub
// loads "GalleryConfiguration") and handed to GalleryModule::SetConfiguration.
//
//   {"m_levels": [{"ID": "city_1", "Icon": "City1", "Name": "Old Town"}, ...],
//    "CheckpointsPerLevel": 5, "HasBonusLevels": true}
//
// A level's "Name" is what the gallery's cell calls it; without one the
// cell reads "Level" and the level's number.
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/fields.h"
#include "shell/shop/sprite.h"

namespace MorvaneNamespace {

class GalleryConfiguration {
public:
    struct LevelHolder {
        LevelHolder() = default;
        LevelHolder(std::string id, Sprite icon, int index) : ID(std::move(id)), Icon(std::move(icon)), Index(index) {}
        std::string ID;  // unique; the save file's key
        Sprite Icon;
        int Index = 0;  // position in the level list, set at configuration
        std::string Name;  // shown to the player; may be empty
    };

    GalleryConfiguration() = default;

    const std::vector<LevelHolder>& Levels() const { return m_levels; }
    std::vector<LevelHolder>& Levels() { return m_levels; }

    // A configuration built at run time: level i is (levelIDs[i],
    // levelIcons[i], i); a missing icon is left empty. No stages, no bonus.
    static std::shared_ptr<GalleryConfiguration> CreateFrom(std::span<const std::string> levelIDs,
                                                            std::span<const Sprite> levelIcons);

    // The configuration assets/configuration/<name>.json, loaded once per
    // process; null, with the reason logged, when it is missing, malformed
    // or unusable (no level, an empty identifier, fewer than one checkpoint
    // per stage with bonus levels on).
    static std::shared_ptr<GalleryConfiguration> Load(std::string_view name);
    static std::shared_ptr<GalleryConfiguration> Read(const engine::Json& description, engine::BindContext& ctx);

    static void DeclareFields(engine::Fields<GalleryConfiguration>& f);

    std::vector<LevelHolder> m_levels;
    // Consecutive levels (checkpoints) that form one stage.
    int CheckpointsPerLevel = 1;
    // The last level of each stage is a bonus level.
    bool HasBonusLevels = false;
};

// A base the host may use for its own level assets; the gallery does not.
class LevelData {
public:
    virtual ~LevelData() = default;
    const std::string& ID() const { return m_ID; }
    const Sprite& Icon() const { return m_Icon; }

protected:
    std::string m_ID;
    Sprite m_Icon;
};

}  // namespace MorvaneNamespace

namespace engine {
template <>
struct FieldCodec<MorvaneNamespace::GalleryConfiguration::LevelHolder> {
    static void Read(const Json& v, MorvaneNamespace::GalleryConfiguration::LevelHolder& out, BindContext& ctx);
};
}  // namespace engine
