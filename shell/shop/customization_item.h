#pragma once
// One thing the player can buy in the shop and wear. The base carries the
// identity, price, icon and category; each kind (CustomizationSceneObject,
// CustomizationMaterial, CustomizationTexture) knows how to apply itself
// to the player's objects. The shop never applies items: it announces the
// active list and the host game applies each item to its own objects.
//
// Items are assets shared by every holder of them; they never own what
// they create.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/fields.h"
#include "shell/shop/sprite.h"

namespace MorvaneNamespace {

class CustomizationItem {
public:
    virtual ~CustomizationItem() = default;
    CustomizationItem(const CustomizationItem&) = delete;
    CustomizationItem& operator=(const CustomizationItem&) = delete;

    // Stable identifier, unique across the shop; the save file stores items by it.
    const std::string& ID() const { return m_ID; }
    // A price of 0 or less makes the item free: it always counts as unlocked.
    int64_t Price() const { return m_Price; }
    const Sprite& Icon() const { return m_Icon; }
    // The category of the tab that lists the item; items of one category
    // replace each other when equipped.
    const std::string& Category() const { return m_Category; }

    // Overwrites the price in memory only.
    void UpdatePrice(int64_t price) { m_Price = price; }

    // The asset's name (its file name, or the name given to an inline item).
    const std::string& name() const { return name_; }

    // Set by the shop module from the tab that lists the item.
    void SetCategory(std::string_view category) { m_Category.assign(category); }

    // Fields every kind shares, for the kinds' field declarations.
    template <class C>
    static void DeclareItemFields(engine::Fields<C>& f) {
        f("m_ID", &CustomizationItem::m_ID)("m_Price", &CustomizationItem::m_Price)("m_Icon",
                                                                                     &CustomizationItem::m_Icon);
    }

protected:
    CustomizationItem() = default;

private:
    friend struct CustomizationItemAsset;

    std::string m_ID;
    int64_t m_Price = 0;
    Sprite m_Icon;
    std::string m_Category;  // not authored
    std::string name_;
};

}  // namespace MorvaneNamespace
