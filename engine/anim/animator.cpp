/*
 * Runs a state machine over named states and parameters and hands the resulting pose to a
 * PosePlayer. Build turns the authored descriptions into runtime lists in which states are
 * referred to by index; -1 means none, or any state as a transition's source. Setters write
 * parameters, and each Advance then takes at most one transition, moves the state's normalized
 * time, follows "next" at the end of a one-shot state and applies the pose. Play and transitions
 * both go through EnterState, which starts the cross-fade. States and parameters are looked up by
 * the hash of their name.
 */
#include "engine/anim/animator.h"

#include <cmath>

#include "engine/anim/animation_service.h"
#include "engine/core/component_registry.h"
#include "engine/core/field_codecs.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"

namespace engine {

template <>
struct FieldCodec<PoseMotionDesc> {
    static void Read(const Json& v, PoseMotionDesc& out, BindContext& ctx) {
        if (!v.is_object()) ctx.Fail("a motion is {\"clip\": name, \"x\": ..., \"y\": ...}");
        for (auto it = v.begin(); it != v.end(); ++it) {
            BindContext::Scope scope(ctx, it.key());
            if (it.key() == "clip") FieldCodec<std::string>::Read(it.value(), out.clip, ctx);
            else if (it.key() == "x") out.x = detail::ReadFloat(it.value(), ctx);
            else if (it.key() == "y") out.y = detail::ReadFloat(it.value(), ctx);
            else ctx.Fail("unknown motion field \"" + it.key() + "\"");
        }
        if (out.clip.empty()) ctx.Fail("a motion needs a \"clip\"");
    }
};
template <>
struct FieldCodec<AnimatorStateDesc> {
    static void Read(const Json& v, AnimatorStateDesc& out, BindContext& ctx) {
        static const FieldSet fields = FieldsOf<AnimatorStateDesc>();
        BindFields(fields, "AnimatorState", &out, v, ctx);
        if (out.name.empty()) ctx.Fail("an animator state needs a name");
        if (!(out.length > 0.0f)) ctx.Fail("state \"" + out.name + "\" needs a length above 0");
    }
};
template <>
struct FieldCodec<AnimatorTransitionDesc> {
    static void Read(const Json& v, AnimatorTransitionDesc& out, BindContext& ctx) {
        static const FieldSet fields = FieldsOf<AnimatorTransitionDesc>();
        BindFields(fields, "AnimatorTransition", &out, v, ctx);
        if (out.to.empty() || out.condition.empty()) ctx.Fail("a transition needs \"to\" and \"condition\"");
    }
};
template <>
struct FieldCodec<AnimatorParameterDesc> {
    static void Read(const Json& v, AnimatorParameterDesc& out, BindContext& ctx) {
        static const FieldSet fields = FieldsOf<AnimatorParameterDesc>();
        BindFields(fields, "AnimatorParameter", &out, v, ctx);
        if (out.name.empty()) ctx.Fail("an animator parameter needs a name");
        const int t = static_cast<int>(out.type);
        if (t < 0 || t > 3) ctx.Fail("parameter type must be 0 (float), 1 (int), 2 (bool) or 3 (trigger)");
    }
};

void AnimatorStateDesc::DeclareFields(Fields<AnimatorStateDesc>& f) {
    f("name", &AnimatorStateDesc::name)("length", &AnimatorStateDesc::length)("loop", &AnimatorStateDesc::loop)(
        "speed", &AnimatorStateDesc::speed)("next", &AnimatorStateDesc::next)("motions", &AnimatorStateDesc::motions)(
        "blendX", &AnimatorStateDesc::blendX)("blendY", &AnimatorStateDesc::blendY);
}
void AnimatorTransitionDesc::DeclareFields(Fields<AnimatorTransitionDesc>& f) {
    f("from", &AnimatorTransitionDesc::from)("to", &AnimatorTransitionDesc::to)(
        "condition", &AnimatorTransitionDesc::condition)("value", &AnimatorTransitionDesc::value);
}
void AnimatorParameterDesc::DeclareFields(Fields<AnimatorParameterDesc>& f) {
    f("name", &AnimatorParameterDesc::name)("type", &AnimatorParameterDesc::type)(
        "default", &AnimatorParameterDesc::defaultValue);
}
void Animator::DeclareFields(Fields<Animator>& f) {
    f("_crossFade", &Animator::_crossFade);
    f("_states", &Animator::_states)("_transitions", &Animator::_transitions)("_parameters", &Animator::_parameters)(
        "_defaultState", &Animator::_defaultState)("_speed", &Animator::_speed)("_updateMode", &Animator::_updateMode);
}
ENGINE_REGISTER_COMPONENT(Animator);

bool AnimatorStateInfo::IsName(std::string_view name) const { return shortNameHash == Animator::StringToHash(name); }

// 32-bit FNV-1a over the bytes, so names are case-sensitive. The cast to uint8_t keeps bytes above
// 127 from being sign-extended where char is signed, which would make the hash differ between
// platforms.
int Animator::StringToHash(std::string_view name) {
    uint32_t h = 2166136261u;
    for (char c : name) {
        h ^= static_cast<uint8_t>(c);
        h *= 16777619u;
    }
    return static_cast<int>(h);
}

void Animator::Awake() {
    speed_ = _speed;
    updateMode_ = _updateMode;
    Build();
}

void Animator::OnEnable() { Runtime::Current().Service<AnimationService>().Add(this); }

void Animator::OnDisable() {
    if (auto* service = Runtime::Current().FindService<AnimationService>()) service->Remove(this);
    // What was left unposed while nothing drew stays where it would be.
    pose_.WriteSkipped();
}

void Animator::SetStates(std::vector<AnimatorStateDesc> states, std::vector<AnimatorTransitionDesc> transitions,
                         std::string defaultState) {
    _states = std::move(states);
    _transitions = std::move(transitions);
    _defaultState = std::move(defaultState);
    Build();
}

void Animator::AddParameter(std::string_view name, AnimatorControllerParameterType type, float defaultValue) {
    // Touch leaves an existing parameter's type alone, so it is set here as well. One default
    // fills all three slots: 2.7 gives 2.7, 2 and true, and a trigger with a nonzero default
    // starts out set.
    Parameter& p = Touch(StringToHash(name), type);
    p.type = type;
    p.f = defaultValue;
    p.i = static_cast<int>(defaultValue);
    p.b = defaultValue != 0.0f;
}

// The order matters: states must be listed before names can be resolved to indexes, and "next",
// the transitions and the default state all store such indexes.
void Animator::Build() {
    // Parameters already written from code survive a rebuild.
    for (const AnimatorParameterDesc& d : _parameters)
        if (!FindParameter(StringToHash(d.name))) AddParameter(d.name, d.type, d.defaultValue);

    states_.clear();
    for (const AnimatorStateDesc& d : _states) {
        const int hash = StringToHash(d.name);
        if (FindState(hash) >= 0) {
            Log::Warning("Animator on \"" + std::string(gameObject() ? gameObject()->name() : "") +
                             "\": duplicate state \"" + d.name + "\" ignored",
                         this);
            continue;
        }
        // States given through SetStates have not passed the codec's check, so a length that is
        // not positive becomes 1 here; Advance divides by it.
        states_.push_back({hash, d.name, d.length > 0.0f ? d.length : 1.0f, d.speed, d.loop, -1});
    }
    auto resolve = [this](const std::string& name, const char* what) {
        const int index = FindState(StringToHash(name));
        if (index < 0)
            Log::Warning("Animator on \"" + std::string(gameObject() ? gameObject()->name() : "") + "\": " + what +
                             " names unknown state \"" + name + "\"",
                         this);
        return index;
    };
    for (size_t i = 0; i < _states.size() && i < states_.size(); ++i) {
        State& s = states_[static_cast<size_t>(FindState(StringToHash(_states[i].name)))];
        if (!_states[i].next.empty()) s.next = resolve(_states[i].next, "\"next\"");
    }
    transitions_.clear();
    for (const AnimatorTransitionDesc& d : _transitions) {
        Transition t;
        t.from = d.from.empty() ? -1 : resolve(d.from, "a transition");
        t.to = resolve(d.to, "a transition");
        // An unknown source also resolves to -1, which would read as any state, so such a
        // transition is dropped instead.
        if ((!d.from.empty() && t.from < 0) || t.to < 0) continue;
        t.condition = StringToHash(d.condition);
        t.value = d.value;
        transitions_.push_back(t);
    }
    int start = states_.empty() ? -1 : 0;
    if (!_defaultState.empty()) {
        const int index = resolve(_defaultState, "the default state");
        if (index >= 0) start = index;
    }
    current_ = start;
    normalizedTime_ = 0.0f;
    // Old indexes mean nothing in the new state list, so the fade's source is cleared and the
    // motions are gathered again at the next ApplyPose.
    previous_ = -1;
    poseBound_ = false;
    built_ = true;
}

int Animator::FindState(int hash) const {
    for (size_t i = 0; i < states_.size(); ++i)
        if (states_[i].hash == hash) return static_cast<int>(i);
    return -1;
}

Animator::Parameter* Animator::FindParameter(int hash) {
    for (Parameter& p : parameters_)
        if (p.hash == hash) return &p;
    return nullptr;
}
const Animator::Parameter* Animator::FindParameter(int hash) const {
    for (const Parameter& p : parameters_)
        if (p.hash == hash) return &p;
    return nullptr;
}

// Undeclared parameters come into being on first write, so code can drive
// an animator whose content has not been authored yet.
Animator::Parameter& Animator::Touch(int hash, AnimatorControllerParameterType type) {
    // The type applies only to a new parameter; an existing one keeps its own. The returned
    // reference points into a vector, so adding another parameter can invalidate it.
    if (Parameter* p = FindParameter(hash)) return *p;
    Parameter p;
    p.hash = hash;
    p.type = type;
    parameters_.push_back(p);
    return parameters_.back();
}

void Animator::SetFloat(int id, float value) {
    // NaN and infinity are turned away before Touch, so they neither overwrite the value nor
    // create the parameter.
    if (!std::isfinite(value)) return;
    Touch(id, AnimatorControllerParameterType::Float).f = value;
}

void Animator::SetFloat(int id, float value, float dampTime, float deltaTime) {
    if (!std::isfinite(value)) return;
    Parameter& p = Touch(id, AnimatorControllerParameterType::Float);
    if (!(dampTime > 0.0f)) {
        p.f = value;
        return;
    }
    if (!(deltaTime > 0.0f)) return;
    // Exponential approach: with dampTime 0.1 and deltaTime 0.1, going from 0 to 1 gives 1 -
    // exp(-1), about 0.63. Two steps of 0.05 reach the same value, so the result does not depend
    // on the frame rate.
    p.f = value + (p.f - value) * std::exp(-deltaTime / dampTime);
}

float Animator::GetFloat(int id) const {
    const Parameter* p = FindParameter(id);
    return p ? p->f : 0.0f;
}
// Float, int and bool values lie in separate slots with no conversion: SetInteger(id, 3) changes
// what GetInteger returns, but not GetFloat or GetBool.
void Animator::SetInteger(int id, int value) { Touch(id, AnimatorControllerParameterType::Int).i = value; }
int Animator::GetInteger(int id) const {
    const Parameter* p = FindParameter(id);
    return p ? p->i : 0;
}
void Animator::SetBool(int id, bool value) { Touch(id, AnimatorControllerParameterType::Bool).b = value; }
bool Animator::GetBool(int id) const {
    const Parameter* p = FindParameter(id);
    return p && p->b;
}
void Animator::SetTrigger(int id) { Touch(id, AnimatorControllerParameterType::Trigger).b = true; }
void Animator::ResetTrigger(int id) {
    if (Parameter* p = FindParameter(id)) p->b = false;
}
bool Animator::IsTriggerSet(int id) const {
    const Parameter* p = FindParameter(id);
    return p && p->type == AnimatorControllerParameterType::Trigger && p->b;
}

void Animator::Play(std::string_view stateName, int layer, float normalizedTime) {
    Play(StringToHash(stateName), layer, normalizedTime);
}

// Hash 0 stands for the current state, which lets a caller restart it or move its time. Entering
// another state begins a cross-fade; entering the current one only sets its time.
void Animator::Play(int stateHash, int layer, float normalizedTime) {
    if (!built_) Build();
    if (layer != -1 && layer != 0) {
        Log::Warning("Animator.Play: layer " + std::to_string(layer) + " does not exist", this);
        return;
    }
    const int index = stateHash == 0 ? current_ : FindState(stateHash);
    if (index < 0) {
        Log::Warning("Animator.Play: state could not be found on \"" +
                         std::string(gameObject() ? gameObject()->name() : "") + "\"",
                     this);
        return;
    }
    // Negative infinity means no particular time: a state already playing keeps its own, and
    // another starts at 0. NaN and positive infinity fall through and start the state at 0.
    if (std::isinf(normalizedTime) && normalizedTime < 0.0f) {
        if (index != current_) EnterState(index, 0.0f);
        return;
    }
    EnterState(index, std::isfinite(normalizedTime) ? normalizedTime : 0.0f);
}

bool Animator::HasState(int layer, int stateHash) const {
    return (layer == 0 || layer == -1) && FindState(stateHash) >= 0;
}

void Animator::EnterState(int index, float normalizedTime) {
    // The outgoing state lives on as the fade's source with its own time. Only one source is kept,
    // so a change in mid-fade drops the older one. Re-entering the current state leaves a running
    // fade alone.
    if (index != current_) {
        previous_ = current_;
        previousTime_ = normalizedTime_;
        fadeElapsed_ = 0.0f;
    }
    current_ = index;
    normalizedTime_ = normalizedTime;
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
    AnimatorStateInfo info;
    if (layer != 0 || current_ < 0) return info;
    const State& s = states_[static_cast<size_t>(current_)];
    info.shortNameHash = s.hash;
    info.fullPathHash = s.hash;
    // Not wrapped for loops: a looping state started at 0 reads 2.25 a quarter into its third
    // pass.
    info.normalizedTime = normalizedTime_;
    info.length = s.length;
    info.speed = s.speed;
    info.loop = s.loop;
    return info;
}

std::string_view Animator::currentStateName() const {
    // The view points into states_, so it holds only until the next Build.
    return current_ < 0 ? std::string_view{} : std::string_view(states_[static_cast<size_t>(current_)].name);
}

bool Animator::TakeTransition() {
    // Tried in authored order, and the first that fits wins. Only trigger and bool parameters are
    // tested. A trigger is cleared here only by the transition it fires, so one that fits nothing
    // yet stays set for later frames; a bool is left as it is.
    for (const Transition& t : transitions_) {
        if (t.from >= 0 && t.from != current_) continue;
        if (t.from < 0 && t.to == current_) continue;  // an any-state transition does not re-enter itself
        Parameter* p = FindParameter(t.condition);
        if (!p) continue;
        if (p->type == AnimatorControllerParameterType::Trigger) {
            if (!p->b) continue;
            p->b = false;  // consumed
        } else if (p->type == AnimatorControllerParameterType::Bool) {
            if (p->b != t.value) continue;
        } else {
            continue;
        }
        EnterState(t.to, 0.0f);
        return true;
    }
    return false;
}

void Animator::Advance(float deltaTime, bool drawn) {
    if (current_ < 0) return;
    TakeTransition();
    // Fetched after TakeTransition, which may have changed current_; a state entered there already
    // receives this frame's time.
    const State& s = states_[static_cast<size_t>(current_)];
    // With a length of 0.5, both speeds at 1 and a deltaTime of 0.1, this adds 0.2.
    normalizedTime_ += deltaTime * speed_ * s.speed / s.length;
    // Time beyond the end is not carried over: 1.1 becomes 0 in the next state. A one-shot state
    // with no successor stays current, and its time runs on past 1.
    if (!s.loop && normalizedTime_ >= 1.0f && s.next >= 0) EnterState(s.next, 0.0f);
    ApplyPose(deltaTime, drawn);
}

void Animator::ApplyPose(float deltaTime, bool drawn) {
    if (!poseBound_) {
        // Bound on first use, when the children the motions move exist.
        poseBound_ = true;
        std::vector<PosePlayer::StateMotions> motions;
        bool any = false;
        // Every state gets an entry, even without motions, so that the indexes match states_;
        // Apply is given current_ and previous_. The first description with a matching hash is the
        // one Build kept.
        for (const State& state : states_) {
            PosePlayer::StateMotions m;
            for (const AnimatorStateDesc& d : _states)
                if (StringToHash(d.name) == state.hash) {
                    m.motions = d.motions;
                    m.blendX = d.blendX.empty() ? 0 : StringToHash(d.blendX);
                    m.blendY = d.blendY.empty() ? 0 : StringToHash(d.blendY);
                    break;
                }
            any |= !m.motions.empty();
            motions.push_back(std::move(m));
        }
        if (any) pose_.Bind(*transform(), motions, gameObject() ? std::string(gameObject()->name()) : std::string());
    }
    if (pose_.empty() || current_ < 0) return;
    fadeElapsed_ += deltaTime;
    // With _crossFade at 0.2 and 0.05 elapsed, the fade stands at 0.25. Zero or less gives 1 at
    // once, which means no fade.
    const float fade = _crossFade > 0.0f ? fadeElapsed_ / _crossFade : 1.0f;
    if (previous_ >= 0 && fade < 1.0f) {
        const State& p = states_[static_cast<size_t>(previous_)];
        // The outgoing state keeps running while it fades, by the same formula as in Advance.
        previousTime_ += deltaTime * speed_ * p.speed / p.length;
    }
    // The callback lets the pose read blend parameters by hash through GetFloat, so one that was
    // never declared or written counts as 0.
    pose_.Apply(
        current_, normalizedTime_, previous_, previousTime_, fade, this,
        [](const void* owner, int hash) { return static_cast<const Animator*>(owner)->GetFloat(hash); }, drawn);
}

}  // namespace engine
