#pragma once
// The shell's interface module (Morvane::UI()): owns every interface
// element, shows and hides them by UIElementType (optionally after a delay
// and with an automatic hide), fades the whole screen through an overlay
// and changes scenes behind that fade, runs a yes/no dialog, and keeps the
// always-present displays up to date: the coin total, the stage progress
// bar, the fever bar and three settable labels.
//
// Durations are real seconds; a negative one selects each element's natural
// timing (see UIElement). The host listens to the level buttons through the
// four ButtonClickDelegate events.
//
// Per-type behaviour that runs after the generic show and hide steps (menus,
// top bar, level-end menus, ...) lives in ui_module_extras.cpp.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/core/scene.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "shell/core/i_animation_job.h"
#include "shell/core/simple_pool.h"
#include "engine/math/animation_curve.h"
#include "engine/math/animation_curve_field.h"
#include "shell/ui/button_click_delegate.h"
#include "shell/ui/ui_element.h"
#include "shell/ui/ui_element_type.h"

namespace engine {
class Animation;
class Animator;
class Button;
class Camera;
class Canvas;
class GameObject;
class Image;
class ParticleSystem;
class RectTransform;
class Template;
class Text;
class Transform;
}  // namespace engine

namespace MorvaneNamespace {

class CustomizationItem;
class ParticlesHolder;
class PointerEventListener;
class SpawnedCoin;

class UIModule : public engine::Component {
    ENGINE_COMPONENT(UIModule)
public:
    static constexpr float UI_ELEMENTS_DEFAULT_TOGGLE_DURATION = -0.25f;
    static constexpr float DEFAULT_FADE_DURATION = 0.25f;

    using UIElementDelegate = engine::Event<UIElementType>;
    using DialogAction = std::function<void()>;

    // A deferred Show or Hide. It cannot be cancelled and survives scene
    // changes: it always happens when its time comes (or at once when a
    // level closes and every pending job is completed).
    class UIElementSetVisibilityJob final : public IAnimationJob {
    public:
        void Initialize(UIElementType type, bool shouldShow, float delay, float duration, float autoHideInSeconds);
        bool Execute(float deltaTime) override;
        bool CheckAnimatedObject(const engine::Object* animatedObject) const override;
        bool IsValid() const override;
        void Clear() override;

    private:
        UIElementType type = UIElementType::TotalCoinsText;
        bool shouldShow = false;
        float duration = 0.0f;
        float autoHideInSeconds = 0.0f;
        float t = 0.0f;
    };

    // Keeps one transform at a fixed offset (in the target's local space)
    // and with the target's rotation, for a limited time.
    class FollowTransformJob final : public IAnimationJob {
    public:
        void Initialize(engine::Transform* transform, engine::Transform* target, engine::Vector3 positionOffset,
                        float duration);
        bool Execute(float deltaTime) override;
        bool CheckAnimatedObject(const engine::Object* animatedObject) const override;
        bool IsValid() const override;
        void Clear() override;

    private:
        engine::Ref<engine::Transform> transform;
        engine::Ref<engine::Transform> target;
        engine::Vector3 positionOffset{};
        float t = 0.0f;
    };

    // Switches an object off once a particle group has stopped and every
    // particle of it has died.
    class DeactivateOnParticlesStopJob final : public IAnimationJob {
    public:
        void Initialize(engine::GameObject* target, ParticlesHolder* particles);
        bool Execute(float deltaTime) override;
        bool CheckAnimatedObject(const engine::Object* animatedObject) const override;
        bool IsValid() const override;
        void Clear() override;

    private:
        engine::Ref<engine::GameObject> target;
        engine::Ref<ParticlesHolder> particles;
    };

    UIModule();

    // --- Element visibility -------------------------------------------------
    void Show(UIElementType target, float duration = UI_ELEMENTS_DEFAULT_TOGGLE_DURATION, float delay = 0.0f,
              float autoHideInSeconds = 0.0f);
    void Hide(UIElementType target, float duration = UI_ELEMENTS_DEFAULT_TOGGLE_DURATION, float delay = 0.0f);
    // False for a type without an element.
    bool IsVisible(UIElementType target) const;
    void HideAllHUDElements(float duration = UI_ELEMENTS_DEFAULT_TOGGLE_DURATION);
    void HideAllTutorials(float duration = UI_ELEMENTS_DEFAULT_TOGGLE_DURATION);
    void HideAllLoadingBars(float duration = UI_ELEMENTS_DEFAULT_TOGGLE_DURATION);
    void HideAllMenus(float duration = UI_ELEMENTS_DEFAULT_TOGGLE_DURATION);
    // HUD, tutorials, loading bars, menus, in that order.
    void HideAllUIElements(float duration = UI_ELEMENTS_DEFAULT_TOGGLE_DURATION);

    // --- Fades and scene changes --------------------------------------------
    // The screen goes dark / comes back, through the overlay alone (no
    // per-type extras, no OnUIElementShown).
    void FadeOut(float duration = DEFAULT_FADE_DURATION);
    void FadeIn(float duration = DEFAULT_FADE_DURATION);
    // Fade, then wait the fade (plus 0.02 s after a fade-out) in real time.
    engine::Routine FadeOutRoutine(float duration = DEFAULT_FADE_DURATION);
    engine::Routine FadeInRoutine(float duration = DEFAULT_FADE_DURATION);
    // Fades out, closes the level (completing every pending interface job),
    // loads the scene and fades back in; runs on the module, which outlives
    // the load.
    void FadeToScene(int sceneBuildIndex, float duration = DEFAULT_FADE_DURATION);
    void FadeToScene(std::string sceneName, float duration = DEFAULT_FADE_DURATION);
    engine::Routine FadeToSceneRoutine(int sceneBuildIndex, float duration = DEFAULT_FADE_DURATION);
    engine::Routine FadeToSceneRoutine(std::string sceneName, float duration = DEFAULT_FADE_DURATION);

    // --- Dialog -------------------------------------------------------------
    void ShowDialog(std::string_view label, DialogAction yesButtonAction, DialogAction noButtonAction = {},
                    float duration = UI_ELEMENTS_DEFAULT_TOGGLE_DURATION);
    // The picked action runs after the dialog has started to hide. The
    // dialog's buttons call this only while the dialog is visible.
    void OnDialogButtonClicked(bool yesButtonClicked);

    // --- Displays -----------------------------------------------------------
    void SetTotalCoins(int64_t totalCoins, bool animate);
    void SetFeverProgress(float progress);
    // currentCheckpoint counts reached slots (0 to the slot count). A 0
    // without `immediately` means a stage has just been finished: the bar
    // stays full for a moment before the next stage's numbers show.
    void SetProgress(int currentStage, int currentCheckpoint, bool immediately = false);
    std::string_view TapToDoStuffTutorialLabel() const;
    void SetTapToDoStuffTutorialLabel(std::string_view text);
    std::string_view TopCurrentLevelLabel() const;
    void SetTopCurrentLevelLabel(std::string_view text);
    std::string_view CalloutLabel() const;
    void SetCalloutLabel(std::string_view text);
    int64_t DisplayedTotalCoins() const { return displayedTotalCoins; }
    float DisplayedFeverProgress() const { return displayedFeverProgress; }

    // --- Rewards -------------------------------------------------------------
    // Flies `spawnedCoins` coins from screenPos (screen pixels) to the coin
    // counter, the first from the point itself, the others from within
    // `spread` of it; each adds its share of `gainedCoins` to the shown total
    // when it lands (never below 0). With no coins the total changes at once.
    void SpawnCollectedCoins(engine::Vector2 screenPos, int spawnedCoins, int gainedCoins,
                             float scaleMultiplier = 1.0f, float spread = 30.0f);
    // Plays the celebration particles; their root switches itself off once
    // every particle has died.
    void PlayCelebrationParticles();
    // Stops and clears the celebration particles and switches their root off.
    void ClearCelebrationParticles();
    // Advances the shop's free next unlock by one step and shows it filling
    // in the next-unlock panel (or hides the panel when nothing is left to
    // earn). Ignored while the panel is already filling. With a total of 0
    // the shop's saved progress is used.
    void PlayNextUnlockAnimation(int unlockProgressCurrent = 0, int unlockProgressTotal = 0);
    engine::Routine PlayNextUnlockAnimationRoutine(int unlockProgressCurrent = 0, int unlockProgressTotal = 0);
    // Fills the panel's bar from current to current + 1 of total; at the
    // total the item is earned: unlocked clip, celebration, equip button.
    engine::Routine ShowNextUnlockRoutine(int unlockProgressCurrent, int unlockProgressTotal);
    // For tests and tools: coins in flight and idle in the pool.
    int ActiveSpawnedCoinCount() const { return static_cast<int>(activeSpawnedCoins.size()); }
    int IdleSpawnedCoinCount() const { return spawnedCoinsPool ? spawnedCoinsPool->Count() : 0; }
    bool IsNextUnlockFilling() const;
    // Whether the main menu's settings panel is open.
    bool SettingsPanelVisible() const { return settingsPanelVisible; }

    // --- Level end menus ----------------------------------------------------
    // The level-failed, level-completed and bonus-reward menus come in
    // variants, so one authored interface serves several game designs. They
    // never change the level themselves: they ask the host through
    // RestartLevelButtonClicked and NextLevelButtonClicked and react to its
    // answer. Writing a variant switches the authored sub-panels to match.
    enum class LevelCompleteMenu : int32_t { ShowButtons = 0, ShowTextThenFadeOut = 1, DirectFadeOut = 2 };
    enum class LevelFailedMenu : int32_t { RestartOnly = 0, AllowSkip = 1 };
    enum class BonusLevelRewardMenu : int32_t { RotatingStick = 0, PredefinedMultiplier = 1 };

    LevelCompleteMenu LevelCompleteMenuType() const { return m_levelCompleteMenuType; }
    void SetLevelCompleteMenuType(LevelCompleteMenu value);
    LevelFailedMenu LevelFailedMenuType() const { return m_levelFailedMenuType; }
    void SetLevelFailedMenuType(LevelFailedMenu value);
    BonusLevelRewardMenu BonusLevelRewardMenuType() const { return m_bonusLevelRewardMenuType; }
    void SetBonusLevelRewardMenuType(BonusLevelRewardMenu value);
    // Base coin amount of the bonus reward; both amount labels show it.
    int BonusLevelRewardAmount() const { return m_bonusLevelRewardAmount; }
    void SetBonusLevelRewardAmount(int value);
    // The fixed variant pays amount x this; its claim caption reads "x3 CLAIM".
    int BonusLevelRewardV2Multiplier() const { return m_bonusLevelRewardV2Multiplier; }
    void SetBonusLevelRewardV2Multiplier(int value);

    // What a paid rewarded advert runs (the adverts facade calls them on a
    // frame after the reward). Public so that a tool or a test can play an
    // advert network's answer; a reward after the menu was left is ignored.
    void LevelFailedRetryRewardCallback();
    void BonusLevelRewardStickRewardCallback();
    void BonusLevelRewardFixedRewardCallback();
    // The multiplier of a stick standing at zDegrees about the screen axis,
    // given ascending limits from the centre outwards: count + 2 inside the
    // first limit, one less per limit passed, 2 beyond every limit.
    static int BonusLevelRewardStickMultiplier(float zDegrees, std::span<const float> angles);
    // For tests and tools.
    bool IsLevelFailedCountdownRunning() const;
    bool BonusLevelRewardGiven() const { return bonusLevelRewardGiven; }

    // --- Scene and camera ---------------------------------------------------
    engine::Camera* Camera() const { return camera.get(); }
    engine::Transform* CameraTransform() const { return cameraTransform.get(); }
    int ShopPrecedingSceneIndex() const { return shopPrecedingSceneIndex; }
    void SetShopPrecedingSceneIndex(int index) { shopPrecedingSceneIndex = index; }
    // The outermost canvas at or above the component's object, or null.
    static engine::Canvas* FindRootCanvasOf(const engine::Component* component);
    void OnActiveSceneChanged(const engine::Scene& previous, const engine::Scene& next);
    // Makes the top restart and skip buttons interactable again after 2 s.
    engine::Routine ReEnableTopButtonsRoutine();

    // --- Host events --------------------------------------------------------
    ButtonClickDelegate StartLevelButtonClicked;
    ButtonClickDelegate RestartLevelButtonClicked;
    ButtonClickDelegate NextLevelButtonClicked;
    ButtonClickDelegate SkipLevelButtonClicked;
    UIElementDelegate OnUIElementShown;

    // For tests and tools: the registered element of a type, or null.
    const UIElement* FindElement(UIElementType target) const;
    const UIElement& FadeOverlay() const { return fadeOverlay; }

    static void DeclareFields(engine::Fields<UIModule>& f);

protected:
    void Awake() override;

private:
    using Registry = std::unordered_map<UIElementType, UIElement*, UIElement::Comparer, UIElement::Comparer>;

    void BuildRegistry();
    void WireButtons();
    UIElement* Find(UIElementType target) const;
    void SetSlots(int activeCount);
    void WriteStageTexts(int currentStage);
    engine::Routine UpdateHUDStageTextsRoutine(int currentStage);

    // Per-type extras, run after the generic steps of Show and Hide on every
    // call that reaches them (also when the element was already in that
    // state). Defined in ui_module_extras.cpp.
    void RunShowExtras(UIElementType target);
    void RunHideExtras(UIElementType target);

    // Main menu, settings panel, top bar, shop and gallery hooks, bonus
    // banner (main_menu.cpp, settings_panel.cpp, top_bar.cpp,
    // bonus_level_banner.cpp).
    void WireMainMenuButtons();
    void WireSettingsPanel();
    void WireTopBarButtons();
    void OnMainMenuShown();
    void CloseSettingsPanelAtOnce();
    void OnTopRestartButtonShown();
    void OnTopSkipLevelButtonShown();
    void PlayBonusLevelTextParticles();
    void StopBonusLevelTextParticles();

    // Flying coins, celebration and next-unlock panel (collected_coins.cpp,
    // celebration.cpp, next_unlock_panel.cpp).
    void CreateSpawnedCoinsPool();
    void WireNextUnlockEquipButton();
    void SetNextUnlockDisplay(float progress, int total);
    // The level-completed menu's next-level button waits while the panel fills.
    void LockLevelCompletedNextLevelButton(bool locked);

    // Authored.
    std::vector<UIElement> uiElements;
    UIElement fadeOverlay;
    engine::Ref<engine::Text> currentStageText;
    engine::Ref<engine::Text> nextStageText;
    std::vector<engine::Ref<engine::Image>> progressbarSlots;
    std::string progressbarInactive;
    std::string progressbarInactiveBonus;
    std::string progressbarActive;
    engine::Ref<engine::Text> totalCoinsText;
    engine::Ref<engine::Animation> totalCoinsTextAnim;
    engine::Ref<engine::Text> topCurrentLevelText;
    engine::Ref<engine::Text> mainMenuCoinsText;
    engine::Ref<engine::Text> tapToDoStuffTutorialText;
    engine::Ref<engine::Image> feverSlider;
    engine::Ref<engine::Text> dialogLabel;
    engine::Ref<engine::Button> dialogNoButton;
    engine::Ref<engine::Button> dialogYesButton;
    engine::Ref<engine::Text> calloutText;
    engine::Ref<engine::Button> topRestartLevelButton;
    engine::Ref<engine::Button> topSkipLevelButton;
    engine::Ref<ParticlesHolder> celebrationParticles;
    engine::Ref<engine::GameObject> celebrationParticlesRoot;
    // Main menu and settings panel.
    engine::Ref<engine::Animation> settingsPanel;
    engine::Ref<engine::Button> startLevelButton;
    engine::Ref<engine::Button> galleryButton;
    engine::Ref<engine::Button> shopButton;
    engine::Ref<engine::Button> settingsButton;
    engine::Ref<engine::Button> settingsVibrationButton;
    engine::Ref<engine::Button> settingsSoundButton;
    engine::Ref<engine::ParticleSystem> bonusLevelTextParticles;
    // Flying coins: a template name under templates/.
    engine::AnimationCurve collectedCoinsScaleCurve;
    std::string spawnedCoinTemplate;
    engine::Ref<engine::RectTransform> spawnedCoinParent;
    // Next-unlock panel.
    engine::Ref<engine::Image> nextUnlockIcon;
    engine::Ref<engine::Image> nextUnlockProgress;
    engine::Ref<engine::Text> nextUnlockProgressText;
    engine::Ref<engine::Animation> nextUnlockUnlockedAnim;
    engine::Ref<engine::GameObject> nextUnlockLockIcon;
    engine::Ref<engine::Button> nextUnlockEquipButton;
    // The level-completed menu's next-level button (locked while the
    // next-unlock panel fills).
    engine::Ref<engine::Button> levelCompletedNextLevelButton;

    // Run time.
    Registry uiElementsDictionary;
    std::vector<UIElementCanvas> uiElementCanvases;
    DialogAction dialogNoButtonAction;
    DialogAction dialogYesButtonAction;
    int shopPrecedingSceneIndex = 0;
    engine::Ref<engine::Camera> camera;
    engine::Ref<engine::Transform> cameraTransform;
    int64_t displayedTotalCoins = -1;
    float displayedFeverProgress = 0.0f;
    bool settingsPanelVisible = false;
    engine::Ref<engine::Image> settingsVibrationImage;
    engine::Ref<engine::Image> settingsSoundImage;
    std::vector<engine::Ref<SpawnedCoin>> activeSpawnedCoins;
    std::optional<SimplePool<engine::Ref<SpawnedCoin>>> spawnedCoinsPool;
    CustomizationItem* nextUnlock = nullptr;
    engine::RoutineHandle nextUnlockRoutine{};

    // Level-failed, level-completed and bonus-reward menus
    // (level_end_menus.cpp, level_failed_menu.cpp, level_completed_menu.cpp,
    // bonus_level_reward_menu.cpp).
    static void DeclareLevelEndMenuFields(engine::Fields<UIModule>& f);
    void WireLevelEndMenuButtons();
    void OnLevelFailedMenuShown();
    void OnLevelFailedMenuHidden();
    void StopLevelFailedCountdown();
    engine::Routine LevelFailedAdvancedAnimationRoutine();
    void OnLevelFailedRestartClicked();
    void OnLevelFailedContinueClicked();
    void OnLevelFailedRestartRewardedClicked();
    void OnLevelCompletedMenuShown();
    engine::Routine ContinueToNextLevelRoutine();
    void OnLevelCompletedRestartClicked();
    void OnLevelCompletedNextLevelClicked();
    void OnBonusLevelRewardMenuShown();
    engine::Routine EnableBonusLevelRewardContinueButtonsRoutine();
    void OnBonusLevelRewardV1ContinueClicked();
    void OnBonusLevelRewardV2ContinueClicked();
    void DeclineBonusLevelReward();
    void OnBonusLevelRewardV1AdPointerDown();
    void OnBonusLevelRewardV2AdClicked();
    void GiveBonusLevelReward(int64_t reward, engine::Button* continueButton, engine::Text* amountLabel);

    // Level end menus, authored.
    engine::Ref<engine::Animation> levelFailedRestartOnlyModeAnim;
    engine::Ref<engine::Animator> levelFailedAllowSkipModeAnim;
    engine::Ref<engine::Button> levelFailedRestartButton;
    engine::Ref<engine::Button> levelFailedRestartButtonRewarded;
    engine::Ref<engine::Button> levelFailedContinueButton;
    engine::Ref<engine::Image> levelFailedCountdown;
    engine::Ref<engine::Image> levelFailedCountdownOutline;
    engine::Ref<engine::Button> levelCompletedRestartButton;
    engine::Ref<engine::Text> levelCompletedText;
    engine::Ref<engine::GameObject> bonusLevelRewardV1;
    engine::Ref<engine::GameObject> bonusLevelRewardV2;
    engine::Ref<engine::Text> bonusLevelRewardV1Amount;
    engine::Ref<engine::Text> bonusLevelRewardV2Amount;
    engine::Ref<engine::Text> bonusLevelRewardV2ClaimText;
    engine::Ref<PointerEventListener> bonusLevelRewardV1AdButton;
    engine::Ref<engine::Button> bonusLevelRewardV2AdButton;
    engine::Ref<engine::Button> bonusLevelRewardV1ContinueButton;
    engine::Ref<engine::Button> bonusLevelRewardV2ContinueButton;
    engine::Ref<engine::Animator> bonusLevelRewardBarStick;
    std::vector<float> bonusLevelRewardBarStickAngles;
    int m_bonusLevelRewardAmount = 100;
    int m_bonusLevelRewardV2Multiplier = 3;
    LevelCompleteMenu m_levelCompleteMenuType = LevelCompleteMenu::DirectFadeOut;
    LevelFailedMenu m_levelFailedMenuType = LevelFailedMenu::RestartOnly;
    BonusLevelRewardMenu m_bonusLevelRewardMenuType = BonusLevelRewardMenu::RotatingStick;
    // Level end menus, run time.
    engine::RoutineHandle levelFailedAdvancedRoutine{};
    engine::RoutineHandle bonusLevelRewardContinueRoutine{};
    engine::Ref<engine::Button> bonusLevelRewardV1AdDummyButton;
    bool bonusLevelRewardGiven = false;
};

}  // namespace MorvaneNamespace
