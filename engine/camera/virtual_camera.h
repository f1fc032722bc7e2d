#pragma once
// A follow camera rig. Each frame, after late-frame hooks, the live rig
// (the enabled one with the highest priority; the most recently enabled
// wins a tie) places itself and copies its pose and lens to the main
// camera:
//   body   follow target + follow offset in the target's frame, damped per
//          axis of that frame;
//   aim    looks at the look-at target, damped;
//   noise  a shake on top, scaled by amplitude and frequency gains.
// Damping times are how long the rig takes to close 99% of a gap.
#include <cstdint>

#include "engine/camera/camera_noise.h"
#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/core/transform.h"

namespace engine {

struct LensSettings {
    float FieldOfView = 60.0f;  // vertical, degrees
    float NearClipPlane = 0.3f;
    float FarClipPlane = 1000.0f;
    float OrthographicSize = 5.0f;
    static void DeclareFields(Fields<LensSettings>& f);
};

enum class BindingMode : int32_t { LockToTarget = 0, LockToTargetWithWorldUp = 1, WorldSpace = 2 };

struct TransposerSettings {
    Vector3 m_FollowOffset{0.0f, 0.0f, -10.0f};
    float m_XDamping = 1.0f;
    float m_YDamping = 1.0f;
    float m_ZDamping = 1.0f;
    BindingMode m_BindingMode = BindingMode::LockToTargetWithWorldUp;
    static void DeclareFields(Fields<TransposerSettings>& f);
};

class VirtualCamera : public Component {
    ENGINE_COMPONENT(VirtualCamera)
public:
    VirtualCamera() = default;

    int m_Priority = 10;
    Ref<Transform> m_Follow;
    Ref<Transform> m_LookAt;
    LensSettings m_Lens;
    float m_AimDamping = 0.5f;

    TransposerSettings& transposer() { return _body; }
    NoiseSettings& noise() { return _noise; }

    bool isLive() const;
    // Drops the damping history: the next update cuts straight to the goal.
    void PreviousStateIsValid(bool valid) { hasPrevious_ = valid && hasPrevious_; }

    // Computes this frame's pose (and writes it to this object).
    void UpdateRig(float deltaTime);
    Vector3 statePosition() const { return position_; }
    Quaternion stateRotation() const { return rotation_; }
    uint64_t enableOrder() const { return enableOrder_; }

    static void DeclareFields(Fields<VirtualCamera>& f);

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    Quaternion FrameRotation() const;

    TransposerSettings _body;
    NoiseSettings _noise;

    Vector3 position_;
    Quaternion rotation_;
    bool hasPrevious_ = false;
    uint64_t enableOrder_ = 0;
};

}  // namespace engine
