/*
 * Poses the transforms below an animator by blending motion clips. Bind must come first: it
 * resolves track paths to bones, records their rest pose and sizes the shared buffers. Apply then
 * samples the current state, and the previous one during a cross-fade, and writes the mix to the
 * transforms. When nothing is drawn, it poses only the bones whose subtree holds a component that
 * might read the pose, and notes its inputs in last_. WriteSkipped later uses those inputs to pose
 * the other bones.
 */
#include "engine/anim/pose_player.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/animator.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/transform.h"
#include "engine/graphics/blob_shadow.h"
#include "engine/graphics/renderer.h"

namespace engine {

namespace {

// Weight of grid value `at` for a blend value `v` on one axis: a tent
// between the neighbouring grid values, clamped at the ends.
float AxisWeight(const std::vector<float>& grid, float v, float at) {
    // The grid must be sorted and distinct, and `at` must be one of its values, since it is
    // matched exactly. On a grid of -1, 0, 1 a blend value of 0.25 gives 0 to -1, 0.75 to 0 and
    // 0.25 to 1.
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

// Motions that share a coordinate must share one grid value, or AxisWeight would meet an interval
// of zero width.
void AddDistinct(std::vector<float>& values, float v) {
    if (std::find(values.begin(), values.end(), v) == values.end()) values.push_back(v);
}

// Only feeds the picture: nothing reads the pose of what it sits on.
// Animators read parameters, never their object's pose.
bool OnlyDrawn(const Component& c) {
    // A component type missing from this list counts as a reader of the pose, so its object is
    // posed even when nothing draws.
    return dynamic_cast<const Transform*>(&c) || dynamic_cast<const Renderer*>(&c) ||
           dynamic_cast<const BlobShadow*>(&c) || dynamic_cast<const Animator*>(&c);
}

// Counts the objects and components at and below t. CheckContents compares it with the stored
// count to notice additions and removals without judging every component again.
int Contents(const Transform& t) {
    int n = 1 + static_cast<int>(t.gameObject()->components().size());
    for (const Transform* child : t.children()) n += Contents(*child);
    return n;
}

// Looks through the whole subtree, because posing an object also moves everything below it.
bool AnySeen(const Transform& t) {
    for (const auto& c : t.gameObject()->components())
        if (!OnlyDrawn(*c)) return true;
    for (const Transform* child : t.children())
        if (AnySeen(*child)) return true;
    return false;
}

}  // namespace

// The rest pose is whatever the transforms hold at this moment, so binding again after a pose has
// been written would take that pose as rest.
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
            Motion motion{clip, m.x, m.y, {}, {}};
            state.motions.push_back(std::move(motion));
            AddDistinct(state.xs, m.x);
            AddDistinct(state.ys, m.y);
            for (const MotionTrack& track : clip->tracks) {
                if (std::find(paths.begin(), paths.end(), track.path) != paths.end()) continue;
                // An empty path is the animator's own object.
                Transform* t = track.path.empty() ? &root : root.Find(track.path);
                // A missing object still takes a slot. That keeps paths and bones_ index for
                // index, and the warning comes once per path however many clips name it.
                if (!t) {
                    Log::Warning("Animator on \"" + owner + "\": motion \"" + clip->name + "\" moves \"" + track.path +
                                 "\", which is not there");
                    paths.push_back(track.path);
                    bones_.push_back({});
                    continue;
                }
                paths.push_back(track.path);
                Bone bone{t->gameObject(), t->localPosition(), t->localRotation(), false, false};
                JudgeSeen(bone);
                bones_.push_back(bone);
            }
        }
        std::sort(state.xs.begin(), state.xs.end());
        std::sort(state.ys.begin(), state.ys.end());
        // A state is kept even if none of its clips loaded, because Apply addresses states by
        // their position in the list given to Bind.
        states_.push_back(std::move(state));
    }
    // A second pass is needed because the per-bone tables can be sized only once every state has
    // added its bones.
    for (State& state : states_)
        for (Motion& motion : state.motions) {
            motion.trackOfBone.assign(bones_.size(), -1);
            // Two cursors per bone: 2 * b for position and 2 * b + 1 for rotation. They belong to
            // the motion, so two motions that share a clip do not disturb each other's place.
            motion.cursors.assign(2 * bones_.size(), 0);
            for (size_t t = 0; t < motion.clip->tracks.size(); ++t) {
                const MotionTrack& track = motion.clip->tracks[t];
                const size_t bone = static_cast<size_t>(std::find(paths.begin(), paths.end(), track.path) - paths.begin());
                motion.trackOfBone[bone] = static_cast<int>(t);
                // Gathered over all states, so a bone moved in one state is put back to rest in
                // others, while a channel no clip touches is left to other code.
                bones_[bone].positioned |= !track.positions.empty();
                bones_[bone].rotated |= !track.rotations.empty();
            }
        }
    // Sized for the state with the most motions, so Sample can reuse the buffers without growing
    // them.
    size_t most = 0;
    for (const State& s : states_) most = std::max(most, s.motions.size());
    weights_.assign(most, 0.0f);
    clipTimes_.assign(most, 0.0f);
    positions_.assign(bones_.size(), Vector3{});
    fromPositions_.assign(bones_.size(), Vector3{});
    rotations_.assign(bones_.size(), Quaternion::identity());
    fromRotations_.assign(bones_.size(), Quaternion::identity());
    // The noted indices refer to the old states, so a pending WriteSkipped must be dropped.
    last_ = LastApply{};
    TallySeen();
    bool any = false;
    for (const Bone& b : bones_) any |= static_cast<bool>(b.object);
    // With no object found, an empty list makes Apply return at once.
    if (!any) bones_.clear();
}

void PosePlayer::JudgeSeen(Bone& bone) const {
    const GameObject* object = bone.object.get();
    if (!object) return;
    bone.seen = AnySeen(*object->transform());
    // Stored together with the verdict, so a different count later means the verdict may be out of
    // date.
    bone.contents = Contents(*object->transform());
}

void PosePlayer::CheckContents() {
    // What changes below a nested bone changes below the outer one too.
    bool changed = false;
    for (const Bone& bone : bones_)
        if (!bone.seen && !bone.nested && bone.object) changed |= Contents(*bone.object->transform()) != bone.contents;
    if (!changed) return;
    // Only unseen bones are judged again. One already seen stays so until the next Bind, even if
    // its components go away.
    for (Bone& bone : bones_)
        if (!bone.seen) JudgeSeen(bone);
    TallySeen();
}

// Must follow any change to the seen flags, as both the counts and the nesting depend on them.
void PosePlayer::TallySeen() {
    seen_ = unseen_ = 0;
    for (const Bone& bone : bones_)
        if (bone.object) ++(bone.seen ? seen_ : unseen_);
    for (Bone& bone : bones_) {
        bone.nested = false;
        if (bone.seen || !bone.object) continue;
        // Only an unseen outer bone counts, because CheckContents does not look at seen ones.
        // Under a seen parent an unseen bone is therefore checked by itself.
        for (const Transform* up = bone.object->transform()->parent(); up && !bone.nested; up = up->parent())
            for (const Bone& outer : bones_)
                if (&outer != &bone && !outer.seen && outer.object && outer.object->transform() == up) bone.nested = true;
    }
}

// Without a parameter an axis reads 0, so of clips at -1, 0 and 1 the one at 0 plays in full.
void PosePlayer::BlendOf(const State& state, const void* owner, ReadFloat read, float& x, float& y) {
    x = state.blendX ? read(owner, state.blendX) : 0.0f;
    y = state.blendY ? read(owner, state.blendY) : 0.0f;
}

// Fills one entry per bone, or only the seen ones when `all` is false. The other entries then keep
// old values, so Write must be given a matching choice.
void PosePlayer::Sample(const State& state, float time, float x, float y, bool all, std::vector<Vector3>& positions,
                        std::vector<Quaternion>& rotations) {
    const size_t count = state.motions.size();
    if (count == 0) {
        for (size_t b = 0; b < bones_.size(); ++b) {
            positions[b] = bones_[b].restPosition;
            rotations[b] = bones_[b].restRotation;
        }
        return;
    }
    float total = 0.0f;
    for (size_t m = 0; m < count; ++m) {
        const Motion& motion = state.motions[m];
        // The weights need not add up to 1. With motions at (0,0), (1,0) and (0,1) and a blend
        // point of (0.5, 0.5), each gets 0.25; dividing by the total of 0.75 makes each a third.
        weights_[m] = AxisWeight(state.xs, x, motion.x) * AxisWeight(state.ys, y, motion.y);
        total += weights_[m];
    }
    // Reached when the blend point falls on a grid corner with no motion, or when a parameter is
    // NaN. The first motion then plays alone.
    if (!(total > 1e-6f)) {
        std::fill(weights_.begin(), weights_.begin() + static_cast<long>(count), 0.0f);
        weights_[0] = total = 1.0f;
    }
    for (size_t m = 0; m < count; ++m) clipTimes_[m] = state.motions[m].clip->ClipTime(time);
    for (size_t b = 0; b < bones_.size(); ++b) {
        const Bone& bone = bones_[b];
        if (!all && !bone.seen) continue;
        Vector3 p{};
        float q[4] = {0, 0, 0, 0};
        for (size_t m = 0; m < count; ++m) {
            const float w = weights_[m] / total;
            if (w <= 0.0f) continue;
            const Motion& motion = state.motions[m];
            const int t = motion.trackOfBone[b];
            // A clip without a track for this bone contributes the rest pose, so blending toward
            // it draws the bone back to rest.
            const MotionTrack* track = t >= 0 ? &motion.clip->tracks[static_cast<size_t>(t)] : nullptr;
            const float at = clipTimes_[m];
            const bool moved = track && !track->positions.empty(), turned = track && !track->rotations.empty();
            uint32_t* cursor = &motion.cursors[2 * b];
            Vector3 position = bone.restPosition;
            Quaternion r = bone.restRotation;
            // The offset is added along the parent's axes, not turned by the rest rotation: a rest
            // x of 2 and a track x of 0.5 give 2.5. The track's rotation multiplies on the right,
            // so it acts in the bone's own rested frame.
            if (motion.clip->additive) {
                if (moved) position += track->PositionAt(at, cursor[0]);
                if (turned) r = bone.restRotation * track->RotationAt(at, cursor[1]);
            } else {
                if (moved) position = track->PositionAt(at, cursor[0]);
                if (turned) r = track->RotationAt(at, cursor[1]);
            }
            p += position * w;
            // Same hemisphere as what is summed so far, or the blend takes the long way.
            const float sign = q[0] * r.x + q[1] * r.y + q[2] * r.z + q[3] * r.w < 0.0f ? -w : w;
            q[0] += r.x * sign, q[1] += r.y * sign, q[2] += r.z * sign, q[3] += r.w * sign;
        }
        positions[b] = p;
        // A weighted sum of unit quaternions is shorter than one unless they agree, so it has to
        // be normalised.
        rotations[b] = Quaternion(q[0], q[1], q[2], q[3]).normalized();
    }
}

void PosePlayer::Write(float fade, bool fading, bool all, bool onlySkipped) {
    const float f = std::clamp(fade, 0.0f, 1.0f);
    for (size_t b = 0; b < bones_.size(); ++b) {
        const Bone& bone = bones_[b];
        // `onlySkipped` takes precedence over `all` and selects just the unseen bones.
        if (onlySkipped ? bone.seen : !all && !bone.seen) continue;
        GameObject* object = bone.object.get();
        if (!object) continue;
        Transform* t = object->transform();
        // At fade 0 the pose is the previous state's, at 1 the current one's.
        const Vector3 p = fading ? fromPositions_[b] + (positions_[b] - fromPositions_[b]) * f : positions_[b];
        const Quaternion r = fading ? Quaternion::Slerp(fromRotations_[b], rotations_[b], f) : rotations_[b];
        if (bone.positioned) t->SetLocalPosition(p);
        if (bone.rotated) t->SetLocalRotation(r);
    }
}

void PosePlayer::Apply(int state, float time, int previous, float previousTime, float fade, const void* owner,
                       ReadFloat read, bool drawn) {
    if (bones_.empty() || state < 0 || static_cast<size_t>(state) >= states_.size()) return;
    // Has to run before unseen_ and seen_ are used below, since it can turn an unseen bone into a
    // seen one.
    if (!drawn) CheckContents();
    LastApply& last = last_;
    last.state = state;
    last.time = time;
    last.fade = fade;
    last.previous = -1;
    // A drawn call poses every bone and so clears any debt left by earlier undrawn calls.
    last.skipped = !drawn && unseen_ > 0;
    const bool sampled = drawn || seen_ > 0;  // else only what to pose later is noted
    const State& current = states_[static_cast<size_t>(state)];
    // Blend values are stored, not read again later, so WriteSkipped gives the pose of this call
    // even if the parameters change in between.
    BlendOf(current, owner, read, last.x, last.y);
    if (sampled) Sample(current, time, last.x, last.y, drawn, positions_, rotations_);
    // Once the fade reaches 1 the previous state is not sampled at all.
    const bool fading = fade < 1.0f && previous >= 0 && static_cast<size_t>(previous) < states_.size();
    if (fading) {
        last.previous = previous;
        last.previousTime = previousTime;
        const State& from = states_[static_cast<size_t>(previous)];
        BlendOf(from, owner, read, last.previousX, last.previousY);
        if (sampled) Sample(from, previousTime, last.previousX, last.previousY, drawn, fromPositions_, fromRotations_);
    }
    if (sampled) Write(fade, fading, drawn, false);
}

void PosePlayer::WriteSkipped() {
    if (!last_.skipped) return;
    // Cleared first, so a second call does nothing until another undrawn Apply leaves bones
    // behind.
    last_.skipped = false;
    const LastApply& last = last_;
    Sample(states_[static_cast<size_t>(last.state)], last.time, last.x, last.y, true, positions_, rotations_);
    const bool fading = last.previous >= 0;
    if (fading)
        Sample(states_[static_cast<size_t>(last.previous)], last.previousTime, last.previousX, last.previousY, true,
               fromPositions_, fromRotations_);
    // Everything was sampled, but only the unseen bones are written. The seen ones got this pose
    // in Apply, and writing them again would undo any change made to them since.
    Write(last.fade, fading, true, true);
}

}  // namespace engine
