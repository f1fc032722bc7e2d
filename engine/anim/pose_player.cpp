#include "engine/anim/pose_player.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/transform.h"

namespace engine {

namespace {

// Weight of grid value `at` for a blend value `v` on one axis: a tent
// between the neighbouring grid values, clamped at the ends.
float AxisWeight(const std::vector<float>& grid, float v, float at) {
    if (grid.size() <= 1) return 1.0f;
    v = std::clamp(v, grid.front(), grid.back());
    for (size_t i = 0; i + 1 < grid.size(); ++i) {
        const float a = grid[i], b = grid[i + 1];
        if (v > b && i + 2 < grid.size()) continue;
        const float f = b > a ? (v - a) / (b - a) : 0.0f;
        if (at == a) return 1.0f - f;
        if (at == b) return f;
        return 0.0f;
    }
    return 0.0f;
}

void AddDistinct(std::vector<float>& values, float v) {
    if (std::find(values.begin(), values.end(), v) == values.end()) values.push_back(v);
}

}  // namespace

void PosePlayer::Bind(Transform& root, const std::vector<StateMotions>& states, const std::string& owner) {
    states_.clear();
    bones_.clear();
    std::vector<std::string> paths;
    for (const StateMotions& desc : states) {
        State state;
        state.blendX = desc.blendX;
        state.blendY = desc.blendY;
        for (const PoseMotionDesc& m : desc.motions) {
            auto clip = MotionClip::Load(m.clip);
            if (!clip) continue;  // logged by the loader
            Motion motion{clip, m.x, m.y, {}};
            state.motions.push_back(std::move(motion));
            AddDistinct(state.xs, m.x);
            AddDistinct(state.ys, m.y);
            for (const MotionTrack& track : clip->tracks) {
                if (std::find(paths.begin(), paths.end(), track.path) != paths.end()) continue;
                // An empty path is the animator's own object.
                Transform* t = track.path.empty() ? &root : root.Find(track.path);
                if (!t) {
                    Log::Warning("Animator on \"" + owner + "\": motion \"" + clip->name + "\" moves \"" + track.path +
                                 "\", which is not there");
                    paths.push_back(track.path);
                    bones_.push_back({});
                    continue;
                }
                paths.push_back(track.path);
                bones_.push_back({t->gameObject(), t->localPosition(), t->localRotation(), false, false});
            }
        }
        std::sort(state.xs.begin(), state.xs.end());
        std::sort(state.ys.begin(), state.ys.end());
        states_.push_back(std::move(state));
    }
    for (State& state : states_)
        for (Motion& motion : state.motions) {
            motion.trackOfBone.assign(bones_.size(), -1);
            for (size_t t = 0; t < motion.clip->tracks.size(); ++t) {
                const MotionTrack& track = motion.clip->tracks[t];
                const size_t bone = static_cast<size_t>(std::find(paths.begin(), paths.end(), track.path) - paths.begin());
                motion.trackOfBone[bone] = static_cast<int>(t);
                bones_[bone].positioned |= !track.positions.empty();
                bones_[bone].rotated |= !track.rotations.empty();
            }
        }
    size_t most = 0;
    for (const State& s : states_) most = std::max(most, s.motions.size());
    weights_.assign(most, 0.0f);
    positions_.assign(bones_.size(), Vector3{});
    fromPositions_.assign(bones_.size(), Vector3{});
    rotations_.assign(bones_.size(), Quaternion::identity());
    fromRotations_.assign(bones_.size(), Quaternion::identity());
    bool any = false;
    for (const Bone& b : bones_) any |= static_cast<bool>(b.object);
    if (!any) bones_.clear();
}

void PosePlayer::Sample(const State& state, float time, const void* owner, ReadFloat read,
                        std::vector<Vector3>& positions, std::vector<Quaternion>& rotations) {
    const size_t count = state.motions.size();
    if (count == 0) {
        for (size_t b = 0; b < bones_.size(); ++b) {
            positions[b] = bones_[b].restPosition;
            rotations[b] = bones_[b].restRotation;
        }
        return;
    }
    const float x = state.blendX ? read(owner, state.blendX) : 0.0f;
    const float y = state.blendY ? read(owner, state.blendY) : 0.0f;
    float total = 0.0f;
    for (size_t m = 0; m < count; ++m) {
        const Motion& motion = state.motions[m];
        weights_[m] = AxisWeight(state.xs, x, motion.x) * AxisWeight(state.ys, y, motion.y);
        total += weights_[m];
    }
    if (!(total > 1e-6f)) {
        std::fill(weights_.begin(), weights_.begin() + static_cast<long>(count), 0.0f);
        weights_[0] = total = 1.0f;
    }
    for (size_t b = 0; b < bones_.size(); ++b) {
        const Bone& bone = bones_[b];
        Vector3 p{};
        float q[4] = {0, 0, 0, 0};
        for (size_t m = 0; m < count; ++m) {
            const float w = weights_[m] / total;
            if (w <= 0.0f) continue;
            const Motion& motion = state.motions[m];
            const int t = motion.trackOfBone[b];
            const MotionTrack* track = t >= 0 ? &motion.clip->tracks[static_cast<size_t>(t)] : nullptr;
            const float at = motion.clip->ClipTime(time);
            const bool moved = track && !track->positions.empty(), turned = track && !track->rotations.empty();
            Vector3 position = bone.restPosition;
            Quaternion r = bone.restRotation;
            if (motion.clip->additive) {
                if (moved) position += track->PositionAt(at);
                if (turned) r = bone.restRotation * track->RotationAt(at);
            } else {
                if (moved) position = track->PositionAt(at);
                if (turned) r = track->RotationAt(at);
            }
            p += position * w;
            // Same hemisphere as what is summed so far, or the blend takes the long way.
            const float sign = q[0] * r.x + q[1] * r.y + q[2] * r.z + q[3] * r.w < 0.0f ? -w : w;
            q[0] += r.x * sign, q[1] += r.y * sign, q[2] += r.z * sign, q[3] += r.w * sign;
        }
        positions[b] = p;
        rotations[b] = Quaternion(q[0], q[1], q[2], q[3]).normalized();
    }
}

void PosePlayer::Apply(int state, float time, int previous, float previousTime, float fade, const void* owner,
                       ReadFloat read) {
    if (bones_.empty() || state < 0 || static_cast<size_t>(state) >= states_.size()) return;
    Sample(states_[static_cast<size_t>(state)], time, owner, read, positions_, rotations_);
    const bool fading = fade < 1.0f && previous >= 0 && static_cast<size_t>(previous) < states_.size();
    if (fading) Sample(states_[static_cast<size_t>(previous)], previousTime, owner, read, fromPositions_, fromRotations_);
    const float f = std::clamp(fade, 0.0f, 1.0f);
    for (size_t b = 0; b < bones_.size(); ++b) {
        GameObject* object = bones_[b].object.get();
        if (!object) continue;
        Transform* t = object->transform();
        const Vector3 p = fading ? fromPositions_[b] + (positions_[b] - fromPositions_[b]) * f : positions_[b];
        const Quaternion r = fading ? Quaternion::Slerp(fromRotations_[b], rotations_[b], f) : rotations_[b];
        if (bones_[b].positioned) t->SetLocalPosition(p);
        if (bones_[b].rotated) t->SetLocalRotation(r);
    }
}

}  // namespace engine
