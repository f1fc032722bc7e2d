/*
 * Turns the shop's authored description into a ShopConfiguration and answers questions about it.
 * Load gets the JSON through the cached asset loader and passes it to Read, which binds the
 * fields, using the codecs at the end for tabs and ranks, and then checks the result. ShopScene
 * and UpdatePrices change the object itself, so other holders of the same configuration see the
 * effect.
 */
#include "shell/shop/shop_configuration.h"

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>

#include "engine/core/assets.h"
#include "engine/core/field_codecs.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "shell/shop/configuration_asset_context.h"
#include "shell/shop/customization_item_asset.h"

namespace MorvaneNamespace {

// The strings are the keys of the authored JSON, so renaming one breaks existing files.
// shopSceneValidated is left out because it is run-time state.
void ShopConfiguration::DeclareFields(engine::Fields<ShopConfiguration>& f) {
    f("m_tabs", &ShopConfiguration::m_tabs)("m_shopItemWidth", &ShopConfiguration::m_shopItemWidth)(
        "m_ranks", &ShopConfiguration::m_ranks)("m_maxRankColor", &ShopConfiguration::m_maxRankColor)(
        "freeUnlockIntervals", &ShopConfiguration::freeUnlockIntervals)(
        "m_autoSaveFreeUnlockProgress", &ShopConfiguration::m_autoSaveFreeUnlockProgress)(
        "m_shopScene", &ShopConfiguration::m_shopScene)(
        "m_videoAdForCoinsAmountRemoteKey", &ShopConfiguration::m_videoAdForCoinsAmountRemoteKey)(
        "m_videoAdForCoinsDefaultAmount", &ShopConfiguration::m_videoAdForCoinsDefaultAmount);
}

// The first call settles the answer: the flag is set whether or not the name was found, so the
// error is logged once. It needs a current runtime by then, since without one the name counts as
// not found and is cleared.
const std::string& ShopConfiguration::ShopScene() {
    if (shopSceneValidated) return m_shopScene;
    if (!m_shopScene.empty()) {
        bool found = false;
        if (engine::Runtime::HasCurrent()) {
            for (const std::string& scene : engine::Runtime::Current().buildList()) {
                // Scenes are compared by file name without folder or extension, so
                // "scenes/Shop.scene" matches "Shop".
                if (std::filesystem::path(scene).stem().string() == m_shopScene) {
                    found = true;
                    break;
                }
            }
        }
        if (!found) {
            engine::Log::Error("Morvane.UI has the following 'Shop Scene' but it is not added to the Build Settings: " +
                               m_shopScene);
            m_shopScene.clear();
        }
    }
    shopSceneValidated = true;
    return m_shopScene;
}

void ShopConfiguration::UpdatePrices(std::span<const int64_t> prices) {
    for (TabHolder& tab : m_tabs) {
        // The shorter list sets the limit: with three items and two prices the third item keeps
        // its price, and surplus prices are ignored.
        const size_t count = std::min(tab.Items.size(), prices.size());
        for (size_t j = 0; j < count; ++j)
            if (tab.Items[j]) tab.Items[j]->UpdatePrice(prices[j]);
    }
}

// Walks the intervals, taking each completed one off the total. With intervals 4, 8, 12 and a
// total of 30: 30 - 4 = 26, 26 - 8 = 18, then 18 % 12 = 6, so the answer is 6 of 12. A total of 4
// gives 0 of 8, because an exactly filled interval moves on to the next.
void ShopConfiguration::GetFreeUnlockProgress(int totalFreeUnlockProgress, int& unlockProgressCurrent,
                                              int& unlockProgressTotal) const {
    // A loaded configuration has at least one interval, all positive; one
    // built in code is kept from looping for ever.
    if (freeUnlockIntervals.empty()) {
        unlockProgressCurrent = 0;
        // Kept above 0, because GetNextFreeCustomizationItem takes a total of 0 or less as not yet
        // filled in.
        unlockProgressTotal = 1;
        return;
    }
    auto interval = [&](size_t i) { return std::max(1, freeUnlockIntervals[i]); };
    const size_t last = freeUnlockIntervals.size() - 1;
    int total = std::max(0, totalFreeUnlockProgress);
    size_t i = 0;
    while (i < last && total >= interval(i)) {
        total -= interval(i);
        ++i;
    }
    // The last interval repeats: what is left of it is the remainder.
    if (i == last) total %= interval(last);
    unlockProgressCurrent = total;
    unlockProgressTotal = interval(i);
}

std::shared_ptr<ShopConfiguration> ShopConfiguration::Read(const engine::Json& description, engine::BindContext& ctx) {
    static const engine::FieldSet fields = engine::FieldsOf<ShopConfiguration>();
    auto configuration = std::make_shared<ShopConfiguration>();
    engine::BindFields(fields, "ShopConfiguration", configuration.get(), description, ctx);

    if (configuration->freeUnlockIntervals.empty()) ctx.Fail("freeUnlockIntervals needs at least one interval");
    for (size_t i = 0; i < configuration->freeUnlockIntervals.size(); ++i) {
        engine::BindContext::Scope scope(ctx, "freeUnlockIntervals");
        engine::BindContext::Scope at(ctx, i);
        if (configuration->freeUnlockIntervals[i] < 1) ctx.Fail("a free-unlock interval must be at least 1");
    }
    for (size_t i = 0; i < configuration->m_ranks.size(); ++i) {
        engine::BindContext::Scope scope(ctx, "m_ranks");
        engine::BindContext::Scope at(ctx, i);
        if (configuration->m_ranks[i].ProgressToNext < 1) ctx.Fail("ProgressToNext must be at least 1");
    }
    std::set<std::string, std::less<>> ids;
    for (size_t t = 0; t < configuration->m_tabs.size(); ++t) {
        engine::BindContext::Scope scope(ctx, "m_tabs");
        engine::BindContext::Scope at(ctx, t);
        const TabHolder& tab = configuration->m_tabs[t];
        // The identifier check below dereferences DefaultItem and the items, so both null checks
        // must come first, and they rely on Fail not returning.
        if (!tab.DefaultItem) ctx.Fail("a tab needs a DefaultItem");
        for (size_t j = 0; j < tab.Items.size(); ++j) {
            engine::BindContext::Scope items(ctx, "Items");
            engine::BindContext::Scope item(ctx, j);
            if (!tab.Items[j]) ctx.Fail("an item of a tab cannot be null");
        }
        // The save file keeps items by identifier, so a repeated one would
        // make two items unlock together.
        auto note = [&](const CustomizationItem& item) {
            // One set spans the tabs, so an identifier repeated in another tab is noticed too. It
            // only warns, and loading goes on.
            if (!ids.insert(item.ID()).second) ctx.Warn("the item identifier \"" + item.ID() + "\" is used twice");
        };
        note(*tab.DefaultItem);
        for (const auto& item : tab.Items) note(*item);
    }
    return configuration;
}

std::shared_ptr<ShopConfiguration> ShopConfiguration::Load(std::string_view name) {
    return engine::LoadCachedAsset<ShopConfiguration>(
        "configuration", name, "Shop configuration",
        [](const engine::Json& json, engine::BindContext& ctx) { return Read(json, ctx); });
}

}  // namespace MorvaneNamespace

namespace engine {

void FieldCodec<MorvaneNamespace::ShopConfiguration::TabHolder>::Read(
    const Json& v, MorvaneNamespace::ShopConfiguration::TabHolder& out, BindContext& ctx) {
    using Tab = MorvaneNamespace::ShopConfiguration::TabHolder;
    // Built on the first read and reused afterwards; it holds pointers to members, not to one
    // particular tab.
    static const FieldSet fields = [] {
        FieldSet set;
        Fields<Tab> f(set);
        f("Category", &Tab::Category)("RandomUnlockPrice", &Tab::RandomUnlockPrice)(
            "RandomUnlockPriceMultiplier", &Tab::RandomUnlockPriceMultiplier)("Icon", &Tab::Icon)(
            "DefaultItem", &Tab::DefaultItem)("Items", &Tab::Items);
        return set;
    }();
    // Clears what the caller's object held, so no earlier value survives for a key the JSON leaves
    // out.
    out = {};
    BindFields(fields, "ShopConfiguration.TabHolder", &out, v, ctx);
}

// Binds the values only; ShopConfiguration::Read refuses a ProgressToNext below 1 afterwards,
// where the rank's index is known.
void FieldCodec<MorvaneNamespace::ShopConfiguration::RankData>::Read(
    const Json& v, MorvaneNamespace::ShopConfiguration::RankData& out, BindContext& ctx) {
    using Rank = MorvaneNamespace::ShopConfiguration::RankData;
    static const FieldSet fields = [] {
        FieldSet set;
        Fields<Rank> f(set);
        f("Name", &Rank::Name)("Icon", &Rank::Icon)("ProgressToNext", &Rank::ProgressToNext);
        return set;
    }();
    out = {};
    BindFields(fields, "ShopConfiguration.RankData", &out, v, ctx);
}

}  // namespace engine
