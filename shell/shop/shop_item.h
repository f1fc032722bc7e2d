#pragma once
// One cell of the shop's item grid: the item's icon, tinted while locked,
// a padlock, and the price beside a coin icon when the tab sells items at
// their own price. The button on the same object selects the cell.
#include "engine/core/component.h"
#include "engine/core/object.h"

namespace engine {
class GameObject;
class Image;
class Text;
}  // namespace engine

namespace MorvaneNamespace {

class CustomizationItem;

class ShopItem : public engine::Component {
    ENGINE_COMPONENT(ShopItem)
public:
    // Shows `customizationItem` (null shows an empty cell). A locked item
    // gets the shop's locked tint and the padlock, and its price when
    // `showPrice`.
    void Initialize(MorvaneNamespace::CustomizationItem* customizationItem, bool isUnlocked, bool showPrice);

    // The item shown; set only by Initialize.
    MorvaneNamespace::CustomizationItem* CustomizationItem() const { return item; }
    bool IsUnlocked() const { return isUnlocked; }

    static void DeclareFields(engine::Fields<ShopItem>& f);

private:
    engine::Ref<engine::Image> icon;
    engine::Ref<engine::Text> priceText;
    engine::Ref<engine::GameObject> lockIcon;
    engine::Ref<engine::GameObject> coinIcon;

    MorvaneNamespace::CustomizationItem* item = nullptr;  // owned by the shop's configuration
    bool isUnlocked = false;
};

}  // namespace MorvaneNamespace
