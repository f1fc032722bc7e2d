#pragma once
// A trigger volume that releases its cars whenever anything enters it.
#include <vector>

#include "engine/core/field_codecs.h"
#include "game/track/car_move_controller.h"

class CarMoveTrigger : public engine::Component {
    ENGINE_COMPONENT(CarMoveTrigger)
public:
    CarMoveTrigger() = default;

    static void DeclareFields(engine::Fields<CarMoveTrigger>& f) { f("_cars", &CarMoveTrigger::_cars); }

protected:
    void OnTriggerEnter(engine::Collider& other) override;

private:
    std::vector<engine::Ref<CarMoveController>> _cars;
};
