// The random unlock's selection animation: the highlight hops over the
// locked cells (and the won one), slowing down along the authored curve,
// and lands on the won item, which is then equipped and celebrated.
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/math/mathf.h"
#include "engine/ui/layout_group.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/rect_transform_utility.h"
#include "engine/ui/scroll_rect.h"
#include "shell/core/better_wait_for_seconds.h"
#include "shell/shop/shop_interface_calls.h"
#include "shell/shop/shop_item.h"
#include "shell/shop/shop_module.h"

namespace MorvaneNamespace {

namespace {
// A lower limit, rounded up to whole rounds over the candidates.
constexpr int kMinimumSwaps = 15;
// Seconds between hops where the curve gives 0; kSlowestSwap applies where it gives 1, and a curve
// value of 0.5 waits 0.3.
constexpr float kFastestSwap = 0.1f;
constexpr float kSlowestSwap = 0.5f;
}  // namespace

// BuyItem has already taken the payment and unlocked and saved the item, so this routine only
// presents and equips it.
engine::Routine ShopModule::UnlockRandomItemRoutine(CustomizationItem* item) {
    std::vector<ShopItem*> candidates;
    candidates.reserve(shopItems.size());
    ShopItem* target = nullptr;
    int targetIndex = 0;
    for (const engine::Ref<ShopItem>& ref : shopItems) {
        ShopItem* cell = ref.get();
        if (!cell || !cell->gameObject()->activeSelf()) continue;
        // Tested before the locked state, because the won item must be a candidate whichever state
        // its cell shows.
        if (cell->CustomizationItem() == item) {
            target = cell;
            targetIndex = static_cast<int>(candidates.size());
            candidates.push_back(cell);
        } else if (!cell->IsUnlocked()) {
            candidates.push_back(cell);
        }
    }
    const int count = static_cast<int>(candidates.size());
    engine::RectTransform* highlight = selectedItemHighlight.get();
    float k = 0.0f;
    if (engine::GridLayoutGroup* grid = itemsHolder.get()) {
        const float height = engine::RectTransform::Of(*grid->gameObject()).rect().height;
        // Turns a cell's downward, negative y into a fraction of the grid's height. A grid without
        // height keeps 0, which avoids the division.
        if (height > 0.0f) k = -1.0f / height;
    }

    // With fewer than two candidates there is nothing to hop between, so the item is equipped
    // straight away.
    if (target && count >= 2 && highlight) {
        highlight->gameObject()->SetActive(true);
        highlight->transform()->SetAsLastSibling();
        // The last swap lands on the target.
        const int swaps = (kMinimumSwaps + count - 1) / count * count + targetIndex + 1;
        // With 4 candidates and the target at index 2, 15 rounds up to 16 and 3 more make 19
        // swaps; the last has i = 18, and 18 % 4 is 2.
        for (int i = 0; i < swaps; ++i) {
            // The cells may go with a new configuration meanwhile.
            ShopItem* cell = candidates[static_cast<size_t>(i % count)];
            if (!highlight || !engine::Object::IsAlive(cell->id())) break;
            highlight->transform()->SetLocalPosition(cell->transform()->localPosition());
            shop_calls::PlayClick(AudioModule::ButtonState::Neutral);
            shop_calls::Haptic(engine::HapticTypes::Selection);
            if (engine::ScrollRect* scroll = itemsScrollView.get()) {
                const engine::Vector3 at = highlight->transform()->position();
                const engine::RectTransform& view = engine::RectTransform::Of(*scroll->gameObject());
                // Scrolls only once the highlight has left the view, so the list stays still while
                // the hops are visible.
                if (!engine::RectTransformUtility::RectangleContainsScreenPoint(view, {at.x, at.y})) {
                    const float y = highlight->transform()->localPosition().y;
                    // Position 1 is the top: in a grid 1000 high, y = -250 gives 0.25 and scrolls
                    // to 0.75.
                    scroll->SetVerticalNormalizedPosition(1.0f - engine::Mathf::Clamp01(y * k));
                }
            }
            const float pace = randomUnlockSwapCurve.Evaluate(static_cast<float>(i) / static_cast<float>(swaps));
            co_await BetterWaitForSeconds::Wait(engine::Mathf::Lerp(kFastestSwap, kSlowestSwap, pace));
            // Fetched again because the highlight may have gone during the wait; the check at the
            // top of the loop then ends the hops.
            highlight = selectedItemHighlight.get();
        }
    }

    // Cleared before the click below, since cells ignore clicks while a random unlock is running.
    randomUnlockRoutine = {};
    EquipCustomizationItem(*item, false);
    if (target && engine::Object::IsAlive(target->id())) {
        target->Initialize(item, true, !IsSelectedTabUsingRandomUnlock());
        OnShopItemClicked(target);
    }
    shop_calls::Haptic(engine::HapticTypes::Success);
    shop_calls::PlayClick(AudioModule::ButtonState::Positive);
    shop_calls::PlayCelebrationParticles();
}

}  // namespace MorvaneNamespace
