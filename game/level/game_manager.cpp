/*
 * Switches one level's rider between idle and running, and plays the optional countdown in
 * between. Start() idles the rider through GameState(false). GameStartCo() later counts, calls
 * GameState(true) and only then turns the camera noise on. GameState() reaches the rider through
 * PlayerState, so a level without that chain logs an error and never runs.
 */
#include "game/level/game_manager.h"

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "game/level/player_state.h"
#include "game/riding/player_controller.h"

ENGINE_REGISTER_COMPONENT(GameManager);

namespace {
void SetShown(const engine::Ref<engine::GameObject>& object, bool shown) {
    if (object) object->SetActive(shown);
}
}  // namespace

void GameManager::DeclareFields(engine::Fields<GameManager>& f) {
    f("_showStartCounter", &GameManager::_showStartCounter)("_startImmediately", &GameManager::_startImmediately)(
        "_camera", &GameManager::_camera)("_counterCanvas", &GameManager::_counterCanvas)(
        "_countImages", &GameManager::_countImages)("_playerState", &GameManager::_playerState)(
        "_tutorial", &GameManager::_tutorial);
}

void GameManager::Awake() {
    SingletonBehaviour::Awake();
    _waiter = RealtimeWait(kCountdownStep);
}

void GameManager::Start() {
    SetShown(_tutorial, true);
    GameState(false);
}

void GameManager::GameState(bool isRuning) {
    // Done before the rider check, so the camera goes still even when no rider is set. Starting
    // does not raise the noise here; GameStartCo() does that itself.
    if (!isRuning && _camera) {
        _camera->noise().m_AmplitudeGain = 0.0f;
        _camera->noise().m_FrequencyGain = 0.0f;
    }
    PlayerState* state = _playerState.get();
    if (!state || !state->Controller()) {
        engine::Log::Error("GameManager on \"" + std::string(gameObject()->name()) +
                               "\" has no rider to switch (_playerState and its _controller)",
                           this);
        return;
    }
    // The flag is set before StartGame(), so the rider is already marked as running when that call
    // begins.
    state->SetIsGameRunnig(isRuning);
    if (isRuning) state->Controller()->StartGame();
}

// An index outside the list is ignored, so a countdown with too few images keeps its timing and
// just shows nothing for the absent ones.
void GameManager::ShowImage(int index, bool show) const {
    if (index >= 0 && index < static_cast<int>(_countImages.size())) SetShown(_countImages[static_cast<size_t>(index)], show);
}

engine::Routine GameManager::GameStartCo() {
    SetShown(_counterCanvas, false);
    // With _showStartCounter off, the three seconds still pass with the canvas up; only the images
    // stay hidden.
    if (!_startImmediately) {
        if (_showStartCounter && _countImages.size() < 3)
            engine::Log::Error("GameManager on \"" + std::string(gameObject()->name()) + "\": the countdown needs 3 " +
                                   "images in _countImages, found " + std::to_string(_countImages.size()),
                               this);
        float t = 0.0f;
        int shown = 0;
        SetShown(_counterCanvas, true);
        // Steps of 0.5 add up exactly in a float, so the loop waits six times: whole is 0, 0, 1,
        // 1, 2, 2, and t = 3.0 ends it.
        while (t < kCountdownSeconds) {
            const int whole = static_cast<int>(t);
            if (_showStartCounter) {
                if (shown != whole) ShowImage(shown, false);
                ShowImage(whole, true);
            }
            shown = whole;
            t += kCountdownStep;
            // The one _waiter is restarted for each step, so two countdowns running at once on
            // this object would move each other's start.
            co_await _waiter.Restart();
        }
        // The loop hides an image only when the next one appears, so the last, index 2, is hidden
        // here.
        ShowImage(2, false);
        SetShown(_counterCanvas, false);
    }
    SetShown(_tutorial, false);
    GameState(true);
    if (_camera) {
        _camera->noise().m_AmplitudeGain = kRunningNoiseAmplitude;
        _camera->noise().m_FrequencyGain = kRunningNoiseFrequency;
    }
}

void GameManager::GameStart() { StartCoroutine(GameStartCo()); }
