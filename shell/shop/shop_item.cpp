/*
 * Fills a shop grid cell from a customization item. Initialize records the item and its lock
 * state, then sets the icon, tint, padlock, coin and price, taking the locked tint from the shop
 * module when there is one. Both the locked and the unlocked path set all of these parts, so a
 * cell can be initialised again without traces of the item before. A part whose reference is empty
 * is skipped.
 */
#include "shell/shop/shop_item.h"

#include "engine/core/component_registry.h"
#include "engine/core/field_codecs.h"
#include "engine/core/game_object.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "shell/core/integer_text.h"
#include "shell/core/morvane.h"
#include "shell/shop/customization_item.h"
#include "shell/shop/shop_module.h"

namespace MorvaneNamespace {

ENGINE_REGISTER_COMPONENT(ShopItem);

namespace {
// Used only when a cell is shown without a shop module (a tool or a test
// of the cell alone).
constexpr engine::Color kFallbackLockedColor{0.5f, 0.5f, 0.5f, 1.0f};
}  // namespace

void ShopItem::DeclareFields(engine::Fields<ShopItem>& f) {
    f("icon", &ShopItem::icon)("priceText", &ShopItem::priceText)("lockIcon", &ShopItem::lockIcon)(
        "coinIcon", &ShopItem::coinIcon);
}

void ShopItem::Initialize(MorvaneNamespace::CustomizationItem* customizationItem, bool unlocked, bool showPrice) {
    // Kept as a plain pointer, so the item must outlive the cell's use of it.
    item = customizationItem;
    isUnlocked = unlocked;
    engine::Image* image = icon.get();
    if (image) image->SetSprite(item ? std::string_view(item->Icon().name) : std::string_view());

    if (unlocked) {
        if (image) image->SetColor(engine::Color::white());
        if (engine::GameObject* lock = lockIcon.get()) lock->SetActive(false);
        if (engine::GameObject* coin = coinIcon.get()) coin->SetActive(false);
        if (engine::Text* price = priceText.get()) price->SetText({});
        return;
    }
    const ShopModule* shop = Morvane::Shop();
    if (image) image->SetColor(shop ? shop->LockedItemColor() : kFallbackLockedColor);
    if (engine::GameObject* lock = lockIcon.get()) lock->SetActive(true);
    // False for an empty cell too, which keeps Price() from being called on a null item.
    const bool priced = showPrice && item;
    if (engine::GameObject* coin = coinIcon.get()) coin->SetActive(priced);
    if (engine::Text* price = priceText.get()) {
        if (priced)
            IntegerText::SetText(*price, static_cast<long long>(item->Price()));
        else
            price->SetText({});
    }
}

}  // namespace MorvaneNamespace
