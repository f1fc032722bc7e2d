#pragma once
// The level object's start and run switch: keeps the rider idle while the
// main menu shows, optionally counts down three seconds of real time with
// images, then sets the rider running and turns the camera shake on. The
// level progression uses GameState(false) to stop the rider at the end.
#include <vector>

#include "engine/camera/virtual_camera.h"
#include "engine/core/field_codecs.h"
#include "game/level/realtime_wait.h"
#include "shell/core/singleton_behaviour.h"

class PlayerState;

class GameManager : public MorvaneNamespace::SingletonBehaviour<GameManager> {
    ENGINE_COMPONENT(GameManager)
public:
    static constexpr float kCountdownSeconds = 3.0f;
    static constexpr float kCountdownStep = 0.5f;
    static constexpr float kRunningNoiseAmplitude = 1.1f;
    static constexpr float kRunningNoiseFrequency = 0.8f;

    GameManager() = default;

    // Switches the rider; stopping also stills the camera shake.
    void GameState(bool isRuning);
    // The start: optional countdown, then the run.
    engine::Routine GameStartCo();
    void GameStart();

    PlayerState* playerState() const { return _playerState.get(); }

    static void DeclareFields(engine::Fields<GameManager>& f);

protected:
    void Awake() override;
    void Start() override;

private:
    void ShowImage(int index, bool show) const;

    bool _showStartCounter = false;
    bool _startImmediately = true;
    RealtimeWait _waiter;
    engine::Ref<engine::VirtualCamera> _camera;
    engine::Ref<engine::GameObject> _counterCanvas;
    std::vector<engine::Ref<engine::GameObject>> _countImages;
    engine::Ref<PlayerState> _playerState;
    engine::Ref<engine::GameObject> _tutorial;
};
