/*
 * Runs one attempt at a level, from scene load to reload. Awake() turns the saved number into an
 * active level object, and StartClick() hands over to the coroutine of that level's GameManager.
 * LevelCompleted() and LevelFailed() both go through outcome_, which leaves Playing once and is
 * not set back here, so a new attempt relies on Leave() loading the scene again. Progress is
 * written in the callbacks that end the end-screen fades, and the next Awake() reads it back.
 */
#include "game/level/level_manager.h"

#include <limits>

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/time.h"
#include "engine/storage/preferences.h"
#include "engine/ui/ui_tweens.h"
#include "game/level/game_manager.h"
#include "shell/core/better_wait_for_seconds.h"
#include "shell/core/morvane.h"
#include "shell/ui/ui_element_type.h"
#include "shell/ui/ui_module.h"

using MorvaneNamespace::BetterWaitForSeconds;
using MorvaneNamespace::Morvane;
using MorvaneNamespace::UIElementType;

ENGINE_REGISTER_COMPONENT(LevelManager);

void LevelManager::DeclareFields(engine::Fields<LevelManager>& f) {
    f("_levels", &LevelManager::_levels)("_currentLevelText", &LevelManager::_currentLevelText)(
        "_levelCompletedCanvas", &LevelManager::_levelCompletedCanvas)("_levelFailCanvas",
                                                                       &LevelManager::_levelFailCanvas)(
        "_mainMenuCanvas", &LevelManager::_mainMenuCanvas)("_startButton", &LevelManager::_startButton)(
        "_continueButton", &LevelManager::_continueButton)("_restartButton", &LevelManager::_restartButton);
}

namespace {

// An integer preference as the level flow can use it. A value stored with
// another type is taken over when it is a whole number in range, so a
// store edited by hand loses nothing that can be read; anything else reads
// as the default.
int64_t ReadWholeNumber(std::string_view key, std::string* note) {
    engine::PreferenceStore& store = engine::Preferences::Store();
    if (!store.HasKey(key)) return 0;
    // Two different defaults agree only when the value is an integer.
    if (store.GetInt(key, 0) == store.GetInt(key, 1)) return store.GetInt(key);

    // NaN as the default marks "not readable as a float": it is the one value that differs from
    // itself, so the next test fails for it and the text reading below gets its turn.
    const float asFloat = store.GetFloat(key, std::numeric_limits<float>::quiet_NaN());
    if (asFloat == asFloat) {
        // The upper bound is strict because the largest 32-bit integer, 2147483647, has no exact
        // float and would round up to 2147483648, which is already out of range.
        if (asFloat >= -2147483648.0f && asFloat < 2147483648.0f) {
            if (note) *note = "stored as a number with a fraction; using its whole part";
            return static_cast<int64_t>(asFloat);
        }
        if (note) *note = "stored as a number out of range; using 0";
        return 0;
    }
    const std::string asString = store.GetString(key);
    try {
        size_t used = 0;
        const long long parsed = std::stoll(asString, &used);
        // stoll stops at the first character it cannot use, so "12abc" parses as 12 with used = 2
        // and is refused here because the text has 5 characters. Text without a leading number, or
        // too large for long long, throws instead and ends at the same default of 0.
        if (used == asString.size() && parsed >= std::numeric_limits<int32_t>::min() &&
            parsed <= std::numeric_limits<int32_t>::max()) {
            if (note) *note = "stored as text; using the number it holds";
            return parsed;
        }
    } catch (const std::exception&) {
    }
    if (note) *note = "stored as text that is not a whole number; using 0";
    return 0;
}

void Report(std::string_view key, const std::string& note) {
    engine::Log::Warning("Saved \"" + std::string(key) + "\" " + note);
}

void FadeCanvas(engine::CanvasGroup& canvas, float alpha, float seconds, engine::Ease ease, auto&& onComplete) {
    engine::DOFade(canvas, alpha, seconds).SetEase(ease).OnComplete(std::forward<decltype(onComplete)>(onComplete));
}

}  // namespace

int LevelManager::ReadSavedLevel(std::string* note) {
    std::string problem;
    int64_t level = ReadWholeNumber(levelPrefsName, &problem);
    // The sign is checked after the conversion, and its note replaces an earlier one: a stored
    // -3.5 becomes -3 and is reported as negative, while -0.5 becomes 0 and keeps the note about
    // its fraction.
    if (level < 0) {
        problem = "is negative (" + std::to_string(level) + "); starting from the first level";
        level = 0;
    }
    if (note) *note = problem;
    return static_cast<int>(level);
}

int64_t LevelManager::ReadSavedCoins(std::string* note) {
    std::string problem;
    int64_t coins = ReadWholeNumber(coinCountPrefsName, &problem);
    if (coins < 0) {
        problem = "is negative (" + std::to_string(coins) + "); using 0";
        coins = 0;
    }
    if (note) *note = problem;
    return coins;
}

// The comparison is made in 64 bits, before narrowing. A total of 3000000000 is stored as
// 2147483647, where a plain cast would give -1294967296.
int32_t LevelManager::StoredCoins(int64_t coins) {
    if (coins > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (coins < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(coins);
}

// The level number keeps growing past the end of the list and wraps only here: with 5 levels,
// number 7 plays index 2. The result is a valid index because ReadSavedLevel() never returns a
// negative number, and the empty list is answered first to avoid a division by zero.
int LevelManager::ActiveLevelIndex() const {
    if (_levels.empty()) return -1;
    return _currentLevel % static_cast<int>(_levels.size());
}

GameManager* LevelManager::activeLevel() const {
    const int index = ActiveLevelIndex();
    return index < 0 ? nullptr : _levels[static_cast<size_t>(index)].get();
}

void LevelManager::Awake() {
    SingletonBehaviour::Awake();
    // Checked after the base Awake(). A duplicate leaves before it activates a level or binds a
    // button, so one click does not start the level twice.
    if (Instance() != this) return;  // a duplicate removes itself at the end of the frame

    MorvaneNamespace::UIModule* ui = Morvane::UI();
    if (ui) ui->Show(UIElementType::TotalCoinsText);

    std::string note;
    _currentLevel = ReadSavedLevel(&note);
    if (!note.empty()) Report(levelPrefsName, note);
    note.clear();
    currentCoin_ = ReadSavedCoins(&note);
    if (!note.empty()) Report(coinCountPrefsName, note);

    // An entry whose object is missing cannot be played; the rest keep
    // their order.
    const size_t authored = _levels.size();
    // Must come before the first activeLevel() call, since the index is taken modulo the remaining
    // size. Dropping one of 5 entries makes number 4 play index 0 instead of 4.
    std::erase_if(_levels, [](const engine::Ref<GameManager>& level) { return level == nullptr; });
    if (_levels.size() != authored)
        engine::Log::Error("LevelManager on \"" + std::string(gameObject()->name()) + "\": " +
                               std::to_string(authored - _levels.size()) +
                               " entries of _levels are not level objects (GameManager) and are skipped",
                           this);
    if (_levels.empty()) {
        engine::Log::Error("LevelManager on \"" + std::string(gameObject()->name()) +
                               "\": the game scene has no level objects (_levels is empty); nothing can be played",
                           this);
    } else {
        activeLevel()->gameObject()->SetActive(true);
        // A completed level leads to the next: its road is built while this one is played.
        const size_t next = static_cast<size_t>(ActiveLevelIndex() + 1) % _levels.size();
        // With a single level the next one is the level already active, so there is nothing to
        // prepare.
        if (next != static_cast<size_t>(ActiveLevelIndex()))
            engine::Runtime::Current().PrepareAhead(*_levels[next]->gameObject());
    }

    engine::Time::SetTimeScale(1.0f);
    if (ui) ui->SetTotalCoins(currentCoin_, false);

    if (_currentLevelText) {
        // Players see the zero-based number plus one. Widening to 64 bits first keeps the addition
        // from overflowing when the number is the largest int.
        levelLabel_ = "Level " + std::to_string(static_cast<int64_t>(_currentLevel) + 1);
        _currentLevelText->SetText(levelLabel_);
    }
    BindButtons();
}

void LevelManager::BindButtons() {
    auto bind = [this](const engine::Ref<engine::Button>& button, void (LevelManager::*action)()) {
        if (!button) return;
        // The handler captures this, so it must not outlive the component. The token is kept with
        // its button so that OnDestroy() can remove exactly this subscription.
        const auto token = button->onClick().Subscribe([this, action] { (this->*action)(); });
        bindings_.push_back({button, token});
    };
    bind(_startButton, &LevelManager::StartClick);
    bind(_continueButton, &LevelManager::CountiuneClick);
    bind(_restartButton, &LevelManager::RestartClick);
}

void LevelManager::Start() {
    if (_mainMenuCanvas) {
        _mainMenuCanvas->SetAlpha(1.0f);
        _mainMenuCanvas->SetBlocksRaycasts(true);
    }
}

void LevelManager::OnDestroy() {
    // A button may have gone before this object during scene teardown, hence the check on each
    // reference.
    for (Binding& binding : bindings_)
        if (binding.button) binding.button->onClick().Unsubscribe(binding.token);
    bindings_.clear();
    SingletonBehaviour::OnDestroy();
}

// Carries the zero-based number, one less than the label on screen.
engine::AppEventsSdk::Parameters LevelManager::GetFacebookParams() const {
    return engine::AppEventsSdk::Parameters{{"fb_level", _currentLevel}};
}

void LevelManager::LogLevelEvent(std::string_view name) const {
    // The SDK may still be starting (the startup scene waits for it only so
    // long); an event it cannot take is dropped, as on a phone offline.
    if (!engine::AppEventsSdk::IsInitialized()) {
        engine::Log::Info("App event \"" + std::string(name) + "\" not sent: the app-events SDK is not initialised");
        return;
    }
    engine::AppEventsSdk::LogAppEvent(name, std::nullopt, GetFacebookParams());
}

void LevelManager::StartClick() {
    LogLevelEvent("level_started");
    GameManager* level = activeLevel();
    if (_mainMenuCanvas) {
        engine::Ref<GameManager> target = level;
        // The countdown begins when the menu has faded out, not at the click. The level is held by
        // reference and looked up again then, because it may be gone by the end of the fade; with
        // no level, the menu fades and nothing starts.
        FadeCanvas(*_mainMenuCanvas, 0.0f, kMenuFadeSeconds, engine::Ease::InSine, [target] {
            if (GameManager* g = target.get()) g->StartCoroutine(g->GameStartCo());
        });
        // Turned off at once rather than after the fade, so a second click during those 0.75
        // seconds cannot start a second GameStartCo().
        _mainMenuCanvas->SetBlocksRaycasts(false);
    } else if (level) {
        level->StartCoroutine(level->GameStartCo());
    }
}

// Shared by both endings, so the first one wins: a crash just after the finish does not undo a
// completion.
bool LevelManager::AlreadyEnded(std::string_view outcome) const {
    if (outcome_ == Outcome::Playing) return false;
    // A second ending would save a second step of progress.
    engine::Log::Warning("LevelManager: the level has already ended; " + std::string(outcome) + " ignored", this);
    return true;
}

void LevelManager::LevelCompleted() {
    if (AlreadyEnded("completion")) return;
    SetIsContinue(false);
    outcome_ = Outcome::Completed;
    // Logged before the routine raises _currentLevel, so the event names the level just finished.
    LogLevelEvent("level_complete");
    StartCoroutine(LevelCompletedRoutine());
}

engine::Routine LevelManager::LevelCompletedRoutine() {
    // The rider keeps running for this quarter second after the finish; a failure stops it before
    // its own delay.
    co_await BetterWaitForSeconds::Wait(kEndScreenDelaySeconds);
    if (GameManager* level = GameManager::Instance()) level->GameState(false);
    auto save = [this] {
        // Clicks are enabled in the same callback as the save, so the continue button is not
        // opened by this code before the progress is written.
        if (_levelCompletedCanvas) _levelCompletedCanvas->SetBlocksRaycasts(true);
        // At the largest int the number stays where it is, as adding one would overflow.
        if (_currentLevel < std::numeric_limits<int>::max()) ++_currentLevel;
        {
            // One write for both: a level advanced without its coins would lose them.
            engine::Preferences::Batch together;
            engine::Preferences::SetInt(levelPrefsName, _currentLevel);
            engine::Preferences::SetInt(coinCountPrefsName, StoredCoins(currentCoin_));
        }
        // Set after the batch's scope has closed, so IsEndScreenShown() does not turn true before
        // both values are written.
        endScreenShown_ = true;
    };
    // Without a canvas there is no fade to wait for, and the save runs directly so that the
    // progress is still kept.
    if (_levelCompletedCanvas)
        FadeCanvas(*_levelCompletedCanvas, 1.0f, kEndScreenFadeSeconds, engine::Ease::OutSine, save);
    else
        save();
}

void LevelManager::LevelFailed() {
    if (AlreadyEnded("failure")) return;
    SetIsContinue(false);
    outcome_ = Outcome::Failed;
    if (GameManager* level = GameManager::Instance())
        level->GameState(false);
    else
        engine::Log::Warning("LevelManager: no level (GameManager) to stop after the failure", this);
    LogLevelEvent("level_failed");
    StartCoroutine(LevelFailedRoutine());
}

engine::Routine LevelManager::LevelFailedRoutine() {
    co_await BetterWaitForSeconds::Wait(kEndScreenDelaySeconds);
    auto save = [this] {
        if (_levelFailCanvas) _levelFailCanvas->SetBlocksRaycasts(true);
        // Writes the unchanged number and leaves the coin total alone, so coins picked up in this
        // attempt are gone after the reload. The write also replaces a malformed entry: the text
        // "7" becomes the integer 7.
        engine::Preferences::SetInt(levelPrefsName, _currentLevel);
        endScreenShown_ = true;
    };
    if (_levelFailCanvas)
        FadeCanvas(*_levelFailCanvas, 1.0f, kEndScreenFadeSeconds, engine::Ease::OutSine, save);
    else
        save();
}

void LevelManager::Leave(const engine::Ref<engine::CanvasGroup>& canvas) {
    auto reload = [] { engine::Runtime::Current().LoadScene(kGameSceneBuildIndex); };
    if (!canvas) {
        reload();
        return;
    }
    // The reload waits for the end of the fade, while clicks are blocked straight away so that one
    // press gives one reload.
    FadeCanvas(*canvas, 0.0f, kLeaveFadeSeconds, engine::kDefaultEase, reload);
    canvas->SetBlocksRaycasts(false);
}

void LevelManager::CountiuneClick() { Leave(_levelCompletedCanvas); }
void LevelManager::RestartClick() { Leave(_levelFailCanvas); }
