// The rank ladder above the items: every purchase fills the bar by one
// step; a full bar reaches the next rank with its own icon and name.
#include <algorithm>

#include "engine/anim/animation.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "shell/core/better_wait_for_seconds.h"
#include "shell/shop/shop_interface_calls.h"
#include "shell/shop/shop_module.h"

namespace MorvaneNamespace {

namespace {
// One step of the bar in 0.653 s.
constexpr float kRankFillRate = 1.5313935f;
// Seconds the rank-up animation stays up before the rank name returns.
constexpr float kRankUpPause = 1.0f;
}  // namespace

// Spends the purchase count on the ranks in order. With ranks needing 3 and 5, 4 purchases give
// index 1 with progress 1, and 8 give index 2, one past the last rank. Callers must allow for that
// index.
void ShopModule::GetRankProgress(int& rankIndex, int& rankProgress) const {
    rankIndex = 0;
    rankProgress = purchasedItemCount;
    if (!configuration) return;
    const auto& ranks = configuration->Ranks();
    while (rankIndex < static_cast<int>(ranks.size()) &&
           rankProgress >= ranks[static_cast<size_t>(rankIndex)].ProgressToNext) {
        rankProgress -= ranks[static_cast<size_t>(rankIndex)].ProgressToNext;
        ++rankIndex;
    }
}

void ShopModule::UpdateRank(bool updateRankProgressbar) {
    if (!configuration || configuration->Ranks().empty()) return;
    const auto& ranks = configuration->Ranks();
    int rankIndex = 0;
    int rankProgress = 0;
    GetRankProgress(rankIndex, rankProgress);
    // Past the end of the ladder the last rank stays on show.
    const ShopConfiguration::RankData& rank =
        ranks[static_cast<size_t>(std::clamp(rankIndex, 0, static_cast<int>(ranks.size()) - 1))];
    if (engine::Image* icon = rankIcon.get()) icon->SetSprite(rank.Icon.name);
    if (engine::Text* label = rankText.get()) label->SetText(rank.Name);
    const bool everythingPurchased = purchasedItemCount >= totalPurchasableItemCount;
    engine::Image* bar = nextRankProgress.get();
    if (bar && everythingPurchased) bar->SetColor(configuration->MaxRankColor());
    // RankUpRoutine passes false because it moves the bar itself. Otherwise progress 1 of 5 fills
    // 0.2.
    if (bar && updateRankProgressbar)
        bar->SetFillAmount(everythingPurchased ? 1.0f
                                               : static_cast<float>(rankProgress) / static_cast<float>(rank.ProgressToNext));
}

// The arguments describe the bar before the purchase, while purchasedItemCount already includes
// it: BuyItem reads the progress, raises the count and then starts this routine.
engine::Routine ShopModule::RankUpRoutine(int progressCurrent, int progressTotal) {
    // The whole shop ignores touches while the bar fills.
    if (engine::CanvasGroup* group = shopGroup.get()) {
        group->SetInteractable(false);
        group->SetBlocksRaycasts(false);
    }
    if (engine::Text* label = rankText.get()) label->gameObject()->SetActive(true);
    if (engine::Animation* anim = rankUpAnim.get()) anim->gameObject()->SetActive(false);

    // At least 1, so that a rank needing no progress cannot cause a division by zero.
    const float total = static_cast<float>(std::max(progressTotal, 1));
    // Counted in steps, not as a fraction; only the calls to `fill` divide by the total.
    float u = static_cast<float>(progressCurrent);
    const float next = static_cast<float>(std::min(progressCurrent + 1, progressTotal));
    // Looks the bar up on each call, since it may disappear while the routine is suspended.
    auto fill = [this](float amount) {
        if (engine::Image* bar = nextRankProgress.get()) bar->SetFillAmount(amount);
    };
    fill(u / total);
    while (u < next) {
        fill(u / total);
        co_await engine::NextFrame{};
        u += kRankFillRate * engine::Time::deltaTime();
    }
    // The last frame can carry `u` past the goal, so the exact value is set here: from 1 of 5 the
    // bar ends at 0.4.
    fill(next / total);

    // True when this purchase completed the rank, as with progress 4 of 5.
    if (next >= total) {
        fill(1.0f);
        if (engine::Text* label = rankText.get()) label->gameObject()->SetActive(false);
        if (engine::Animation* anim = rankUpAnim.get()) {
            anim->gameObject()->SetActive(true);
            anim->Play();
        }
        // Shows the icon and name of the rank just reached, but leaves the fill alone so the bar
        // stays full during the pause.
        UpdateRank(false);
        shop_calls::PlayCelebrationParticles();
        co_await BetterWaitForSeconds::WaitRealtime(kRankUpPause);
        if (engine::Text* label = rankText.get()) label->gameObject()->SetActive(true);
        if (engine::Animation* anim = rankUpAnim.get()) anim->gameObject()->SetActive(false);
        // Empties the bar for the new rank; once everything is bought it stays full.
        if (purchasedItemCount < totalPurchasableItemCount) fill(0.0f);
    }

    // Reached with or without a rank-up. Skipping it would leave the shop deaf to touches.
    if (engine::CanvasGroup* group = shopGroup.get()) {
        group->SetInteractable(true);
        group->SetBlocksRaycasts(true);
    }
}

}  // namespace MorvaneNamespace
