#pragma once
// A motion clip: keyframed local positions and rotations of named
// transforms below an animator, sampled by the animator's pose player.
//
// Asset file assets/motions/NAME.json:
//   {"length": 1.0, "loop": true,
//    "tracks": [{"path": "Pelvis/Hips", "rotation": [[0, x, y, z], [0.5, x, y, z]],
//                "position": [[0, x, y, z]]}]}
// Keys are [time in seconds, then the value], in time order: positions in
// local units, rotations as Euler degrees (three numbers) or a unit
// quaternion (x, y, z, w). A looping clip should end where it starts.
// An "additive" clip moves each transform from where it was authored
// (positions added, rotations applied after), so one clip fits objects
// placed differently.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/fields.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"

namespace engine {

struct MotionTrack {
    std::string path;  // from the animator's object, slash-separated
    std::vector<float> positionTimes;
    std::vector<Vector3> positions;
    std::vector<float> rotationTimes;
    std::vector<Quaternion> rotations;

    // What a spherical blend from one rotation key to the next needs that
    // does not depend on how far between them (made by Prepare): the next
    // key on the near side of the first, and the angle between them.
    struct RotationSpan {
        Quaternion to;
        float theta = 0.0f, sinTheta = 0.0f;
        bool nearlyEqual = true;  // close enough to blend linearly
    };
    std::vector<RotationSpan> rotationSpans;

    // Works out the rotation spans; the loader calls it.
    void Prepare();

    // The value at `t` seconds (held before the first key, after the last),
    // exactly as Quaternion::Slerp between the keys would give it. `cursor`
    // remembers the key pair last used, so a clip played forward finds its
    // keys without a search; any value is a valid start.
    Vector3 PositionAt(float t, uint32_t& cursor) const;
    Quaternion RotationAt(float t, uint32_t& cursor) const;
    Vector3 PositionAt(float t) const {
        uint32_t cursor = 0;
        return PositionAt(t, cursor);
    }
    Quaternion RotationAt(float t) const {
        uint32_t cursor = 0;
        return RotationAt(t, cursor);
    }
};

struct MotionClip {
    std::string name;
    float length = 1.0f;
    bool loop = true;
    bool additive = false;
    std::vector<MotionTrack> tracks;

    // Loads assets/motions/NAME.json once; null (logged, naming the file
    // and the place in it) when it is missing or malformed.
    static std::shared_ptr<const MotionClip> Load(std::string_view name);
    static MotionClip Read(const Json& json, BindContext& ctx);
    // Seconds into the clip for a state's normalised time.
    float ClipTime(float normalizedTime) const;
};

}  // namespace engine
