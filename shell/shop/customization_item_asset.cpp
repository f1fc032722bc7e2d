/*
 * Builds customization items from JSON, with the "kind" field choosing the concrete class. Read
 * parses and checks one description, and Load runs it through the asset cache for a named file.
 * The field codec serves assets that refer to items: a string goes to Load, anything else but null
 * goes to Read as an inline item. Code after a ctx.Fail call relies on that call not returning.
 */
#include "shell/shop/customization_item_asset.h"

#include <nlohmann/json.hpp>

#include "engine/core/assets.h"
#include "engine/core/field_codecs.h"
#include "engine/core/log.h"
#include "shell/shop/configuration_asset_context.h"
#include "shell/shop/customization_material.h"
#include "shell/shop/customization_scene_object.h"
#include "shell/shop/customization_texture.h"

namespace MorvaneNamespace {

namespace {

template <class Kind>
std::shared_ptr<CustomizationItem> ReadKind(const engine::Json& description, std::string_view kind,
                                            engine::BindContext& ctx) {
    // Static inside a template, so the field set is built once for each kind, on its first use.
    static const engine::FieldSet fields = engine::FieldsOf<Kind>();
    auto item = std::make_shared<Kind>();
    // "kind" and "name" are listed separately because they are not declared fields of the item;
    // Read handles both itself.
    engine::BindFields(fields, kind, item.get(), description, ctx, {"kind", "name"});
    return item;
}

}  // namespace

std::shared_ptr<CustomizationItem> CustomizationItemAsset::Read(const engine::Json& description, std::string_view name,
                                                                engine::BindContext& ctx) {
    if (!description.is_object()) ctx.Fail("expected an item object");
    const auto kind = description.find("kind");
    if (kind == description.end() || !kind->is_string()) ctx.Fail("an item needs a \"kind\"");
    const std::string& k = kind->get_ref<const std::string&>();
    std::shared_ptr<CustomizationItem> item;
    if (k == "CustomizationSceneObject") item = ReadKind<CustomizationSceneObject>(description, k, ctx);
    else if (k == "CustomizationMaterial") item = ReadKind<CustomizationMaterial>(description, k, ctx);
    else if (k == "CustomizationTexture") item = ReadKind<CustomizationTexture>(description, k, ctx);
    else {
        engine::BindContext::Scope scope(ctx, "kind");
        ctx.Fail("unknown item kind \"" + k + "\"");
    }
    // The caller's name is only the default, and a "name" key replaces it: an asset loaded as
    // "board_red" with "name": "Red" reports "Red".
    item->name_.assign(name);
    if (const auto n = description.find("name"); n != description.end()) {
        engine::BindContext::Scope scope(ctx, "name");
        engine::FieldCodec<std::string>::Read(*n, item->name_, ctx);
    }
    // Can only be checked after ReadKind has bound the fields. Saved items are stored by this ID,
    // so an empty one could not be told apart.
    if (item->ID().empty()) ctx.Fail("an item needs a non-empty \"m_ID\"");
    return item;
}

std::shared_ptr<CustomizationItem> CustomizationItemAsset::Load(std::string_view name) {
    return engine::LoadCachedAsset<CustomizationItem>(
        "customization", name, "Customization item",
        [name](const engine::Json& json, engine::BindContext& ctx) { return Read(json, name, ctx); });
}

}  // namespace MorvaneNamespace

namespace engine {

void FieldCodec<std::shared_ptr<MorvaneNamespace::CustomizationItem>>::Read(
    const Json& v, std::shared_ptr<MorvaneNamespace::CustomizationItem>& out, BindContext& ctx) {
    out = nullptr;
    // Null is a valid way to say "no item" and leaves the pointer empty without an error.
    if (v.is_null()) return;
    if (v.is_string()) {
        const std::string name = v.get<std::string>();
        // Checked before Load, because the name becomes part of a file path.
        if (!Assets::IsSafeName(name)) ctx.Fail("item name \"" + name + "\" leaves the assets folder");
        out = MorvaneNamespace::CustomizationItemAsset::Load(name);
        // Load reports a problem by returning null; here that becomes a failure of the asset that
        // refers to the item.
        if (!out) ctx.Fail("customization item \"" + name + "\" could not be loaded");
        return;
    }
    out = MorvaneNamespace::CustomizationItemAsset::Read(v, "", ctx);
}

}  // namespace engine
