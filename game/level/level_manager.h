#pragma once
// The game scene's level progression. At creation it picks the level to
// play from the saved level number (cycling through the level list), shows
// the level number and the saved coin total, and waits for the start
// button. It holds the coin total of the current attempt and owns the two
// outcomes: a completion advances and saves the level number and the coin
// total, a failure keeps both as they were saved. Either outcome stops the
// rider, reports an app event and fades in its end screen, whose button
// reloads the game scene.
//
// Saved progress is read defensively: a stored value of the wrong type, a
// negative level number or a negative coin total is reported and replaced
// by the nearest sound value, so a tampered store cannot pick a level
// outside the list.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/field_codecs.h"
#include "engine/services/app_events_sdk.h"
#include "engine/tween/tween.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/text.h"
#include "shell/core/singleton_behaviour.h"

class GameManager;

class LevelManager : public MorvaneNamespace::SingletonBehaviour<LevelManager> {
    ENGINE_COMPONENT(LevelManager)
public:
    static constexpr std::string_view levelPrefsName = "LEVEL_NO";
    static constexpr std::string_view coinCountPrefsName = "COIN_COUNT";
    static constexpr std::string_view kLevelLabelFormat = "Level {0}";

    static constexpr float kMenuFadeSeconds = 0.75f;
    static constexpr float kEndScreenDelaySeconds = 0.25f;
    static constexpr float kEndScreenFadeSeconds = 0.75f;
    static constexpr float kLeaveFadeSeconds = 0.5f;
    static constexpr int kGameSceneBuildIndex = 1;

    LevelManager() = default;

    // True while the level is played; false from the finish or the failure on.
    bool IsContinue() const { return isContinue_; }
    void SetIsContinue(bool value) { isContinue_ = value; }
    // The coin total, including the coins picked up in this attempt.
    int64_t CurrentCoin() const { return currentCoin_; }
    void SetCurrentCoin(int64_t value) { currentCoin_ = value; }

    // The main menu's start button.
    void StartClick();
    // The rider reached the finish.
    void LevelCompleted();
    // The rider crashed or fell: the level ends and the rider stops at once.
    void LevelFailed();
    // The end screens' buttons: fade out, reload the game scene.
    void CountiuneClick();
    void RestartClick();
    engine::AppEventsSdk::Parameters GetFacebookParams() const;

    enum class Outcome : int32_t { Playing, Completed, Failed };

    // What the level flow decided, for the app and tests.
    Outcome outcome() const { return outcome_; }
    // The end screen has faded in and the progress is saved.
    bool IsEndScreenShown() const { return endScreenShown_; }
    int currentLevel() const { return _currentLevel; }
    // Index into the level list of the level being played; -1 without levels.
    int ActiveLevelIndex() const;
    int levelCount() const { return static_cast<int>(_levels.size()); }
    GameManager* activeLevel() const;
    engine::CanvasGroup* mainMenuCanvas() const { return _mainMenuCanvas.get(); }
    engine::CanvasGroup* levelCompletedCanvas() const { return _levelCompletedCanvas.get(); }
    engine::CanvasGroup* levelFailCanvas() const { return _levelFailCanvas.get(); }
    engine::Button* startButton() const { return _startButton.get(); }
    engine::Button* continueButton() const { return _continueButton.get(); }
    engine::Button* restartButton() const { return _restartButton.get(); }
    engine::Text* currentLevelText() const { return _currentLevelText.get(); }

    // The saved level number as the level flow uses it: never negative.
    // `note` receives what was wrong with the stored value, if anything.
    static int ReadSavedLevel(std::string* note = nullptr);
    // The saved coin total as the level flow uses it: never negative.
    static int64_t ReadSavedCoins(std::string* note = nullptr);
    // The coin total as stored: saturated to the 32-bit range instead of
    // wrapping, so a very rich player never turns poor.
    static int32_t StoredCoins(int64_t coins);

    static void DeclareFields(engine::Fields<LevelManager>& f);

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    engine::Routine LevelCompletedRoutine();
    engine::Routine LevelFailedRoutine();
    // True, with a warning, once the level has completed or failed.
    bool AlreadyEnded(std::string_view outcome) const;
    void LogLevelEvent(std::string_view name) const;
    void Leave(const engine::Ref<engine::CanvasGroup>& canvas);
    void BindButtons();

    int _currentLevel = 0;
    std::vector<engine::Ref<GameManager>> _levels;
    engine::Ref<engine::Text> _currentLevelText;
    engine::Ref<engine::CanvasGroup> _levelCompletedCanvas;
    engine::Ref<engine::CanvasGroup> _levelFailCanvas;
    engine::Ref<engine::CanvasGroup> _mainMenuCanvas;
    // The controls bound to StartClick, CountiuneClick and RestartClick.
    engine::Ref<engine::Button> _startButton;
    engine::Ref<engine::Button> _continueButton;
    engine::Ref<engine::Button> _restartButton;

    bool isContinue_ = true;
    Outcome outcome_ = Outcome::Playing;
    bool endScreenShown_ = false;
    int64_t currentCoin_ = 0;
    std::string levelLabel_;
    struct Binding {
        engine::Ref<engine::Button> button;
        engine::Event<>::Token token = 0;
    };
    std::vector<Binding> bindings_;
};
