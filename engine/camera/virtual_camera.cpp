/*
 * Moves virtual cameras after their targets and copies the live one onto the main camera.
 * UpdateNow picks the live rig, UpdateRig works out its body, aim and noise in that order, and the
 * resulting pose and lens then go to Camera::main(). A rig keeps its pose without shake in
 * position_ and rotation_ for the next damped step, while its transform receives the shaken pose.
 * hasPrevious_ tells whether that stored pose may be used.
 */
#include "engine/camera/virtual_camera.h"

#include <algorithm>
#include <cmath>

#include "engine/camera/camera.h"
#include "engine/camera/camera_rig_service.h"
#include "engine/core/component_registry.h"
#include "engine/core/field_codecs.h"
#include "engine/core/runtime.h"

namespace engine {

template <>
struct FieldCodec<LensSettings> {
    static void Read(const Json& v, LensSettings& out, BindContext& ctx) {
        static const FieldSet fields = FieldsOf<LensSettings>();
        BindFields(fields, "Lens", &out, v, ctx);
        // Checked after all fields are bound, so the order of the keys in the scene file does not
        // matter. The negated form also rejects NaN.
        if (!(out.FieldOfView > 0.0f && out.FieldOfView < 180.0f)) ctx.Fail("FieldOfView must be in (0, 180)");
        if (!(out.NearClipPlane > 0.0f && out.FarClipPlane > out.NearClipPlane))
            ctx.Fail("clip planes must satisfy 0 < near < far");
    }
};
template <>
struct FieldCodec<TransposerSettings> {
    static void Read(const Json& v, TransposerSettings& out, BindContext& ctx) {
        static const FieldSet fields = FieldsOf<TransposerSettings>();
        BindFields(fields, "Transposer", &out, v, ctx);
    }
};
template <>
struct FieldCodec<NoiseSettings> {
    static void Read(const Json& v, NoiseSettings& out, BindContext& ctx) {
        static const FieldSet fields = FieldsOf<NoiseSettings>();
        BindFields(fields, "Noise", &out, v, ctx);
    }
};

void LensSettings::DeclareFields(Fields<LensSettings>& f) {
    f("FieldOfView", &LensSettings::FieldOfView)("NearClipPlane", &LensSettings::NearClipPlane)(
        "FarClipPlane", &LensSettings::FarClipPlane)("OrthographicSize", &LensSettings::OrthographicSize);
}
void TransposerSettings::DeclareFields(Fields<TransposerSettings>& f) {
    f("m_FollowOffset", &TransposerSettings::m_FollowOffset)("m_XDamping", &TransposerSettings::m_XDamping)(
        "m_YDamping", &TransposerSettings::m_YDamping)("m_ZDamping", &TransposerSettings::m_ZDamping)(
        "m_BindingMode", &TransposerSettings::m_BindingMode);
}
void VirtualCamera::DeclareFields(Fields<VirtualCamera>& f) {
    f("m_Priority", &VirtualCamera::m_Priority)("m_Follow", &VirtualCamera::m_Follow)(
        "m_LookAt", &VirtualCamera::m_LookAt)("m_Lens", &VirtualCamera::m_Lens)(
        "m_AimDamping", &VirtualCamera::m_AimDamping)("m_Transposer", &VirtualCamera::_body)(
        "m_Noise", &VirtualCamera::_noise);
}
ENGINE_REGISTER_COMPONENT(VirtualCamera);

namespace {
// Share of a gap closed in `dt` for a rig that closes 99% of it in `damping`.
float DampShare(float damping, float dt) {
    // Zero, negative or NaN damping closes the whole gap at once.
    if (!(damping > 0.0f)) return 1.0f;
    // The exponent is the logarithm of 0.01. With a damping of 1, a step of 0.5 s closes 90%, and
    // a second one closes 90% of the rest, which makes the same 99% as a single 1 s step. The
    // result therefore does not depend on the frame rate.
    return 1.0f - std::exp(-4.60517f * dt / damping);
}
}  // namespace

void VirtualCamera::OnEnable() {
    auto& service = Runtime::Current().Service<CameraRigService>();
    // A fresh number on each enable lets the rig enabled last win a tie in priority.
    enableOrder_ = service.NextEnableOrder();
    service.Add(this);
    // The stored pose may be long out of date, so the first update goes straight to the goal.
    hasPrevious_ = false;
}

void VirtualCamera::OnDisable() {
    if (auto* s = Runtime::Current().FindService<CameraRigService>()) s->Remove(this);
}

bool VirtualCamera::isLive() const {
    auto* s = Runtime::Current().FindService<CameraRigService>();
    // Works out the live rig anew instead of reading lastLive_, so a change of priority shows
    // before the next UpdateNow.
    return s && s->liveCamera() == this;
}

Quaternion VirtualCamera::FrameRotation() const {
    Transform* target = m_Follow.get();
    if (!target) return Quaternion::identity();
    switch (_body.m_BindingMode) {
        case BindingMode::LockToTarget: return target->rotation();
        case BindingMode::LockToTargetWithWorldUp: {
            // Keeps only the heading, so a target that pitches or rolls does not swing the camera.
            // A target facing straight up or down has no heading left and falls back to the world
            // axes.
            Vector3 f = target->forward();
            f.y = 0.0f;
            return f.sqrMagnitude() > 1e-10f ? Quaternion::LookRotation(f.normalized(), Vector3::up())
                                             : Quaternion::identity();
        }
        case BindingMode::WorldSpace: return Quaternion::identity();
    }
    return Quaternion::identity();
}

void VirtualCamera::UpdateRig(float deltaTime) {
    const bool damp = hasPrevious_ && deltaTime > 0.0f;

    // Body.
    Vector3 position = transform()->position();
    if (Transform* target = m_Follow.get()) {
        const Quaternion frame = FrameRotation();
        const Vector3 goal = target->position() + frame * _body.m_FollowOffset;
        if (damp) {
            // The gap is turned into the frame's axes so that the three dampings act along the
            // same axes as the follow offset, then turned back. With an X damping of 1 and a step
            // of 0.5 s, a sideways gap of 10 shrinks to 1.
            Vector3 gap = Quaternion::Inverse(frame) * (goal - position_);
            gap.x *= DampShare(_body.m_XDamping, deltaTime);
            gap.y *= DampShare(_body.m_YDamping, deltaTime);
            gap.z *= DampShare(_body.m_ZDamping, deltaTime);
            position = position_ + frame * gap;
        } else {
            position = goal;
        }
    }

    // Aim.
    Quaternion rotation = hasPrevious_ ? rotation_ : transform()->rotation();
    if (Transform* lookAt = m_LookAt.get()) {
        const Vector3 toTarget = lookAt->position() - position;
        // A target at the camera's own position gives no direction to look in, so the rotation
        // stays as it was.
        if (toTarget.sqrMagnitude() > 1e-10f) {
            const Quaternion goal = Quaternion::LookRotation(toTarget.normalized(), Vector3::up());
            rotation = damp ? Quaternion::Slerp(rotation_, goal, DampShare(m_AimDamping, deltaTime)) : goal;
        }
    } else if (!hasPrevious_ || !m_Follow.get()) {
        // Reached on the first update, or when there is nothing to follow. A rig that follows
        // without a look-at target otherwise keeps its stored rotation.
        rotation = transform()->rotation();
    }
    position_ = position;
    rotation_ = rotation;
    hasPrevious_ = true;

    // Noise rides on top and stays out of the damping history.
    _noise.Advance(deltaTime);
    Vector3 shake;
    Quaternion tilt;
    _noise.Evaluate(shake, tilt);
    // The shake is turned by the rotation and the tilt multiplied on the right, so both act along
    // the camera's own axes.
    transform()->SetPositionAndRotation(position + rotation * shake, rotation * tilt);
}

void CameraRigService::Add(VirtualCamera* rig) {
    if (std::find(rigs_.begin(), rigs_.end(), rig) == rigs_.end()) rigs_.push_back(rig);
}

void CameraRigService::Remove(VirtualCamera* rig) {
    rigs_.erase(std::remove(rigs_.begin(), rigs_.end(), rig), rigs_.end());
    // Forgetting the rig makes its return count as a cut, and keeps a new rig at the same address
    // from being taken for the old one.
    if (lastLive_ == rig) lastLive_ = nullptr;
}

VirtualCamera* CameraRigService::liveCamera() const {
    VirtualCamera* best = nullptr;
    for (VirtualCamera* rig : rigs_) {
        if (!rig->isActiveAndEnabled()) continue;
        // Between equal priorities the higher enable order wins: with orders 3 and 7, the rig with
        // 7 is live.
        if (!best || rig->m_Priority > best->m_Priority ||
            (rig->m_Priority == best->m_Priority && rig->enableOrder() > best->enableOrder()))
            best = rig;
    }
    return best;
}

void CameraRigService::UpdateNow() {
    const TimeState& time = Runtime::Current().time();
    if (updatedFrame_ == time.frameCount) return;
    // Marked before the work starts, so a nested call returns at once. The initial -1 lets frame 0
    // run.
    updatedFrame_ = time.frameCount;
    VirtualCamera* live = liveCamera();
    // A jolt runs its course on a rig that is not live, so it is over by the
    // time the rig is live again.
    for (VirtualCamera* rig : rigs_)
        if (rig != live) rig->noise().Advance(time.deltaTime);
    if (!live) {
        // Whichever rig goes live next then counts as a cut.
        lastLive_ = nullptr;
        return;
    }
    // A cut to another rig starts it without damping from where it was.
    if (live != lastLive_) live->PreviousStateIsValid(false);
    lastLive_ = live;
    // Has to run before the copy below, which reads the pose it writes. It also advances the live
    // rig's noise, which the loop above leaves out.
    live->UpdateRig(time.deltaTime);

    Camera* camera = Camera::main();
    if (!camera) return;
    // Overwrites the main camera's pose and lens values on each update, so changes made to them
    // directly do not last while a rig is live. The orthographic flag is not touched and stays the
    // camera's own.
    camera->transform()->SetPositionAndRotation(live->transform()->position(), live->transform()->rotation());
    camera->SetFieldOfView(live->m_Lens.FieldOfView);
    camera->SetClipPlanes(live->m_Lens.NearClipPlane, live->m_Lens.FarClipPlane);
    camera->SetOrthographicSize(live->m_Lens.OrthographicSize);
}

}  // namespace engine
