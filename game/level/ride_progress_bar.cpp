/*
 * Polls the level flow after each frame's updates and turns the rider's place on the track into a
 * fill amount. LateUpdate() follows LevelManager to the active level, its PlayerState and the
 * rider; a gap in that chain counts as not riding. When riding begins, BeginRun() fixes the start
 * and finish distances that later frames measure against. The group's alpha then moves towards
 * shown or hidden, a step per frame.
 */
#include "game/level/ride_progress_bar.h"

#include <algorithm>
#include <cmath>

#include "engine/core/component_registry.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/path/spline_component.h"
#include "game/level/game_manager.h"
#include "game/level/level_manager.h"
#include "game/level/player_state.h"
#include "game/riding/path_follower.h"
#include "game/riding/player_controller.h"

ENGINE_REGISTER_COMPONENT(RideProgressBar);

namespace {
// Searches depth first, starting with the node itself, so with several matches the first in
// hierarchy order is used.
const engine::GameObject* FindTagged(const engine::Transform& node, std::string_view tag) {
    if (node.gameObject()->CompareTag(tag)) return node.gameObject();
    for (const engine::Transform* child : node.children())
        if (const engine::GameObject* found = FindTagged(*child, tag)) return found;
    return nullptr;
}

// `to` − `from` along a closed track of `length`, in [0, length).
float AheadOf(float from, float to, float length) {
    // fmod keeps the sign of its first argument, so a negative result needs one lap added: from 90
    // to 10 on a track of 100 gives -80, then 20.
    const float d = std::fmod(to - from, length);
    return d < 0.0f ? d + length : d;
}
}  // namespace

void RideProgressBar::DeclareFields(engine::Fields<RideProgressBar>& f) {
    f("_group", &RideProgressBar::_group)("_fill", &RideProgressBar::_fill)("_levelText", &RideProgressBar::_levelText)(
        "_fadeSeconds", &RideProgressBar::_fadeSeconds);
}

void RideProgressBar::Start() {
    if (engine::CanvasGroup* group = _group.get()) {
        group->SetAlpha(0.0f);
        group->SetBlocksRaycasts(false);
    }
    if (engine::Image* fill = _fill.get()) fill->SetFillAmount(0.0f);
    // "Level " and the longest int need 17 characters, so later labels fit without a new
    // allocation.
    label_.reserve(24);
}

void RideProgressBar::LateUpdate() {
    const LevelManager* flow = LevelManager::Instance();
    const GameManager* level = flow ? flow->activeLevel() : nullptr;
    const PlayerState* state = level ? level->playerState() : nullptr;
    const PlayerController* rider = state ? state->Controller() : nullptr;
    const bool ridingNow = flow && flow->IsContinue() && rider && rider->IsGameRunnig();
    // True only on the frame where riding starts, so the start distance is taken once per run and
    // not moved along with the rider.
    if (ridingNow && !riding_) {
        BeginRun(*level, *rider);
        ShowLevelNumber(flow->currentLevel() + 1);
    }
    riding_ = ridingNow;

    if (riding_ && finishDistance_ >= 0.0f) {
        const PathFollower* follower = rider->pathFollower();
        const float length = follower ? follower->Length() : 0.0f;
        // A zero length would make fmod return NaN, so the last progress is kept instead.
        if (length > 0.0f) {
            const float total = AheadOf(startDistance_, finishDistance_, length);
            const float ridden = AheadOf(startDistance_, follower->Distance(), length);
            // Just behind the start line reads as not started, not as done.
            const bool behindStart = ridden > total + (length - total) * 0.5f;
            // The stretch after the finish is split in half. With length 100 and total 80 the
            // border is 90: a rider at 85 has passed the finish and shows 1, one at 95 is just
            // behind the start and shows 0.
            progress_ = total > 0.0f && !behindStart ? std::clamp(ridden / total, 0.0f, 1.0f) : 0.0f;
        }
        if (engine::Image* fill = _fill.get()) fill->SetFillAmount(progress_);
    }

    if (engine::CanvasGroup* group = _group.get()) {
        // Unscaled time lets the fade go on when the game's time is slowed or stopped. A fade time
        // of zero or less gives a step of 1, a change within one frame.
        const float step = _fadeSeconds > 0.0f ? engine::Time::unscaledDeltaTime() / _fadeSeconds : 1.0f;
        const float alpha = group->alpha();
        group->SetAlpha(riding_ ? std::min(1.0f, alpha + step) : std::max(0.0f, alpha - step));
    }
}

void RideProgressBar::BeginRun(const GameManager& level, const PlayerController& rider) {
    progress_ = 0.0f;
    // Reset before the early return, so a run without a track or finish leaves the distance
    // negative and LateUpdate() does not touch the fill.
    finishDistance_ = -1.0f;
    const PathFollower* follower = rider.pathFollower();
    engine::SplineComponent* track = follower ? follower->Spline() : nullptr;
    if (!track) return;
    startDistance_ = follower->Distance();
    if (const engine::GameObject* finish = FindTagged(*level.transform(), PlayerController::FinishTag))
        finishDistance_ = track->path().ClosestDistance(finish->transform()->position());
}

void RideProgressBar::ShowLevelNumber(int number) {
    engine::Text* text = _levelText.get();
    // The number last shown is remembered, so the text is not set again for the same level.
    if (!text || number == shownLevel_) return;
    shownLevel_ = number;
    label_.assign(kLevelFormat.substr(0, kLevelFormat.find("{0}")));
    label_ += std::to_string(number);
    text->SetText(label_);
}
