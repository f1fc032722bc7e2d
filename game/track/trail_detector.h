#pragma once
// Lights a trail while anything occupies this object's trigger volume: the
// trail stops emitting on the first frame, starts when a collider enters
// and stops when the last one has left.
//
// Occupants are counted, so overlapping colliders (a rider's body and its
// board) do not switch the trail off while one of them is still inside. A
// collider that leaves the simulation inside the volume (destroyed,
// disabled) gets no exit from the physics layer; it is dropped on the next
// frame.
#include <vector>

#include "engine/core/field_codecs.h"
#include "engine/fx/trail_renderer.h"
#include "engine/physics/collider.h"

class TrailDetector : public engine::Component {
    ENGINE_COMPONENT(TrailDetector)
public:
    TrailDetector() = default;

    int OccupantCount() const { return static_cast<int>(occupants_.size()); }

    static void DeclareFields(engine::Fields<TrailDetector>& f) { f("_trial", &TrailDetector::_trial); }

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;

private:
    void SetEmitting(bool emitting);

    engine::Ref<engine::TrailRenderer> _trial;
    std::vector<engine::Ref<engine::Collider>> occupants_;
};
