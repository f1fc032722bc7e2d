#pragma once
// Holder of the level's track. The first one in a scene is
// SplineManager::Instance(); the rider and the other track users reach the
// track only through it.
#include "engine/core/field_codecs.h"
#include "engine/path/spline_component.h"
#include "shell/core/singleton_behaviour.h"

class SplineManager : public MorvaneNamespace::SingletonBehaviour<SplineManager> {
    ENGINE_COMPONENT(SplineManager)
public:
    SplineManager() = default;

    engine::SplineComponent* Spline() const { return _spline.get(); }
    // Read from the track every time: a rebuilt track changes it.
    float Length() const { return _spline ? _spline->Length() : 0.0f; }

    static void DeclareFields(engine::Fields<SplineManager>& f) { f("_spline", &SplineManager::_spline); }

private:
    engine::Ref<engine::SplineComponent> _spline;
};
