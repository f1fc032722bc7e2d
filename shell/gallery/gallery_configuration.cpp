/*
 * Builds the gallery's level list, either from ids and icons given in code or from a JSON asset.
 * Load passes the parsed JSON to Read, which binds the fields, checks the result and numbers the
 * levels; the codec at the end binds a single level. On both paths Index ends up equal to the
 * level's position in the list.
 */
#include "shell/gallery/gallery_configuration.h"

#include <nlohmann/json.hpp>
#include <set>

#include "engine/core/assets.h"
#include "engine/core/field_codecs.h"
#include "engine/core/log.h"
#include "shell/shop/configuration_asset_context.h"

namespace MorvaneNamespace {

void GalleryConfiguration::DeclareFields(engine::Fields<GalleryConfiguration>& f) {
    f("m_levels", &GalleryConfiguration::m_levels)("CheckpointsPerLevel", &GalleryConfiguration::CheckpointsPerLevel)(
        "HasBonusLevels", &GalleryConfiguration::HasBonusLevels);
}

std::shared_ptr<GalleryConfiguration> GalleryConfiguration::CreateFrom(std::span<const std::string> levelIDs,
                                                                       std::span<const Sprite> levelIcons) {
    auto configuration = std::make_shared<GalleryConfiguration>();
    configuration->CheckpointsPerLevel = 0;
    configuration->HasBonusLevels = false;
    configuration->m_levels.reserve(levelIDs.size());
    // The ids set the length: with three ids and two icons the third level gets an empty Sprite,
    // and surplus icons are ignored.
    for (size_t i = 0; i < levelIDs.size(); ++i)
        configuration->m_levels.emplace_back(levelIDs[i], i < levelIcons.size() ? levelIcons[i] : Sprite{},
                                             static_cast<int>(i));
    return configuration;
}

std::shared_ptr<GalleryConfiguration> GalleryConfiguration::Read(const engine::Json& description,
                                                                 engine::BindContext& ctx) {
    static const engine::FieldSet fields = engine::FieldsOf<GalleryConfiguration>();
    auto configuration = std::make_shared<GalleryConfiguration>();
    engine::BindFields(fields, "GalleryConfiguration", configuration.get(), description, ctx);
    if (configuration->m_levels.empty()) ctx.Fail("m_levels needs at least one level");
    // Zero passes only while bonus levels are off, because a bonus level is the last of its stage
    // and so needs a stage of at least one. A negative count fails either way.
    if (configuration->CheckpointsPerLevel < 0 || (configuration->HasBonusLevels && configuration->CheckpointsPerLevel < 1))
        ctx.Fail("CheckpointsPerLevel must be at least 1");
    std::set<std::string, std::less<>> ids;
    for (size_t i = 0; i < configuration->m_levels.size(); ++i) {
        // The two scopes add the list name and the index to the context, so a message raised in
        // this pass points at its level.
        engine::BindContext::Scope scope(ctx, "m_levels");
        engine::BindContext::Scope at(ctx, i);
        const std::string& id = configuration->m_levels[i].ID;
        if (id.empty()) ctx.Fail("a level needs a non-empty ID");
        // A repeated id only warns and both levels stay in the list: for a, b, a the warning comes
        // at index 2.
        if (!ids.insert(id).second) ctx.Warn("the level identifier \"" + id + "\" is used twice");
        configuration->m_levels[i].Index = static_cast<int>(i);
    }
    return configuration;
}

std::shared_ptr<GalleryConfiguration> GalleryConfiguration::Load(std::string_view name) {
    return engine::LoadCachedAsset<GalleryConfiguration>(
        "configuration", name, "Gallery configuration",
        [](const engine::Json& json, engine::BindContext& ctx) { return Read(json, ctx); });
}

}  // namespace MorvaneNamespace

namespace engine {

void FieldCodec<MorvaneNamespace::GalleryConfiguration::LevelHolder>::Read(
    const Json& v, MorvaneNamespace::GalleryConfiguration::LevelHolder& out, BindContext& ctx) {
    using Level = MorvaneNamespace::GalleryConfiguration::LevelHolder;
    // Built once, on the first level read. Index is left out on purpose of the bound fields, since
    // Read assigns it from the position.
    static const FieldSet fields = [] {
        FieldSet set;
        Fields<Level> f(set);
        f("ID", &Level::ID)("Icon", &Level::Icon)("Name", &Level::Name);
        return set;
    }();
    // Clears whatever the holder had, so a field absent from the JSON ends up at its default.
    out = {};
    BindFields(fields, "GalleryConfiguration.LevelHolder", &out, v, ctx);
}

}  // namespace engine
