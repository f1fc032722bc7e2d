// The free next unlock: an item the player earns step by step outside the
// shop. The item is chosen once (the cheapest locked item of a random
// tab) and kept until it is unlocked.
#include <climits>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "shell/core/morvane.h"
#include "shell/services/analytics_module.h"
#include "shell/shop/shop_module.h"

namespace MorvaneNamespace {

// Settles the progress numbers, then the item, then records the step. The numbers handed back are
// those before this call's step: the call that unlocks an item after 4 steps reports 3 of 4. Null
// also when the tabs hold no locked item.
CustomizationItem* ShopModule::GetNextFreeCustomizationItem(bool shouldProgress, int& unlockProgressCurrent,
                                                            int& unlockProgressTotal) {
    if (!configuration) {
        engine::Log::Error("Call SetConfiguration before asking the Shop for the next free unlock!", this);
        return nullptr;
    }
    // A positive total from the caller is used as it stands, for the unlock test below as well.
    if (unlockProgressTotal <= 0)
        configuration->GetFreeUnlockProgress(saveData.nextFreeUnlockProgress, unlockProgressCurrent,
                                             unlockProgressTotal);

    CustomizationItem* item = nullptr;
    // The saved choice is dropped once it is unlocked or its identifier finds no item; a new one
    // is then picked.
    if (saveData.nextFreeUnlock && !saveData.nextFreeUnlock->empty() &&
        !IsCustomizationUnlocked(std::string_view(*saveData.nextFreeUnlock)))
        item = GetCustomizationByID(*saveData.nextFreeUnlock);

    bool recordChanged = false;
    if (!item) {
        const auto& tabs = configuration->Tabs();
        const int count = static_cast<int>(tabs.size());
        const int start = engine::Random::Range(0, count);
        // Wraps round from the random start: with 3 tabs and a start of 2 the order is 2, 0, 1. A
        // further tab is tried only if the ones before had no locked item.
        for (int visited = 0; visited < count && !item; ++visited) {
            const ShopConfiguration::TabHolder& tab = tabs[static_cast<size_t>((start + visited) % count)];
            for (const auto& candidate : tab.Items) {
                if (IsCustomizationUnlocked(*candidate)) continue;
                if (!item || candidate->Price() < item->Price() ||
                    (candidate->Price() == item->Price() && engine::Random::value() < 0.5f))
                    item = candidate.get();
            }
        }
        if (!item) return nullptr;
        saveData.nextFreeUnlock = item->ID();
        recordChanged = true;
    }

    const bool autoSave = configuration->AutoSaveFreeUnlockProgress();
    if (shouldProgress) {
        // Stops at INT_MAX, since signed overflow is undefined.
        if (saveData.nextFreeUnlockProgress < INT_MAX) ++saveData.nextFreeUnlockProgress;
        if (unlockProgressCurrent + 1 >= unlockProgressTotal) {
            UnlockCustomizationItem(*item, autoSave);
            if (AnalyticsModule* analytics = Morvane::Analytics())
                analytics->ContentUnlockedEvent(item->Category() + "_" + item->name(), 1, AnalyticsLevel(), {});
            return item;
        }
        if (autoSave) SaveSettingsInternal(saveData);
        return item;
    }
    // Without a step, only a newly picked item needs saving, so that the same one is offered next
    // time.
    if (recordChanged && autoSave) SaveSettingsInternal(saveData);
    return item;
}

}  // namespace MorvaneNamespace
