#pragma once
// Poses the bonus menu's stick from the animator on its object: the stick
// swings about the screen axis as the animator's current state plays,
// z = amplitude x sin(2 pi x normalised time), so one state loop is one
// swing out and back to each side. A disabled animator holds its time,
// which freezes the stick where it was.
#include "engine/core/component.h"
#include "engine/core/fields.h"

namespace MorvaneNamespace {

class BonusStickSwing final : public engine::Component {
    ENGINE_COMPONENT(BonusStickSwing)
public:
    float amplitude() const { return amplitude_; }

    static void DeclareFields(engine::Fields<BonusStickSwing>& f);

protected:
    void Start() override;
    void LateUpdate() override;

private:
    void Pose();

    // Degrees either side of upright.
    float amplitude_ = 70.0f;
};

}  // namespace MorvaneNamespace
