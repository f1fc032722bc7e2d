#pragma once
// Turns its object about the world's vertical axis at a steady rate.
#include "engine/core/field_codecs.h"

class RotateSeeker : public engine::Component {
    ENGINE_COMPONENT(RotateSeeker)
public:
    RotateSeeker() = default;

    float Speed = 20.0f;  // degrees per second

    static void DeclareFields(engine::Fields<RotateSeeker>& f) { f("Speed", &RotateSeeker::Speed); }

protected:
    void Update() override;
};
