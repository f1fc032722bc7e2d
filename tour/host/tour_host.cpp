/*
 * Drives the tour as a state machine on phase_, which decides which button answers are accepted. A
 * scene change leads to BeginLevel and the Menu phase, the start button to Riding, and Update
 * watches the level's outcome until EndLevel sets Completed or Failed. The buttons that leave a
 * level end in LoadActiveLevel, and the next scene change starts the cycle again. Level number and
 * coin total travel to the next scene through the preferences, so WriteLevelChoice has to run
 * before that scene reads them.
 */
#include "tour/host/tour_host.h"

#include <algorithm>
#include <limits>

#include "engine/core/component_registry.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/transform.h"
#include "engine/storage/preferences.h"
#include "engine/ui/canvas_group.h"
#include "game/level/game_manager.h"
#include "game/level/level_manager.h"
#include "game/level/player_state.h"
#include "game/riding/coin_behavour.h"
#include "shell/core/morvane.h"
#include "shell/gallery/gallery_module.h"
#include "shell/services/ads_module.h"
#include "shell/services/analytics_module.h"
#include "shell/shop/shop_module.h"
#include "shell/ui/ui_module.h"
#include "tour/host/rider_look.h"

namespace tour {

ENGINE_REGISTER_COMPONENT(TourHost);

using MorvaneNamespace::GalleryModule;
using MorvaneNamespace::Morvane;
using MorvaneNamespace::ShopModule;
using MorvaneNamespace::UIElementType;
using MorvaneNamespace::UIModule;

void TourHost::DeclareFields(engine::Fields<TourHost>& f) {
    f("levelSceneBuildIndex", &TourHost::levelSceneBuildIndex_)("levelFailedMenu", &TourHost::levelFailedMenu_)(
        "levelCompleteMenu", &TourHost::levelCompleteMenu_)("bonusLevelRewardMenu", &TourHost::bonusLevelRewardMenu_)(
        "bonusLevelRewardAmount", &TourHost::bonusLevelRewardAmount_);
}

namespace {

// An authored menu variant, or the fallback (with a warning) when the
// number names none.
template <class E>
E Variant(int value, int count, E fallback, const char* what, const engine::Object* context) {
    // The values must run from 0 without gaps: with a count of 3, the numbers 0 to 2 pass, while
    // -1 and 3 give the fallback.
    if (value >= 0 && value < count) return static_cast<E>(value);
    engine::Log::Warning("TourHost: " + std::string(what) + " " + std::to_string(value) +
                             " is not a menu variant; using " + std::to_string(static_cast<int>(fallback)),
                         context);
    return fallback;
}

const char* kLevelMenus[] = {"level-failed", "level-completed", "bonus reward"};

}  // namespace

LevelManager* TourHost::level() const { return level_.get(); }

// The level's counter holds a running total, so the pickups are its rise since BeginLevel: 250 at
// the start and 262 now gives 12. A total below the starting one counts as 0, as does having no
// level.
int64_t TourHost::CoinsPickedUp() const {
    const LevelManager* level = level_.get();
    return level ? std::max<int64_t>(0, level->CurrentCoin() - coinsAtStart_) : 0;
}

int TourHost::ScoreOf(int64_t picked, int64_t inLevel) {
    // Also keeps the division below from dividing by zero.
    if (inLevel <= 0) return 100;
    const int64_t clamped = std::clamp<int64_t>(picked, 0, inLevel);
    // Multiplies before dividing, since integer division first would give 0 for any partial
    // result. 7 of 9 becomes 700 / 9 = 77, rounded down.
    return static_cast<int>(clamped * 100 / inLevel);
}

int TourHost::ActiveLevelIndex() const {
    const GalleryModule* gallery = Morvane::Gallery();
    // Indexes count from 0, and a negative one from the gallery is read as the first level.
    if (gallery && gallery->Configuration()) return std::max(0, gallery->ActiveLevelIndex());
    return unconfiguredLevel_;
}

void TourHost::MoveToNextLevel() {
    GalleryModule* gallery = Morvane::Gallery();
    // Tests the same condition as ActiveLevelIndex, so the count that advances is the one that is
    // read there.
    if (gallery && gallery->Configuration()) gallery->IncrementActiveLevel();
    else if (unconfiguredLevel_ < std::numeric_limits<int>::max()) ++unconfiguredLevel_;
}

void TourHost::ReportUnconfiguredModules() {
    if (reportedUnconfigured_) return;
    // Set before the checks, so restarts and later levels do not repeat the warnings.
    reportedUnconfigured_ = true;
    const ShopModule* shop = Morvane::Shop();
    if (!shop || !shop->Configuration())
        engine::Log::Warning("TourHost: the shop has no configuration (\"ShopConfiguration\"); it offers nothing", this);
    const GalleryModule* gallery = Morvane::Gallery();
    if (!gallery || !gallery->Configuration())
        engine::Log::Warning("TourHost: the gallery has no configuration (\"GalleryConfiguration\"); levels are "
                             "played in order and no scores are kept",
                             this);
}

// Copies the active index and the shop's balance into the preferences; without a shop the total is
// written as 0. The batch ends with its scope, so both writes must stay below its declaration.
void TourHost::WriteLevelChoice() const {
    const int index = ActiveLevelIndex();
    const ShopModule* shop = Morvane::Shop();
    // One write for the pair, as the game saves a completed level.
    engine::Preferences::Batch together;
    engine::Preferences::SetInt(LevelManager::levelPrefsName, index);
    engine::Preferences::SetInt(LevelManager::coinCountPrefsName,
                                LevelManager::StoredCoins(shop ? shop->Coins() : 0));
}

void TourHost::Awake() {
    SingletonBehaviour::Awake();
    // A second host stops here, before it subscribes to anything; OnDestroy makes the same test
    // before it unsubscribes.
    if (Instance() != this) return;
    engine::DontDestroyOnLoad(gameObject());
    // The handlers hold this reference instead of a bare pointer and test it on each call, so a
    // handler that outlasts the host does nothing, or answers false.
    const engine::Ref<TourHost> self(this);
    sceneToken_ = engine::SceneManager::activeSceneChanged().Subscribe(
        [self](const engine::Scene& previous, const engine::Scene& next) {
            if (TourHost* host = self.get()) host->OnActiveSceneChanged(previous, next);
        });

    UIModule* ui = Morvane::UI();
    if (!ui) {
        engine::Log::Error("TourHost: the shell has no interface module; the tour cannot show its menus", this);
        // The scene subscription is already in place here, but the gallery and shop ones below are
        // not made, and the level choice is first written in Start.
        return;
    }
    ui->SetLevelFailedMenuType(Variant(levelFailedMenu_, 2, UIModule::LevelFailedMenu::AllowSkip, kLevelMenus[0], this));
    ui->SetLevelCompleteMenuType(
        Variant(levelCompleteMenu_, 3, UIModule::LevelCompleteMenu::ShowButtons, kLevelMenus[1], this));
    ui->SetBonusLevelRewardMenuType(
        Variant(bonusLevelRewardMenu_, 2, UIModule::BonusLevelRewardMenu::RotatingStick, kLevelMenus[2], this));
    // Zero or a negative amount leaves the interface module's own setting as it is.
    if (bonusLevelRewardAmount_ > 0) ui->SetBonusLevelRewardAmount(bonusLevelRewardAmount_);

    startToken_ = ui->StartLevelButtonClicked.Subscribe([self] { return self && self->OnStartLevel(); });
    restartToken_ = ui->RestartLevelButtonClicked.Subscribe([self] { return self && self->OnRestartLevel(); });
    nextToken_ = ui->NextLevelButtonClicked.Subscribe([self] { return self && self->OnNextLevel(); });
    skipToken_ = ui->SkipLevelButtonClicked.Subscribe([self] { return self && self->OnSkipLevel(); });
    shownToken_ = ui->OnUIElementShown.Subscribe([self](UIElementType type) {
        if (TourHost* host = self.get()) host->OnUIElementShown(type);
    });
    if (GalleryModule* gallery = Morvane::Gallery())
        playToken_ = gallery->OnGalleryPlayButtonClicked.Subscribe(
            [self](const GalleryModule::LevelHolder& chosen) { return self && self->OnGalleryPlay(chosen.ID); });
    if (ShopModule* shop = Morvane::Shop())
        customizationToken_ = shop->OnCustomizationChanged.Subscribe(
            [self](const ShopModule::CustomizationList& items) {
                if (TourHost* host = self.get()) host->OnCustomizationChanged(items);
            });
    WriteLevelChoice();
}

void TourHost::Start() {
    // The hub has handed the gallery its configuration by now, so the
    // active level is the configured one.
    WriteLevelChoice();
}

void TourHost::OnDestroy() {
    if (Instance() == this) {
        engine::SceneManager::activeSceneChanged().Unsubscribe(sceneToken_);
        // Each module is fetched again and tested, because it may no longer exist when the host is
        // destroyed.
        if (UIModule* ui = Morvane::UI()) {
            ui->StartLevelButtonClicked.Unsubscribe(startToken_);
            ui->RestartLevelButtonClicked.Unsubscribe(restartToken_);
            ui->NextLevelButtonClicked.Unsubscribe(nextToken_);
            ui->SkipLevelButtonClicked.Unsubscribe(skipToken_);
            ui->OnUIElementShown.Unsubscribe(shownToken_);
        }
        if (GalleryModule* gallery = Morvane::Gallery()) gallery->OnGalleryPlayButtonClicked.Unsubscribe(playToken_);
        if (ShopModule* shop = Morvane::Shop()) shop->OnCustomizationChanged.Unsubscribe(customizationToken_);
    }
    SingletonBehaviour::OnDestroy();
}

void TourHost::OnLevelClosed() {
    // After the hub has completed the closing level's pending work (which
    // may still save the game's own progress), so this choice is the one
    // the next level reads.
    WriteLevelChoice();
}

void TourHost::OnActiveSceneChanged(const engine::Scene&, const engine::Scene& next) {
    // Dropped on every scene change, so nothing reaches into the level that was left. In a scene
    // other than the level scene the phase stays Loading, in which every button handler answers
    // false.
    level_ = nullptr;
    phase_ = Phase::Loading;
    if (next.buildIndex == levelSceneBuildIndex_) BeginLevel();
}

// Sets up one attempt: takes the coin baseline, adds up the level's coins, dresses the rider and
// fills the top bar and main menu. Without a level flow it returns early and the phase stays
// Loading, so the buttons do nothing.
void TourHost::BeginLevel() {
    LevelManager* level = LevelManager::Instance();
    if (!level) {
        engine::Log::Error("TourHost: the level scene has no level flow (LevelManager); nothing to play", this);
        return;
    }
    level_ = level;
    ReportUnconfiguredModules();
    // The shell's screens take the place of the game's own.
    for (engine::CanvasGroup* screen : {level->mainMenuCanvas(), level->levelCompletedCanvas(), level->levelFailCanvas()})
        if (screen) screen->gameObject()->SetActive(false);

    // The baseline for CoinsPickedUp, so it must be read before the ride can add coins.
    coinsAtStart_ = level->CurrentCoin();
    coinsInLevel_ = 0;
    // Adds up coin values, not the number of coins, so that ScoreOf compares like with like.
    // Without an active level the sum stays 0, which scores 100.
    if (const GameManager* played = level->activeLevel())
        played->gameObject()->ForEachComponentInChildren<CoinBehavour>(
            [this](const CoinBehavour& coin) { coinsInLevel_ += static_cast<int64_t>(coin.Score()); }, true);
    ApplyRiderLook();

    GalleryModule* gallery = Morvane::Gallery();
    const MorvaneNamespace::GalleryConfiguration::LevelHolder* active = gallery ? gallery->ActiveLevel() : nullptr;
    // Kept as a copy, so the score goes to the level that was begun even if the gallery's active
    // level changes meanwhile. Empty means EndLevel submits no score.
    playingLevelID_ = active ? active->ID : std::string();
    if (UIModule* ui = Morvane::UI()) {
        // Shown counting from 1: index 0 reads "Level 1".
        const int number = ActiveLevelIndex() + 1;
        ui->SetTopCurrentLevelLabel("Level " + std::to_string(number));
        ui->Show(UIElementType::TopCurrentLevelText);
        ui->Hide(UIElementType::TopRestartButton, 0.0f);
        ui->Hide(UIElementType::TopSkipLevelButton, 0.0f);
        if (gallery && gallery->Configuration()) {
            int stage = 0, checkpoint = 0;
            gallery->GetCurrentProgress(stage, checkpoint);
            ui->SetProgress(stage, checkpoint, true);
            ui->Show(UIElementType::Progressbar);
        }
        if (gallery && gallery->Configuration() && gallery->PlayingBonusLevel()) ui->Show(UIElementType::BonusLevelText);
        else ui->Hide(UIElementType::BonusLevelText, 0.0f);
        ui->Show(UIElementType::MainMenu);
    }
    // Set last, so a start or gallery click is refused until the level is fully set up.
    phase_ = Phase::Menu;
}

void TourHost::ApplyRiderLook() const {
    const ShopModule* shop = Morvane::Shop();
    if (shop) OnCustomizationChanged(shop->GetActiveCustomizations());
}

// Serves both the shop's change event and BeginLevel. A change that arrives without a rider is
// dropped here, and BeginLevel applies the shop's current list to the next one. The look is
// rebuilt on each call, so no pointer into an old rider is kept.
void TourHost::OnCustomizationChanged(const std::vector<MorvaneNamespace::CustomizationItem*>& items) const {
    const LevelManager* level = level_.get();
    const GameManager* played = level ? level->activeLevel() : nullptr;
    const PlayerState* rider = played ? played->playerState() : nullptr;
    if (!rider) return;
    const RiderLook look(rider->transform());
    if (!look.valid()) {
        engine::Log::Warning("TourHost: the rider has no \"Model\"; the shop's items are not shown on it", this);
        return;
    }
    look.Apply(items);
}

void TourHost::Update() {
    if (phase_ != Phase::Riding) return;
    const LevelManager* level = level_.get();
    if (!level || level->outcome() == LevelManager::Outcome::Playing) return;
    // EndLevel moves the phase out of Riding, so it runs once per attempt. Any outcome other than
    // Playing or Completed counts as a failure.
    EndLevel(level->outcome() == LevelManager::Outcome::Completed);
}

void TourHost::EndLevel(bool completed) {
    UIModule* ui = Morvane::UI();
    GalleryModule* gallery = Morvane::Gallery();
    if (ui) {
        ui->Hide(UIElementType::TopRestartButton);
        ui->Hide(UIElementType::TopSkipLevelButton);
    }
    // A failed attempt leaves before the crediting below, so its coins never reach the shop's
    // balance.
    if (!completed) {
        phase_ = Phase::Failed;
        if (ui) ui->Show(UIElementType::LevelFailedMenu, UIModule::UI_ELEMENTS_DEFAULT_TOGGLE_DURATION,
                         kEndMenuDelaySeconds);
        return;
    }
    phase_ = Phase::Completed;
    const int64_t picked = CoinsPickedUp();
    // The balance grows here, and WriteLevelChoice later passes it on: 250 plus 12 picked up makes
    // 262 the total handed to the next level.
    if (ShopModule* shop = Morvane::Shop()) shop->IncrementCoins(picked, true);
    const int score = ScoreOf(picked, coinsInLevel_);
    bool bonus = false;
    // Without a configured gallery (reported once) no score is kept.
    if (gallery && gallery->Configuration() && !playingLevelID_.empty()) {
        gallery->SubmitScore(playingLevelID_, score);
        // Asked while the finished level is still the active one; MoveToNextLevel only runs once a
        // button is pressed.
        bonus = gallery->PlayingBonusLevel();
    }
    // Cleared before the menu is shown, because OnUIElementShown tests it when the menu appears.
    nextUnlockPlayed_ = false;
    if (ui)
        ui->Show(bonus ? UIElementType::BonusLevelRewardMenu : UIElementType::LevelCompletedMenu,
                 UIModule::UI_ELEMENTS_DEFAULT_TOGGLE_DURATION, kEndMenuDelaySeconds);
}

void TourHost::OnUIElementShown(UIElementType type) {
    // The next-unlock panel fills beside the level-completed menu, once per
    // completed level (the bonus reward menu leads to it).
    if (type != UIElementType::LevelCompletedMenu || phase_ != Phase::Completed || nextUnlockPlayed_) return;
    // Marked as played even when the shop has no configuration, so the check is made once per
    // completed level.
    nextUnlockPlayed_ = true;
    const ShopModule* shop = Morvane::Shop();
    if (!shop || !shop->Configuration()) return;  // nothing to earn
    if (UIModule* ui = Morvane::UI()) ui->PlayNextUnlockAnimation();
}

bool TourHost::OnStartLevel() {
    LevelManager* level = level_.get();
    if (phase_ != Phase::Menu || !level) return false;
    // Must be Riding for Update to watch the outcome and for restart and skip to be accepted.
    phase_ = Phase::Riding;
    if (UIModule* ui = Morvane::UI()) {
        ui->Hide(UIElementType::MainMenu);
        ui->Show(UIElementType::TopRestartButton);
        ui->Show(UIElementType::TopSkipLevelButton);
    }
    level->StartClick();
    return true;
}

// The active level is not moved, so the same one loads again. A restart while riding discards the
// attempt's coins, since only EndLevel credits them.
bool TourHost::OnRestartLevel() {
    if (phase_ != Phase::Riding && phase_ != Phase::Completed && phase_ != Phase::Failed) return false;
    LoadActiveLevel();
    return true;
}

bool TourHost::OnNextLevel() {
    // Going on from a failed level counts as a skip: it is reported to analytics and shows no
    // interstitial ad.
    if (phase_ == Phase::Failed) return OnSkipLevel();
    if (phase_ != Phase::Completed) return false;
    MoveToNextLevel();
    if (MorvaneNamespace::AdsModule* ads = Morvane::Ads()) ads->ShowInterstitialAd();
    LoadActiveLevel();
    return true;
}

bool TourHost::OnSkipLevel() {
    if (phase_ != Phase::Riding && phase_ != Phase::Failed) return false;
    if (MorvaneNamespace::AnalyticsModule* analytics = Morvane::Analytics()) {
        // Built before MoveToNextLevel so that it names the level being skipped: index 4 is
        // reported as 5.
        const MorvaneNamespace::AnalyticsModule::Progression progression(ActiveLevelIndex() + 1, playingLevelID_);
        analytics->LevelSkippedEvent(progression);
    }
    MoveToNextLevel();
    LoadActiveLevel();
    return true;
}

bool TourHost::OnGalleryPlay(const std::string& levelID) {
    if (phase_ != Phase::Menu) return false;
    GalleryModule* gallery = Morvane::Gallery();
    if (!gallery) return false;
    // Has to come before the load, because the level choice is written from the gallery's active
    // level.
    gallery->SetActiveLevel(levelID);
    LoadActiveLevel();
    return true;
}

void TourHost::LoadActiveLevel() {
    // No button handler accepts this phase, so a second click during the fade cannot advance
    // another level or start another load.
    phase_ = Phase::Leaving;
    UIModule* ui = Morvane::UI();
    if (!ui) {
        // Without the interface there is no fade to close the level, so the choice is written
        // here; otherwise OnLevelClosed writes it.
        WriteLevelChoice();
        engine::Runtime::Current().LoadScene(levelSceneBuildIndex_);
        return;
    }
    for (UIElementType menu : {UIElementType::MainMenu, UIElementType::GalleryMenu, UIElementType::LevelFailedMenu,
                               UIElementType::LevelCompletedMenu, UIElementType::BonusLevelRewardMenu,
                               UIElementType::NextUnlockPanel})
        if (ui->IsVisible(menu)) ui->Hide(menu);
    ui->Hide(UIElementType::TopRestartButton);
    ui->Hide(UIElementType::TopSkipLevelButton);
    ui->FadeToScene(levelSceneBuildIndex_);
}

}  // namespace tour
