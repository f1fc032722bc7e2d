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
    void Apply(int state, float time, int previous, float previousTime, float fade, const void* owner,
               ReadFloat read);

private:
    struct Motion {
        std::shared_ptr<const MotionClip> clip;
        float x = 0.0f, y = 0.0f;
        std::vector<int> trackOfBone;  // -1: the bone keeps its rest pose in this clip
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
    };

    void Sample(const State& state, float time, const void* owner, ReadFloat read, std::vector<Vector3>& positions,
                std::vector<Quaternion>& rotations);

    std::vector<State> states_;
    std::vector<Bone> bones_;
    std::vector<Vector3> positions_, fromPositions_;
    std::vector<Quaternion> rotations_, fromRotations_;
    std::vector<float> weights_;
};

}  // namespace engine
