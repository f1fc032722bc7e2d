#pragma once
// The level's handle to its rider's running flag.
#include "engine/core/field_codecs.h"

class PlayerController;

class PlayerState : public engine::Component {
    ENGINE_COMPONENT(PlayerState)
public:
    PlayerState() = default;

    PlayerController* Controller() const { return _controller.get(); }
    // False without a controller.
    bool IsGameRunnig() const;
    void SetIsGameRunnig(bool value);
    // Back to the startup scene.
    void Restart();

    static void DeclareFields(engine::Fields<PlayerState>& f);

private:
    engine::Ref<PlayerController> _controller;
};
