#pragma once
// Customization items as asset files: assets/customization/<name>.json,
//
//   {"kind": "CustomizationMaterial", "m_ID": "board_red", "m_Price": 250,
//    "m_Icon": "BoardRed", "m_materials": [...]}
//
// with "kind" one of CustomizationSceneObject, CustomizationMaterial,
// CustomizationTexture and the kind's own fields. Where an asset refers to
// an item it gives the item's asset name, or the item itself inline (with
// an optional "name").
#include <memory>
#include <string_view>

#include "engine/core/fields.h"
#include "shell/shop/customization_item.h"

namespace MorvaneNamespace {

struct CustomizationItemAsset {
    // The item named `name`, loaded once per process and shared; null,
    // with the reason logged naming the file, when missing or malformed.
    static std::shared_ptr<CustomizationItem> Load(std::string_view name);
    // An item from its description; malformed input fails through `ctx`.
    static std::shared_ptr<CustomizationItem> Read(const engine::Json& description, std::string_view name,
                                                   engine::BindContext& ctx);
};

}  // namespace MorvaneNamespace

namespace engine {
template <>
struct FieldCodec<std::shared_ptr<MorvaneNamespace::CustomizationItem>> {
    static void Read(const Json& v, std::shared_ptr<MorvaneNamespace::CustomizationItem>& out, BindContext& ctx);
};
}  // namespace engine
