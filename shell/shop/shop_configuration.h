#pragma once
// The authored description of the shop: tabs with their items, the rank
// ladder, the intervals of the free next unlock, the optional shop scene
// and the coins-advert offer. Loaded by name from
// assets/configuration/<name>.json (the hub loads "ShopConfiguration") and
// handed to ShopModule::SetConfiguration.
//
//   {"m_tabs": [{"Category": "Board", "Icon": "TabBoard",
//                "DefaultItem": "BoardPlain", "Items": ["BoardRed", {...}],
//                "RandomUnlockPrice": 0, "RandomUnlockPriceMultiplier": 1}],
//    "m_ranks": [{"Name": "Rookie", "Icon": "RankRookie", "ProgressToNext": 3}],
//    "freeUnlockIntervals": [4, 8, 12], ...}
//
// Items are given by asset name (customization/<name>.json) or inline.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/fields.h"
#include "engine/math/color.h"
#include "shell/shop/customization_item.h"
#include "shell/shop/sprite.h"

namespace MorvaneNamespace {

class ShopConfiguration {
public:
    struct TabHolder {
        std::string Category;  // copied into every item of the tab
        // Above 0: the buy button buys a random locked item of the tab at
        // this price (raised by the multiplier per paid item unlocked).
        int64_t RandomUnlockPrice = 0;
        double RandomUnlockPriceMultiplier = 1.0;
        Sprite Icon;
        // Equipped when nothing else of the tab is; always unlocked.
        std::shared_ptr<CustomizationItem> DefaultItem;
        std::vector<std::shared_ptr<CustomizationItem>> Items;  // purchasable, in display order
    };

    struct RankData {
        std::string Name;
        Sprite Icon;
        int ProgressToNext = 1;  // purchases from this rank to the next
    };

    ShopConfiguration() = default;

    const std::vector<TabHolder>& Tabs() const { return m_tabs; }
    float ShopItemWidth() const { return m_shopItemWidth; }
    const std::vector<RankData>& Ranks() const { return m_ranks; }
    engine::Color MaxRankColor() const { return m_maxRankColor; }
    bool AutoSaveFreeUnlockProgress() const { return m_autoSaveFreeUnlockProgress; }
    // The shop scene's name when it is in the build's scene list, else
    // empty. Checked once; a name that is not there is reported then.
    const std::string& ShopScene();
    const std::string& VideoAdForCoinsRemoteKey() const { return m_videoAdForCoinsAmountRemoteKey; }
    int VideoAdForCoinsDefaultAmount() const { return m_videoAdForCoinsDefaultAmount; }

    // Overwrites the prices of the tabs' items in memory, by position:
    // item j of every tab gets prices[j]. Default items keep theirs.
    void UpdatePrices(std::span<const int64_t> prices);

    // Maps the saved total of free-unlock steps to the progress within the
    // current interval: `current` steps of `needed`. The last interval
    // repeats for ever.
    void GetFreeUnlockProgress(int totalFreeUnlockProgress, int& unlockProgressCurrent, int& unlockProgressTotal) const;

    // The configuration assets/configuration/<name>.json, loaded once per
    // process; null, with the reason logged, when it is missing, malformed
    // or unusable (no free-unlock interval, an interval or a rank step
    // below 1, a tab without a default item).
    static std::shared_ptr<ShopConfiguration> Load(std::string_view name);
    // A configuration from its description; faults fail through `ctx`.
    static std::shared_ptr<ShopConfiguration> Read(const engine::Json& description, engine::BindContext& ctx);

    static void DeclareFields(engine::Fields<ShopConfiguration>& f);

    std::vector<TabHolder> m_tabs;
    float m_shopItemWidth = 150.0f;
    std::vector<RankData> m_ranks;
    engine::Color m_maxRankColor{1.0f, 235.0f / 255.0f, 4.0f / 255.0f, 1.0f};
    std::vector<int> freeUnlockIntervals{4, 8, 12};
    bool m_autoSaveFreeUnlockProgress = true;
    std::string m_shopScene;
    bool shopSceneValidated = false;
    std::string m_videoAdForCoinsAmountRemoteKey = "shop_reward";
    int m_videoAdForCoinsDefaultAmount = 500;
};

}  // namespace MorvaneNamespace

namespace engine {
template <>
struct FieldCodec<MorvaneNamespace::ShopConfiguration::TabHolder> {
    static void Read(const Json& v, MorvaneNamespace::ShopConfiguration::TabHolder& out, BindContext& ctx);
};
template <>
struct FieldCodec<MorvaneNamespace::ShopConfiguration::RankData> {
    static void Read(const Json& v, MorvaneNamespace::ShopConfiguration::RankData& out, BindContext& ctx);
};
}  // namespace engine
