#pragma once
// A marker on an object that carries a track spline: it only takes the
// reference to that spline, for tools and track props to find.
#include "engine/core/field_codecs.h"
#include "engine/path/spline_component.h"

class DummyPathPointer : public engine::Component {
    ENGINE_COMPONENT(DummyPathPointer)
public:
    DummyPathPointer() = default;

    engine::Ref<engine::SplineComponent> _pathSpline;
    engine::Vector3 _offset{0.0f, 1.0f, 0.0f};

    static void DeclareFields(engine::Fields<DummyPathPointer>& f) { f("_offset", &DummyPathPointer::_offset); }

protected:
    void Awake() override { _pathSpline = GetComponent<engine::SplineComponent>(); }
};
