#pragma once
// Animator: a small state machine over named states plus a parameter
// block (floats, ints, bools, triggers) that game code writes and the
// transitions read. States carry only timing (length, loop); there is no
// pose sampling here, so the renderer and gameplay see state names and
// normalised times.
//
// Authored shape:
//   "_states": [{"name": "Ride", "length": 1, "loop": true},
//               {"name": "Kickflip", "length": 0.6, "next": "Ride"}],
//   "_transitions": [{"from": "", "to": "Kickflip", "condition": "Kickflip"}],
//   "_parameters": [{"name": "Speed", "type": 0, "default": 0}]
// A transition with an empty "from" applies in any state. Its condition
// names a parameter: a trigger fires it (and is consumed), a bool fires it
// while it equals "value". A non-looping state with a "next" moves there
// when it ends; without one it holds its last frame.
//
// A state may also pose the object's children: "motions" lists motion
// clips (assets/motions), blended by the float parameters "blendX" and
// "blendY" at each clip's "x" and "y":
//   {"name": "Ride", "length": 1, "loop": true, "blendX": "Horizontal",
//    "motions": [{"clip": "RideLeft", "x": -1}, {"clip": "Ride"}, {"clip": "RideRight", "x": 1}]}
// A change of state cross-fades the pose over "_crossFade" seconds.
//
// Animators advance once a frame, after routines and before late-frame
// hooks, by scaled time (or unscaled time in UnscaledTime mode).
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/pose_player.h"
#include "engine/core/component.h"
#include "engine/core/fields.h"

namespace engine {

enum class AnimatorControllerParameterType : int32_t { Float = 0, Int = 1, Bool = 2, Trigger = 3 };
enum class AnimatorUpdateMode : int32_t { Normal = 0, UnscaledTime = 2 };

struct AnimatorStateDesc {
    std::string name;
    float length = 1.0f;  // seconds at speed 1
    bool loop = false;
    float speed = 1.0f;
    std::string next;  // where a finished non-looping state goes
    std::vector<PoseMotionDesc> motions;
    std::string blendX, blendY;  // float parameters the motions blend by
    static void DeclareFields(Fields<AnimatorStateDesc>& f);
};

struct AnimatorTransitionDesc {
    std::string from;  // empty: any state
    std::string to;
    std::string condition;  // parameter name
    bool value = true;      // for bool conditions
    static void DeclareFields(Fields<AnimatorTransitionDesc>& f);
};

struct AnimatorParameterDesc {
    std::string name;
    AnimatorControllerParameterType type = AnimatorControllerParameterType::Float;
    float defaultValue = 0.0f;  // bools and triggers: non-zero is set
    static void DeclareFields(Fields<AnimatorParameterDesc>& f);
};

struct AnimatorStateInfo {
    int shortNameHash = 0;
    int fullPathHash = 0;
    float normalizedTime = 0.0f;  // grows past 1; the whole part counts loops
    float length = 0.0f;
    float speed = 1.0f;
    bool loop = false;
    bool IsName(std::string_view name) const;
};

class Animator : public Component {
    ENGINE_COMPONENT(Animator)
public:
    Animator() = default;

    // Stable across runs and machines (FNV-1a over the bytes).
    static int StringToHash(std::string_view name);

    void SetFloat(int id, float value);
    void SetFloat(std::string_view name, float value) { SetFloat(StringToHash(name), value); }
    // Moves the parameter toward `value`: after t seconds of calls the
    // remaining gap is gap0 * exp(-t / dampTime), whatever the frame rate.
    void SetFloat(int id, float value, float dampTime, float deltaTime);
    void SetFloat(std::string_view name, float value, float dampTime, float deltaTime) {
        SetFloat(StringToHash(name), value, dampTime, deltaTime);
    }
    float GetFloat(int id) const;
    float GetFloat(std::string_view name) const { return GetFloat(StringToHash(name)); }
    void SetInteger(int id, int value);
    int GetInteger(int id) const;
    void SetBool(int id, bool value);
    void SetBool(std::string_view name, bool value) { SetBool(StringToHash(name), value); }
    bool GetBool(int id) const;
    bool GetBool(std::string_view name) const { return GetBool(StringToHash(name)); }
    // A trigger stays set until a transition consumes it or it is reset.
    void SetTrigger(int id);
    void SetTrigger(std::string_view name) { SetTrigger(StringToHash(name)); }
    void ResetTrigger(int id);
    void ResetTrigger(std::string_view name) { ResetTrigger(StringToHash(name)); }
    bool IsTriggerSet(int id) const;  // for tests and tools
    bool HasParameter(int id) const { return FindParameter(id) != nullptr; }

    // Plays a state at once. hash 0 means the current state; layer -1 or 0
    // is the only layer. normalizedTime -infinity (the default) restarts a
    // state that is not already current and keeps the time of one that is.
    static constexpr float kKeepTime = -std::numeric_limits<float>::infinity();
    void Play(std::string_view stateName, int layer = -1, float normalizedTime = kKeepTime);
    void Play(int stateHash, int layer = -1, float normalizedTime = kKeepTime);
    bool HasState(int layer, int stateHash) const;

    AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const;
    std::string_view currentStateName() const;
    int layerCount() const { return 1; }

    float speed() const { return speed_; }
    void SetSpeed(float speed) { speed_ = speed; }
    AnimatorUpdateMode updateMode() const { return updateMode_; }
    void SetUpdateMode(AnimatorUpdateMode mode) { updateMode_ = mode; }

    // Advances transitions and time and poses the children; the animation
    // service calls it. With `drawn` false (nothing draws the frames) only
    // the children something else sees are posed, and the rest get the
    // full pose when the animator is disabled.
    void Advance(float deltaTime, bool drawn = true);
    // Children the motions pose, and of them those posed while nothing draws.
    int posedCount() const { return pose_.boneCount(); }
    int posedUndrawnCount() const { return pose_.seenBoneCount(); }

    // Building from code (tests, tools). Rebuilds the state machine.
    void SetStates(std::vector<AnimatorStateDesc> states, std::vector<AnimatorTransitionDesc> transitions = {},
                   std::string defaultState = {});
    void AddParameter(std::string_view name, AnimatorControllerParameterType type, float defaultValue = 0.0f);

    static void DeclareFields(Fields<Animator>& f);

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    struct State {
        int hash = 0;
        std::string name;
        float length = 1.0f;
        float speed = 1.0f;
        bool loop = false;
        int next = -1;  // state index
    };
    struct Transition {
        int from = -1;  // -1: any state
        int to = 0;
        int condition = 0;  // parameter hash
        bool value = true;
    };
    struct Parameter {
        int hash = 0;
        AnimatorControllerParameterType type = AnimatorControllerParameterType::Float;
        float f = 0.0f;
        int i = 0;
        bool b = false;
    };

    void Build();
    int FindState(int hash) const;
    Parameter* FindParameter(int hash);
    const Parameter* FindParameter(int hash) const;
    Parameter& Touch(int hash, AnimatorControllerParameterType type);
    void EnterState(int index, float normalizedTime);
    bool TakeTransition();

    // Authored.
    std::vector<AnimatorStateDesc> _states;
    std::vector<AnimatorTransitionDesc> _transitions;
    std::vector<AnimatorParameterDesc> _parameters;
    std::string _defaultState;
    float _speed = 1.0f;
    AnimatorUpdateMode _updateMode = AnimatorUpdateMode::Normal;

    std::vector<State> states_;
    std::vector<Transition> transitions_;
    std::vector<Parameter> parameters_;
    void ApplyPose(float deltaTime, bool drawn);

    float _crossFade = 0.15f;
    PosePlayer pose_;
    bool poseBound_ = false;
    int previous_ = -1;  // the state the pose fades from
    float previousTime_ = 0.0f;
    float fadeElapsed_ = 0.0f;

    int current_ = -1;
    float normalizedTime_ = 0.0f;
    float speed_ = 1.0f;
    AnimatorUpdateMode updateMode_ = AnimatorUpdateMode::Normal;
    bool built_ = false;
};

}  // namespace engine
