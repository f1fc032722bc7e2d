/*
 * Reads holders that point to an asset by direct link, by path or by both, and tells whether the
 * direct link is empty. The holder's Read walks the keys and passes "objectReference" to ReadLink,
 * which loads the asset and stores it in the variant. Malformed input, unknown keys and names that
 * leave the assets folder fail, while an asset that is not found only causes a warning.
 */
#include "shell/shop/customization_object_holder.h"

#include "engine/core/assets.h"
#include "engine/core/field_codecs.h"

namespace MorvaneNamespace {

// Looks at the direct link only, so a holder with nothing but a resourcesPath counts as empty
// here.
bool CustomizationObjectHolder::ReferenceIsEmpty() const {
    return std::visit(
        [](const auto& link) {
            using L = std::decay_t<decltype(link)>;
            // The monostate needs its own branch because it cannot be compared with nullptr; the
            // other alternatives are empty when they hold null.
            if constexpr (std::is_same_v<L, std::monostate>) return true;
            else if constexpr (std::is_same_v<L, engine::Ref<engine::Object>>) return link == nullptr;
            else return link == nullptr;
        },
        objectReference);
}

}  // namespace MorvaneNamespace

namespace engine {

namespace {

// A direct link names the asset it links; one that does not resolve is
// left empty (the holder then falls back to its path) with a warning.
void ReadLink(const Json& v, MorvaneNamespace::CustomizationObjectHolder::ObjectReference& out, BindContext& ctx) {
    // Cleared first, so that a null value or a failed load leaves no earlier link behind.
    out = std::monostate{};
    if (v.is_null()) return;
    // Exactly one key is required, since its name picks the asset type and only the first entry is
    // read: {"material": "BoardRed"} gives kind "material" and name "BoardRed".
    if (!v.is_object() || v.size() != 1)
        ctx.Fail("expected {\"template\": NAME}, {\"material\": NAME} or {\"texture\": NAME}");
    const std::string kind = v.begin().key();
    BindContext::Scope scope(ctx, kind);
    std::string name;
    FieldCodec<std::string>::Read(v.begin().value(), name, ctx);
    // Has to come before the Load calls below, which take the name as it is.
    if (!Assets::IsSafeName(name)) ctx.Fail("asset name \"" + name + "\" leaves the assets folder");
    if (kind == "template") {
        if (const Template* t = Template::Load(name)) out = t;
        else ctx.Warn("template \"" + name + "\" not found");
    } else if (kind == "material") {
        if (auto m = Material::Load(name)) out = std::move(m);
        else ctx.Warn("material \"" + name + "\" not found");
    } else if (kind == "texture") {
        if (auto t = MorvaneNamespace::TextureAsset::Load(name)) out = std::move(t);
        else ctx.Warn("texture \"" + name + "\" not found");
    } else {
        ctx.Fail("unknown asset kind \"" + kind + "\"");
    }
}

}  // namespace

void FieldCodec<MorvaneNamespace::CustomizationObjectHolder>::Read(const Json& v,
                                                                    MorvaneNamespace::CustomizationObjectHolder& out,
                                                                    BindContext& ctx) {
    // Starts from an empty holder, so either key may be left out and null means no reference at
    // all.
    out = {};
    if (v.is_null()) return;
    if (!v.is_object()) ctx.Fail("expected {\"objectReference\": ..., \"resourcesPath\": ...}");
    for (auto it = v.begin(); it != v.end(); ++it) {
        BindContext::Scope scope(ctx, it.key());
        if (it.key() == "objectReference") {
            ReadLink(it.value(), out.objectReference, ctx);
        } else if (it.key() == "resourcesPath") {
            FieldCodec<std::string>::Read(it.value(), out.resourcesPath, ctx);
            // An empty path means that none is given, so it skips the check.
            if (!out.resourcesPath.empty() && !Assets::IsSafeName(out.resourcesPath))
                ctx.Fail("asset path \"" + out.resourcesPath + "\" leaves the assets folder");
        } else {
            ctx.Fail("unknown holder field \"" + it.key() + "\"");
        }
    }
}

}  // namespace engine
