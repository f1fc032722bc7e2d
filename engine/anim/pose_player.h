#pragma once
// Poses an animator's object: each state's motion clips, blended by up to
// two float parameters (a grid of clips, weighted bilinearly between the
// nearest ones on each axis), written to the local positions and rotations
// of the named transforms below the animator. When the state changes the
// old pose fades into the new one over a short cross-fade.
//
// Everything is bound once (transforms found, per clip which track moves
// which transform); a warm frame samples and writes without allocating.
// Transforms no track names are never touched.
//
// While nothing draws, a transform whose part of the hierarchy holds only
// drawn things (renderers, blob shadows, animators, empty transforms) is
// neither sampled nor written: only what something else can see moves
// (colliders, bodies, particle emitters, game components). What such a transform
// holds is checked again whenever the number of objects or components
// below it changes. The skipped transforms get the full pose when drawing
// resumes, and when the pose player is told to write it all (an animator
// that stops), so they are left where they would have been.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/motion_clip.h"
#include "engine/core/object.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"

namespace engine {

class GameObject;
class Transform;

struct PoseMotionDesc {
    std::string clip;
    float x = 0.0f;
    float y = 0.0f;
};

class PosePlayer {
public:
    struct StateMotions {
        std::vector<PoseMotionDesc> motions;
        int blendX = 0, blendY = 0;  // parameter hashes, 0 for none
    };
    // Reads a float parameter by hash.
    using ReadFloat = float (*)(const void* owner, int hash);

    // Loads the clips and binds them below `root`; a missing clip or
    // transform is logged (naming `owner`) and left out.
    void Bind(Transform& root, const std::vector<StateMotions>& states, const std::string& owner);
    bool empty() const { return bones_.empty(); }

    // Writes the pose of `state` at `time` (normalised), faded in from
    // `previous` at `previousTime` by `fade` (1: the new state alone).
    // With `drawn` false only the transforms something else sees are posed.
    void Apply(int state, float time, int previous, float previousTime, float fade, const void* owner, ReadFloat read,
               bool drawn = true);
    // Writes the transforms the last Apply skipped, with the pose it had.
    void WriteSkipped();

    // Bound transforms, and of them those posed while nothing draws (tests).
    int boneCount() const { return static_cast<int>(bones_.size()); }
    int seenBoneCount() const { return seen_; }

private:
    struct Motion {
        std::shared_ptr<const MotionClip> clip;
        float x = 0.0f, y = 0.0f;
        std::vector<int> trackOfBone;  // -1: the bone keeps its rest pose in this clip
        // Per bone, the key pairs last used: position, then rotation.
        mutable std::vector<uint32_t> cursors;
    };
    struct State {
        std::vector<Motion> motions;
        std::vector<float> xs, ys;  // distinct grid values, sorted
        int blendX = 0, blendY = 0;
    };
    struct Bone {
        Ref<GameObject> object;
        Vector3 restPosition;
        Quaternion restRotation;
        bool positioned = false, rotated = false;
        // Something other than drawing sees it (always so for a missing one).
        bool seen = true;
        int contents = 0;  // objects and components below it when `seen` was judged
        bool nested = false;  // below another bone that is not seen
    };
    // What the last Apply was asked, to pose what it skipped later.
    struct LastApply {
        int state = -1, previous = -1;
        float time = 0.0f, previousTime = 0.0f, fade = 1.0f;
        float x = 0.0f, y = 0.0f, previousX = 0.0f, previousY = 0.0f;
        bool skipped = false;
    };

    void JudgeSeen(Bone& bone) const;
    void CheckContents();
    // Counts the seen and unseen bones and marks the nested unseen ones.
    void TallySeen();
    // Blend values of a state now.
    static void BlendOf(const State& state, const void* owner, ReadFloat read, float& x, float& y);
    void Sample(const State& state, float time, float x, float y, bool all, std::vector<Vector3>& positions,
                std::vector<Quaternion>& rotations);
    void Write(float fade, bool fading, bool all, bool onlySkipped);

    std::vector<State> states_;
    std::vector<Bone> bones_;
    std::vector<Vector3> positions_, fromPositions_;
    std::vector<Quaternion> rotations_, fromRotations_;
    std::vector<float> weights_;
    std::vector<float> clipTimes_;
    int seen_ = 0, unseen_ = 0;  // bound transforms that something sees, and the rest
    LastApply last_;
};

}  // namespace engine
