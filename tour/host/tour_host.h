#pragma once
// The host of "Skater Tour": the game's levels and rider with the whole
// shell around them. It lives for the whole tour (kept across scene loads)
// and plays each level in the game scene, with the shell's screens in place
// of the game's own:
//   - the main menu starts the level (shop, gallery and settings from it);
//     the top bar's restart and skip work while riding;
//   - the gallery's active level is the level played; play in the gallery
//     makes the chosen level active;
//   - a completed level credits the coins picked up in it to the shop's
//     balance and submits its score (the percentage of the level's coins
//     collected); then the bonus reward menu (on a bonus level) or the
//     level-completed menu with the next-unlock panel; a failed level shows
//     the level-failed menu with its countdown;
//   - every level change goes through the interface's scene fade, which
//     closes the level.
// The game scene's own menu and end screens are switched off; the game's
// level flow still runs the level (start, outcome, its app events).
//
// The game scene picks its level from the saved level number and shows the
// saved coin total: before each load the host writes the gallery's active
// level and the shop's balance there. The tour keeps those preferences in a
// data folder of its own (see tour_data_folder.h), so the game's progress
// is never touched.
#include <cstdint>
#include <string>

#include "engine/core/event.h"
#include "engine/core/field_codecs.h"
#include "engine/core/object.h"
#include "engine/core/scene.h"
#include "shell/core/answer_delegate.h"
#include "shell/core/singleton_behaviour.h"
#include "shell/ui/ui_element_type.h"

class LevelManager;

namespace MorvaneNamespace {
class CustomizationItem;
}

namespace tour {

class TourHost : public MorvaneNamespace::SingletonBehaviour<TourHost> {
    ENGINE_COMPONENT(TourHost)
public:
    enum class Phase : int32_t { Loading, Menu, Riding, Completed, Failed, Leaving };

    // The end menus come in after the level's own end (its rider stopping
    // and the game's screen fade), as the game's screens would.
    static constexpr float kEndMenuDelaySeconds = 1.0f;

    TourHost() = default;

    Phase phase() const { return phase_; }
    // The level being played; none between levels.
    LevelManager* level() const;
    // Coins picked up in this attempt so far.
    int64_t CoinsPickedUp() const;
    // Sum of the level's coins, the score's 100 %.
    int64_t CoinsInLevel() const { return coinsInLevel_; }
    int levelSceneBuildIndex() const { return levelSceneBuildIndex_; }

    // The score of `picked` out of `inLevel` coins: a whole percentage,
    // 0 to 100 (a level without coins scores 100).
    static int ScoreOf(int64_t picked, int64_t inLevel);

    // The level number and coin total the game scene reads at its creation.
    void WriteLevelChoice() const;

    static void DeclareFields(engine::Fields<TourHost>& f);

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;
    void OnLevelClosed() override;

private:
    void OnActiveSceneChanged(const engine::Scene& previous, const engine::Scene& next);
    void BeginLevel();
    void EndLevel(bool completed);
    void ApplyRiderLook() const;
    void OnCustomizationChanged(const std::vector<MorvaneNamespace::CustomizationItem*>& items) const;
    void OnUIElementShown(MorvaneNamespace::UIElementType type);

    // Host answers to the shell's level buttons and the gallery's play.
    bool OnStartLevel();
    bool OnRestartLevel();
    bool OnNextLevel();
    bool OnSkipLevel();
    bool OnGalleryPlay(const std::string& levelID);
    // Fades to the level scene for the gallery's active level.
    void LoadActiveLevel();
    // The gallery's active level, or the tour's own count without one.
    int ActiveLevelIndex() const;
    void MoveToNextLevel();
    void ReportUnconfiguredModules();

    // Authored.
    int levelSceneBuildIndex_ = 1;
    int levelFailedMenu_ = 1;     // UIModule::LevelFailedMenu: AllowSkip
    int levelCompleteMenu_ = 0;   // UIModule::LevelCompleteMenu: ShowButtons
    int bonusLevelRewardMenu_ = 0;  // UIModule::BonusLevelRewardMenu: RotatingStick
    int bonusLevelRewardAmount_ = 100;

    // Run time.
    Phase phase_ = Phase::Loading;
    engine::Ref<LevelManager> level_;
    int64_t coinsAtStart_ = 0;
    int64_t coinsInLevel_ = 0;
    bool nextUnlockPlayed_ = false;
    std::string playingLevelID_;
    // The level played while the gallery has no configuration.
    int unconfiguredLevel_ = 0;
    bool reportedUnconfigured_ = false;

    engine::Event<const engine::Scene&, const engine::Scene&>::Token sceneToken_ = 0;
    engine::Event<MorvaneNamespace::UIElementType>::Token shownToken_ = 0;
    uint32_t customizationToken_ = 0;
    uint32_t startToken_ = 0, restartToken_ = 0, nextToken_ = 0, skipToken_ = 0, playToken_ = 0;
};

}  // namespace tour
