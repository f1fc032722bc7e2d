/*
 * Runs the interface as a whole: it registers the authored elements by type, shows and hides them
 * on request, and drives the dialog, the displays and the fades between scenes. Awake builds the
 * registry first, and visibility calls then look their element up in it. A call with a delay
 * becomes a job that makes the same call again, without the delay, once the time has run out.
 * Longer sequences, such as a scene change or the finish of a stage, are coroutines that wait in
 * real time. Most labels and buttons are optional and are tested before use.
 */
#include "shell/ui/ui_module.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "engine/anim/animation.h"
#include "engine/camera/camera.h"
#include "engine/core/component_registry.h"
#include "engine/core/field_codecs.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/transform.h"
#include "engine/fx/particle_system.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "shell/core/animation_system.h"
#include "shell/core/better_wait_for_seconds.h"
#include "shell/core/integer_text.h"
#include "shell/core/guarded_call.h"
#include "shell/core/morvane.h"
#include "shell/core/particles_holder.h"
#include "shell/core/singleton_behaviour.h"
#include "shell/services/audio_module.h"

namespace MorvaneNamespace {

ENGINE_REGISTER_COMPONENT(UIModule);

namespace {

// Frame times summed in float drift by a few ulps; a deferred action due on
// this frame must happen on it, not one frame late.
constexpr float kDueSlack = 1e-5f;

// A fade-out is held a little longer than itself so that its last frame is
// on screen before the scene changes.
constexpr float kFadeOutHold = 0.02f;
// Seconds for which the progress bar stays full after a finished stage, before the new stage's
// numbers appear.
constexpr float kStageTextsDelay = 1.3f;
constexpr float kTopButtonsLockTime = 2.0f;

void WarnIfUnassigned(bool assigned, const char* what, const engine::Object* context) {
    if (!assigned) engine::Log::Warning(std::string("Unassigned ") + what + " in UIModule!", context);
}

}  // namespace

// Pairs each field name with its member, so a new authored member needs an entry here too. The
// level-end menus declare theirs through DeclareLevelEndMenuFields.
void UIModule::DeclareFields(engine::Fields<UIModule>& f) {
    f("uiElements", &UIModule::uiElements)("fadeOverlay", &UIModule::fadeOverlay)(
        "currentStageText", &UIModule::currentStageText)("nextStageText", &UIModule::nextStageText)(
        "progressbarSlots", &UIModule::progressbarSlots)("progressbarInactive", &UIModule::progressbarInactive)(
        "progressbarInactiveBonus", &UIModule::progressbarInactiveBonus)(
        "progressbarActive", &UIModule::progressbarActive)("totalCoinsText", &UIModule::totalCoinsText)(
        "totalCoinsTextAnim", &UIModule::totalCoinsTextAnim)("topCurrentLevelText", &UIModule::topCurrentLevelText)(
        "mainMenuCoinsText", &UIModule::mainMenuCoinsText)(
        "tapToDoStuffTutorialText", &UIModule::tapToDoStuffTutorialText)("feverSlider", &UIModule::feverSlider)(
        "dialogLabel", &UIModule::dialogLabel)("dialogNoButton", &UIModule::dialogNoButton)(
        "dialogYesButton", &UIModule::dialogYesButton)("calloutText", &UIModule::calloutText)(
        "topRestartLevelButton", &UIModule::topRestartLevelButton)(
        "topSkipLevelButton", &UIModule::topSkipLevelButton)("celebrationParticles", &UIModule::celebrationParticles)(
        "celebrationParticlesRoot", &UIModule::celebrationParticlesRoot);
    f("settingsPanel", &UIModule::settingsPanel)("startLevelButton", &UIModule::startLevelButton)(
        "galleryButton", &UIModule::galleryButton)("shopButton", &UIModule::shopButton)(
        "settingsButton", &UIModule::settingsButton)("settingsVibrationButton", &UIModule::settingsVibrationButton)(
        "settingsSoundButton", &UIModule::settingsSoundButton)(
        "bonusLevelTextParticles", &UIModule::bonusLevelTextParticles);
    f("collectedCoinsScaleCurve", &UIModule::collectedCoinsScaleCurve)(
        "spawnedCoinTemplate", &UIModule::spawnedCoinTemplate)("spawnedCoinParent", &UIModule::spawnedCoinParent)(
        "nextUnlockIcon", &UIModule::nextUnlockIcon)("nextUnlockProgress", &UIModule::nextUnlockProgress)(
        "nextUnlockProgressText", &UIModule::nextUnlockProgressText)(
        "nextUnlockUnlockedAnim", &UIModule::nextUnlockUnlockedAnim)(
        "nextUnlockLockIcon", &UIModule::nextUnlockLockIcon)("nextUnlockEquipButton", &UIModule::nextUnlockEquipButton);
    DeclareLevelEndMenuFields(f);
    f("levelCompletedNextLevelButton", &UIModule::levelCompletedNextLevelButton);
}

UIModule::UIModule() {
    uiElementsDictionary.reserve(16);
    activeSpawnedCoins.reserve(16);
}

// --- Creation ---------------------------------------------------------------

void UIModule::Awake() {
    BuildRegistry();
    // Flying coins, menus and the level-end menus add their creation work
    // here, in that order, before the buttons are wired.
    CreateSpawnedCoinsPool();
    WireButtons();
    if (feverSlider) feverSlider->SetFillAmount(0.0f);
    // No real total is expected to be -1, so the first SetTotalCoins call gets past its
    // "unchanged" test and writes the labels even for 0 coins.
    displayedTotalCoins = -1;
    // The callback holds a Ref instead of a bare pointer and does nothing once the module behind
    // it is gone.
    engine::SceneManager::activeSceneChanged().Subscribe(
        [ref = engine::Ref<UIModule>(this)](const engine::Scene& previous, const engine::Scene& next) {
            if (UIModule* module = ref.get()) module->OnActiveSceneChanged(previous, next);
        });

    // The fade overlay is a field of its own and not part of uiElements, so BuildRegistry does not
    // check its handler. These tests only warn; the module goes on without the missing parts.
    WarnIfUnassigned(fadeOverlay.NavigationHandler() != nullptr, "fade overlay", this);
    WarnIfUnassigned(dialogLabel != nullptr, "dialog label", this);
    WarnIfUnassigned(currentStageText != nullptr && nextStageText != nullptr, "stage labels", this);
    WarnIfUnassigned(!progressbarSlots.empty(), "progress bar slots", this);
    WarnIfUnassigned(tapToDoStuffTutorialText != nullptr, "tap tutorial label", this);
    WarnIfUnassigned(topCurrentLevelText != nullptr, "top current level label", this);
    WarnIfUnassigned(calloutText != nullptr, "callout label", this);
}

void UIModule::BuildRegistry() {
    // Elements without a handler are dropped: the last one fills the gap and
    // the same slot is looked at again.
    size_t count = uiElements.size();
    // With A, B, C, D and no handler on B, D moves into slot 1 and the count falls to 3. Slot 1 is
    // then tested again, because D has not been looked at yet. The result is A, D, C: the authored
    // order is not kept.
    for (size_t i = 0; i < count;) {
        if (uiElements[i].NavigationHandler() == nullptr) {
            engine::Log::Warning("An interface element of type " + std::string(ToString(uiElements[i].Type())) +
                                     " has no navigation handler and is dropped",
                                 this);
            uiElements[i] = std::move(uiElements[count - 1]);
            --count;
            continue;
        }
        ++i;
    }
    uiElements.resize(count);

    // Registry and the elements of each root canvas, in registry order.
    // The element list is not resized again, so pointers into it stay valid.
    std::vector<std::pair<engine::Canvas*, std::vector<UIElement*>>> byCanvas;
    for (UIElement& element : uiElements) {
        // An element without a canvas above it skips the grouping and so is never initialized
        // below, but it still enters the registry and can be shown by type.
        if (engine::Canvas* canvas = FindRootCanvasOf(element.NavigationHandler())) {
            auto it = std::find_if(byCanvas.begin(), byCanvas.end(),
                                   [canvas](const auto& entry) { return entry.first == canvas; });
            if (it == byCanvas.end()) {
                byCanvas.emplace_back(canvas, std::vector<UIElement*>());
                byCanvas.back().second.reserve(2);
                it = byCanvas.end() - 1;
            }
            it->second.push_back(&element);
        }
        // If two elements share a type, the later one takes the registry entry. The earlier one
        // stays in its canvas's list and starts hidden, but can no longer be found by type.
        uiElementsDictionary[element.Type()] = &element;
    }

    // Every element with a canvas starts hidden with its object and its
    // canvas switched off; an element without one keeps its authored state.
    uiElementCanvases.clear();
    // Elements keep a pointer to their canvas record, so the vector must not reallocate while the
    // records are added. Reserving the full count up front ensures that.
    uiElementCanvases.reserve(byCanvas.size());
    for (auto& [canvas, elements] : byCanvas) {
        uiElementCanvases.emplace_back(canvas, std::move(elements));
        UIElementCanvas& holder = uiElementCanvases.back();
        for (UIElement* element : holder.UIElements()) element->Initialize(&holder);
    }
}

void UIModule::WireButtons() {
    if (engine::Button* no = dialogNoButton.get()) {
        // The dialog counts as hidden from the moment its hide starts, while its object may stay
        // on until the transition ends. The test makes a second tap during that time do nothing,
        // so one dialog gives one answer.
        no->onClick().Subscribe([this] {
            if (IsVisible(UIElementType::Dialog)) OnDialogButtonClicked(false);
        });
    }
    if (engine::Button* yes = dialogYesButton.get()) {
        yes->onClick().Subscribe([this] {
            if (IsVisible(UIElementType::Dialog)) OnDialogButtonClicked(true);
        });
    }
    WireMainMenuButtons();
    WireSettingsPanel();
    WireTopBarButtons();
    WireNextUnlockEquipButton();
    WireLevelEndMenuButtons();
}

// --- Element visibility -----------------------------------------------------

UIElement* UIModule::Find(UIElementType target) const {
    // Null for a type that no element was registered for; Show and Hide then quietly do nothing.
    const auto it = uiElementsDictionary.find(target);
    return it == uiElementsDictionary.end() ? nullptr : it->second;
}

const UIElement* UIModule::FindElement(UIElementType target) const { return Find(target); }

void UIModule::Show(UIElementType target, float duration, float delay, float autoHideInSeconds) {
    // A delayed show changes nothing yet, not even IsVisible. The job later calls Show with a
    // delay of 0, which takes the immediate path below.
    if (delay > 0.0f) {
        AnimationSystem<UIElementSetVisibilityJob>::NewAnimation()->Initialize(target, true, delay, duration,
                                                                              autoHideInSeconds);
        return;
    }
    UIElement* element = Find(target);
    if (!element) return;
    // This does nothing for an element that is already visible, but the extras, the auto-hide and
    // the event below still run.
    element->Show(duration);
    RunShowExtras(target);
    // The auto-hide time counts from the start of the show, not from its end. With a duration of
    // 0.3 and an auto-hide of 2, the hide starts at 2 s and is over at 2.3 s.
    if (autoHideInSeconds > 0.0f) Hide(target, duration, autoHideInSeconds);
    // A throwing host handler is logged and goes no further: it must not
    // break the deferred show (and every job after it) that called this.
    CallGuarded("An element-shown handler", this, [&] { OnUIElementShown.Invoke(target); });
}

void UIModule::Hide(UIElementType target, float duration, float delay) {
    if (delay > 0.0f) {
        AnimationSystem<UIElementSetVisibilityJob>::NewAnimation()->Initialize(target, false, delay, duration, 0.0f);
        return;
    }
    UIElement* element = Find(target);
    if (!element) return;
    element->Hide(duration);
    RunHideExtras(target);
}

// False as soon as a hide begins, even while its transition is still on screen, and for a type
// that is not registered.
bool UIModule::IsVisible(UIElementType target) const {
    const UIElement* element = Find(target);
    return element && element->IsVisible();
}

void UIModule::HideAllHUDElements(float duration) {
    for (UIElementType type : UIElement::UI_HUD_ELEMENTS) Hide(type, duration, 0.0f);
}
void UIModule::HideAllTutorials(float duration) {
    for (UIElementType type : UIElement::UI_TUTORIALS) Hide(type, duration, 0.0f);
}
void UIModule::HideAllLoadingBars(float duration) {
    for (UIElementType type : UIElement::UI_LOADING_BARS) Hide(type, duration, 0.0f);
}
void UIModule::HideAllMenus(float duration) {
    for (UIElementType type : UIElement::UI_MENUS) Hide(type, duration, 0.0f);
}
// Covers the element types of the four groups. The fade overlay has no type in the registry and is
// left as it is, so this can be called during a fade.
void UIModule::HideAllUIElements(float duration) {
    HideAllHUDElements(duration);
    HideAllTutorials(duration);
    HideAllLoadingBars(duration);
    HideAllMenus(duration);
}

// --- Fades and scene changes ------------------------------------------------

void UIModule::FadeOut(float duration) { fadeOverlay.Show(duration); }
// The names describe the picture and not the overlay: a fade-out shows the overlay, and a fade-in
// hides it.
void UIModule::FadeIn(float duration) { fadeOverlay.Hide(duration); }

engine::Routine UIModule::FadeOutRoutine(float duration) {
    FadeOut(duration);
    co_await BetterWaitForSeconds::WaitRealtime(duration + kFadeOutHold);
}

engine::Routine UIModule::FadeInRoutine(float duration) {
    FadeIn(duration);
    co_await BetterWaitForSeconds::WaitRealtime(duration);
}

void UIModule::FadeToScene(int sceneBuildIndex, float duration) {
    StartCoroutine(FadeToSceneRoutine(sceneBuildIndex, duration));
}

// The name is taken by value and moved into the coroutine, whose frame then owns it. A reference
// to the caller's string could be dead by the time the scene is loaded.
void UIModule::FadeToScene(std::string sceneName, float duration) {
    StartCoroutine(FadeToSceneRoutine(std::move(sceneName), duration));
}

engine::Routine UIModule::FadeToSceneRoutine(int sceneBuildIndex, float duration) {
    // A negative duration is a valid request to an element but not a usable waiting time. With
    // -0.5 the fade takes 0.5 s and the wait below 0.52 s.
    if (duration < 0.0f) duration = -duration;
    FadeOut(duration);
    co_await BetterWaitForSeconds::WaitRealtime(duration + kFadeOutHold);
    // The level is reported closed before the load is requested, and only after the wait, when the
    // overlay has had time to cover the picture.
    SingletonBehaviour<>::TriggerLevelClosed();
    engine::SceneManager::LoadScene(sceneBuildIndex);
    FadeIn(duration);
    co_await BetterWaitForSeconds::WaitRealtime(duration);
}

// The same sequence as for a build index; a change to the order of steps belongs in both.
engine::Routine UIModule::FadeToSceneRoutine(std::string sceneName, float duration) {
    if (duration < 0.0f) duration = -duration;
    FadeOut(duration);
    co_await BetterWaitForSeconds::WaitRealtime(duration + kFadeOutHold);
    SingletonBehaviour<>::TriggerLevelClosed();
    engine::SceneManager::LoadScene(sceneName);
    FadeIn(duration);
    co_await BetterWaitForSeconds::WaitRealtime(duration);
}

// --- Dialog -----------------------------------------------------------------

void UIModule::ShowDialog(std::string_view label, DialogAction yesButtonAction, DialogAction noButtonAction,
                          float duration) {
    // Label and actions are set before the dialog is shown. A call while it is already open
    // replaces both, and the earlier actions are never run.
    if (dialogLabel) dialogLabel->SetText(label);
    dialogNoButtonAction = std::move(noButtonAction);
    dialogYesButtonAction = std::move(yesButtonAction);
    Show(UIElementType::Dialog, duration);
}

void UIModule::OnDialogButtonClicked(bool yesButtonClicked) {
    // Taken before the hide, which forgets both actions.
    DialogAction action = std::move(yesButtonClicked ? dialogYesButtonAction : dialogNoButtonAction);
    // The hide comes before the action so that the action may open another dialog. In the other
    // order, the hide would close that new dialog and drop its actions.
    Hide(UIElementType::Dialog);
    if (action) CallGuarded("A dialog action", this, action);
    if (AudioModule* audio = Morvane::Audio()) audio->PlayButtonClickAudio(AudioModule::ButtonState::Neutral);
}

// --- Displays ---------------------------------------------------------------

void UIModule::SetTotalCoins(int64_t totalCoins, bool animate) {
    if (totalCoins == displayedTotalCoins) return;
    displayedTotalCoins = totalCoins;
    if (engine::Text* label = mainMenuCoinsText.get()) IntegerText::SetText(*label, static_cast<long long>(totalCoins));
    if (engine::Text* label = totalCoinsText.get()) {
        IntegerText::SetText(*label, static_cast<long long>(totalCoins));
        engine::Animation* bump = totalCoinsTextAnim.get();
        if (animate && bump && bump->gameObject()->activeSelf()) bump->Play();
    }
}

void UIModule::SetFeverProgress(float progress) {
    // The comparison is exact on purpose of skipping only a repeated value; even a tiny change is
    // still drawn.
    if (progress == displayedFeverProgress) return;
    displayedFeverProgress = progress;
    if (engine::Image* fill = feverSlider.get()) fill->SetFillAmount(progress);
}

// With five slots and a count of 2, slots 0 and 1 are active, 2 and 3 inactive, and 4 shows the
// inactive bonus sprite. A count of five or more lights them all. An unassigned slot is skipped
// but keeps its place in the count.
void UIModule::SetSlots(int activeCount) {
    const int n = static_cast<int>(progressbarSlots.size());
    for (int i = 0; i < n; ++i) {
        engine::Image* slot = progressbarSlots[static_cast<size_t>(i)].get();
        if (!slot) continue;
        if (i < activeCount) {
            slot->SetSprite(progressbarActive);
        } else {
            slot->SetSprite(i == n - 1 ? progressbarInactiveBonus : progressbarInactive);
        }
    }
}

void UIModule::WriteStageTexts(int currentStage) {
    if (engine::Text* label = currentStageText.get()) IntegerText::SetText(*label, currentStage);
    if (engine::Text* label = nextStageText.get()) IntegerText::SetText(*label, currentStage + 1);
}

void UIModule::SetProgress(int currentStage, int currentCheckpoint, bool immediately) {
    // Checkpoint 0 without immediately means that a stage has just ended. SetProgress(4, 0, false)
    // fills the bar and leaves the labels alone; 1.3 s later they read 4 and 5 and the slots are
    // emptied.
    if (currentCheckpoint != 0 || immediately) {
        SetSlots(currentCheckpoint);
        WriteStageTexts(currentStage);
        return;
    }
    // A stage has just been finished: the bar stays full for a moment.
    SetSlots(static_cast<int>(progressbarSlots.size()));
    StartCoroutine(UpdateHUDStageTextsRoutine(currentStage));
}

engine::Routine UIModule::UpdateHUDStageTextsRoutine(int currentStage) {
    co_await BetterWaitForSeconds::WaitRealtime(kStageTextsDelay);
    WriteStageTexts(currentStage);
    SetSlots(0);
}

namespace {
// A missing label reads as empty text. The result is a view and not a copy, so copy it before
// changing the label.
std::string_view TextOf(const engine::Ref<engine::Text>& label) {
    const engine::Text* text = label.get();
    return text ? text->text() : std::string_view();
}
void SetTextOf(const engine::Ref<engine::Text>& label, std::string_view value) {
    if (engine::Text* text = label.get()) text->SetText(value);
}
}  // namespace

std::string_view UIModule::TapToDoStuffTutorialLabel() const { return TextOf(tapToDoStuffTutorialText); }
void UIModule::SetTapToDoStuffTutorialLabel(std::string_view text) { SetTextOf(tapToDoStuffTutorialText, text); }
std::string_view UIModule::TopCurrentLevelLabel() const { return TextOf(topCurrentLevelText); }
void UIModule::SetTopCurrentLevelLabel(std::string_view text) { SetTextOf(topCurrentLevelText, text); }
std::string_view UIModule::CalloutLabel() const { return TextOf(calloutText); }
void UIModule::SetCalloutLabel(std::string_view text) { SetTextOf(calloutText, text); }

// --- Scene and camera -------------------------------------------------------

engine::Canvas* UIModule::FindRootCanvasOf(const engine::Component* component) {
    if (!component) return nullptr;
    engine::Canvas* result = component->gameObject()->GetComponent<engine::Canvas>();
    // The walk does not stop at the first canvas: each one found higher up replaces the last. An
    // element under a canvas nested in another is therefore grouped with the outer one. The result
    // is null when there is none at all.
    for (const engine::Transform* t = component->transform()->parent(); t; t = t->parent())
        if (engine::Canvas* canvas = t->gameObject()->GetComponent<engine::Canvas>()) result = canvas;
    return result;
}

void UIModule::OnActiveSceneChanged(const engine::Scene& /*previous*/, const engine::Scene& /*next*/) {
    camera = engine::Camera::main();
    if (engine::Camera* main = camera.get()) cameraTransform = main->transform();
}

engine::Routine UIModule::ReEnableTopButtonsRoutine() {
    co_await BetterWaitForSeconds::WaitRealtime(kTopButtonsLockTime);
    // The buttons are looked up after the wait, since either may have gone in the meantime.
    if (engine::Button* button = topRestartLevelButton.get()) button->SetInteractable(true);
    if (engine::Button* button = topSkipLevelButton.get()) button->SetInteractable(true);
}

// --- UIElementSetVisibilityJob ----------------------------------------------

void UIModule::UIElementSetVisibilityJob::Initialize(UIElementType elementType, bool show, float delay,
                                                     float toggleDuration, float autoHide) {
    // The delay comes before the transition's duration here, the reverse of the order in Show and
    // Hide.
    type = elementType;
    shouldShow = show;
    duration = toggleDuration;
    autoHideInSeconds = autoHide;
    t = delay;
}

bool UIModule::UIElementSetVisibilityJob::Execute(float deltaTime) {
    t -= deltaTime;
    if (t > kDueSlack) return true;
    // The module is looked up when the job falls due, and without one the request is dropped. For
    // a show with a delay of 1 and an auto-hide of 2, this call comes at 1 s and queues the hide
    // for 3 s.
    if (UIModule* ui = Morvane::UI()) {
        if (shouldShow) {
            ui->Show(type, duration, 0.0f, autoHideInSeconds);
        } else {
            ui->Hide(type, duration, 0.0f);
        }
    }
    return false;
}

// The job names an element type and not an object, so no object ever matches it. For the same
// reason it has no target that could vanish, and it is valid at all times.
bool UIModule::UIElementSetVisibilityJob::CheckAnimatedObject(const engine::Object* /*animatedObject*/) const {
    return false;
}
bool UIModule::UIElementSetVisibilityJob::IsValid() const { return true; }
void UIModule::UIElementSetVisibilityJob::Clear() {}

// --- FollowTransformJob -----------------------------------------------------

void UIModule::FollowTransformJob::Initialize(engine::Transform* follower, engine::Transform* followed,
                                              engine::Vector3 offset, float duration) {
    transform = follower;
    target = followed;
    positionOffset = offset;
    t = duration;
}

// The follower moves only while time is left: the call that brings t to zero or below ends the job
// without a last move, and a duration of 0 never moves it.
bool UIModule::FollowTransformJob::Execute(float deltaTime) {
    t -= deltaTime;
    if (t <= 0.0f) return false;
    engine::Transform* follower = transform.get();
    engine::Transform* followed = target.get();
    // The offset is given in the followed object's local space, so it turns with that object. If
    // either transform is gone, nothing is moved.
    if (follower && followed)
        follower->SetPositionAndRotation(followed->TransformPoint(positionOffset), followed->rotation());
    return true;
}

bool UIModule::FollowTransformJob::CheckAnimatedObject(const engine::Object* animatedObject) const {
    // Only the follower identifies the job; asking for the followed transform does not match.
    return animatedObject && transform.get() == animatedObject;
}
bool UIModule::FollowTransformJob::IsValid() const { return transform != nullptr && target != nullptr; }
void UIModule::FollowTransformJob::Clear() {
    transform = nullptr;
    target = nullptr;
}

}  // namespace MorvaneNamespace
