/*
 * Plays clips, sets of curves over time, on an object and the objects below it. Each clip becomes
 * a state with its own time, speed and wrap mode. Play binds the clip's curves to the components
 * they change; Advance then moves the time and Sample writes the values through those bindings, so
 * no lookup by path is needed per frame. A binding belongs to the curve with the same index, which
 * is why new curves call for a new Bind.
 */
#include "engine/anim/animation.h"

#include <cmath>

#include "engine/anim/animation_service.h"
#include "engine/core/component_registry.h"
#include "engine/core/field_codecs.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/transform.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"

namespace engine {

// The strings are the keys used in scene data, so renaming one cuts off the scenes that use it.
void Animation::DeclareFields(Fields<Animation>& f) {
    f("_clips", &Animation::_clips)("_clip", &Animation::_clip)("_playAutomatically", &Animation::_playAutomatically)(
        "_wrapMode", &Animation::_wrapMode)("_unscaledTime", &Animation::_unscaledTime);
}
ENGINE_REGISTER_COMPONENT(Animation);

float AnimationState::WrappedTime() const {
    const float len = clip_.length;
    switch (wrapMode_) {
        case WrapMode::Loop: return time_ - std::floor(time_ / len) * len;
        case WrapMode::PingPong: {
            const float t = time_ - std::floor(time_ / (2 * len)) * 2 * len;
            return t <= len ? t : 2 * len - t;
        }
        default: return time_ < 0 ? 0 : (time_ > len ? len : time_);
    }
}

void Animation::Awake() {
    for (const AnimationClip& clip : _clips) AddClip(clip);
    // Without a default set in the scene, the first clip added becomes it.
    if (_clip.empty() && !states_.empty()) _clip = states_.front()->name();
}

void Animation::OnEnable() {
    Runtime::Current().Service<AnimationService>().Add(this);
    // OnDisable leaves times and playing flags alone, so a clip that was under way goes on where
    // it was when the component is enabled again, instead of starting over.
    if (_playAutomatically && !_clip.empty() && !isPlaying()) Play();
}

void Animation::OnDisable() {
    // Uses the lookup that may find nothing: without a service there is no list to leave.
    if (auto* service = Runtime::Current().FindService<AnimationService>()) service->Remove(this);
}

void Animation::AddClip(const AnimationClip& clip) {
    // A clip with a known name replaces the old one inside the same state, which keeps its time,
    // speed and wrap mode. The old bindings match the old curves, so they go; a playing state is
    // bound again at once, a stopped one at its next Play.
    if (AnimationState* existing = GetState(clip.name)) {
        existing->clip_ = clip;
        existing->missingReported_ = false;
        existing->bindings_.clear();
        if (existing->playing_) Bind(*existing);
        return;
    }
    auto state = std::make_unique<AnimationState>();
    state->clip_ = clip;
    // Room for the clip's bindings now, so its first play allocates nothing.
    state->bindings_.reserve(clip.curves.size());
    // WrappedTime divides by the length. The negated test also catches NaN, which a plain `<= 0`
    // would let through.
    if (!(state->clip_.length > 0.0f)) state->clip_.length = 1.0f;
    // The clip's own mode wins, then the component's, then Once. A state therefore does not start
    // out with Default, and Advance can test for Once alone.
    WrapMode mode = clip.wrapMode != WrapMode::Default ? clip.wrapMode : _wrapMode;
    state->wrapMode_ = mode == WrapMode::Default ? WrapMode::Once : mode;
    states_.push_back(std::move(state));
}

AnimationState* Animation::GetState(std::string_view name) {
    for (auto& s : states_)
        if (s->name() == name) return s.get();
    return nullptr;
}

bool Animation::Play() {
    if (_clip.empty()) {
        Log::Warning("Animation on \"" + std::string(gameObject()->name()) + "\" has no default clip", this);
        return false;
    }
    return Play(_clip);
}

// Only one clip plays at a time: the others are stopped and rewound. Playing a clip that already
// plays does not restart it, and still returns true.
bool Animation::Play(std::string_view name) {
    AnimationState* target = GetState(name);
    if (!target) {
        Log::Warning("Animation on \"" + std::string(gameObject()->name()) + "\": no clip named \"" +
                         std::string(name) + "\"",
                     this);
        return false;
    }
    for (auto& s : states_)
        if (s.get() != target && s->playing_) Stop(s->name());
    if (!target->playing_) {
        // A clip with negative speed runs backwards, so it starts at its end.
        target->time_ = target->speed_ < 0.0f ? target->length() : 0.0f;
        Bind(*target);
    }
    target->playing_ = true;
    return true;
}

// Writes no pose: the objects stay as they were last sampled.
void Animation::Stop() {
    for (auto& s : states_) {
        s->playing_ = false;
        s->time_ = 0.0f;
    }
}

void Animation::Stop(std::string_view name) {
    if (AnimationState* s = GetState(name)) {
        s->playing_ = false;
        s->time_ = 0.0f;
    }
}

void Animation::Rewind(std::string_view name) {
    if (AnimationState* s = GetState(name)) s->time_ = 0.0f;
}

bool Animation::isPlaying() const {
    for (const auto& s : states_)
        if (s->playing_) return true;
    return false;
}

bool Animation::IsPlaying(std::string_view name) const {
    for (const auto& s : states_)
        if (s->name() == name) return s->playing_;
    return false;
}

void Animation::Advance(float deltaTime) {
    for (auto& sp : states_) {
        AnimationState& s = *sp;
        if (!s.playing_) continue;
        s.time_ += deltaTime * s.speed_;
        // Which end counts depends on the direction. At length 1, a time of 0.98 plus a step of
        // 0.05 gives 1.03, which is past the end; running backwards, the end is 0.
        const bool ended = s.speed_ >= 0.0f ? s.time_ >= s.length() : s.time_ <= 0.0f;
        if (!ended || s.wrapMode_ != WrapMode::Once) {
            // Loop and PingPong keep counting; ClampForever holds at its end.
            Sample(s, s.WrappedTime());
            continue;
        }
        // A finished one-shot clip leaves its last pose, then stops and
        // rewinds.
        Sample(s, s.speed_ >= 0.0f ? s.length() : 0.0f);
        s.playing_ = false;
        s.time_ = 0.0f;
    }
}

// Writes the pose at the current time without moving it on.
void Animation::Sample() {
    for (auto& s : states_)
        if (s->playing_) Sample(*s, s->WrappedTime());
}

// Finds the target of each curve once, when play starts. A curve whose object or component is
// missing keeps an empty binding, which Sample skips, so the rest of the clip still plays.
void Animation::Bind(AnimationState& state) {
    const std::vector<ClipCurve>& curves = state.clip_.curves;
    state.bindings_.resize(curves.size());
    for (size_t i = 0; i < curves.size(); ++i) {
        const ClipCurve& curve = curves[i];
        AnimationState::Binding& binding = state.bindings_[i];
        binding = {};
        Transform* target = curve.path.empty() ? transform() : transform()->Find(curve.path);
        Component* component = nullptr;
        if (target) {
            GameObject& object = *target->gameObject();
            // The component chosen here has to be of the type that Write casts to for the same
            // property, as its static_cast checks nothing. A new property needs a case in both
            // switches.
            switch (curve.property) {
                case AnimatedProperty::Active:
                case AnimatedProperty::LocalPositionX: case AnimatedProperty::LocalPositionY:
                case AnimatedProperty::LocalPositionZ: case AnimatedProperty::LocalScaleX:
                case AnimatedProperty::LocalScaleY: case AnimatedProperty::LocalScaleZ: component = target; break;
                case AnimatedProperty::AnchoredPositionX: case AnimatedProperty::AnchoredPositionY:
                    component = object.GetComponent<RectTransform>();
                    break;
                case AnimatedProperty::ColorR: case AnimatedProperty::ColorG: case AnimatedProperty::ColorB:
                case AnimatedProperty::ColorA: component = object.GetComponent<Graphic>(); break;
                case AnimatedProperty::CanvasGroupAlpha: component = object.GetComponent<CanvasGroup>(); break;
            }
            if (component) {
                binding.object = &object;
                binding.component = component;
            }
        }
        if (!component && !state.missingReported_) {
            Log::Warning("Animation on \"" + std::string(gameObject()->name()) + "\": clip \"" + state.name() +
                             "\" animates \"" + std::string(AnimatedPropertyName(curve.property)) + "\" of \"" +
                             (curve.path.empty() ? std::string(gameObject()->name()) : curve.path) +
                             "\", which " + (target ? "has no such property" : "is not there"),
                         this);
        }
    }
    // Set after the first bind, so playing the clip again does not repeat the warnings; AddClip
    // clears it when the clip is replaced.
    state.missingReported_ = true;
}

namespace {

void SetAxis(Vector3& v, int axis, float value) { (axis == 0 ? v.x : axis == 1 ? v.y : v.z) = value; }

// Each curve drives a single number, so the cases for vectors and colours read the whole value,
// change one part and write it back. Separate curves for x and y thus do not disturb each other.
void Write(const ClipCurve& curve, GameObject& object, Component& component, float value) {
    switch (curve.property) {
        case AnimatedProperty::Active:
            // A number stands for on or off: above 0.5 is on, exactly 0.5 is off. SetActive is
            // called only on a change, not on each sample.
            if (object.activeSelf() != (value > 0.5f)) object.SetActive(value > 0.5f);
            return;
        case AnimatedProperty::LocalPositionX: case AnimatedProperty::LocalPositionY:
        case AnimatedProperty::LocalPositionZ: {
            auto& t = static_cast<Transform&>(component);
            Vector3 p = t.localPosition();
            // The distance from the X enumerator is the axis: Z minus X is 2. This needs X, Y and
            // Z declared one after the other, here and for the scale.
            SetAxis(p, static_cast<int>(curve.property) - static_cast<int>(AnimatedProperty::LocalPositionX), value);
            t.SetLocalPosition(p);
            return;
        }
        case AnimatedProperty::LocalScaleX: case AnimatedProperty::LocalScaleY: case AnimatedProperty::LocalScaleZ: {
            auto& t = static_cast<Transform&>(component);
            Vector3 s = t.localScale();
            SetAxis(s, static_cast<int>(curve.property) - static_cast<int>(AnimatedProperty::LocalScaleX), value);
            t.SetLocalScale(s);
            return;
        }
        case AnimatedProperty::AnchoredPositionX: case AnimatedProperty::AnchoredPositionY: {
            auto& r = static_cast<RectTransform&>(component);
            Vector2 p = r.anchoredPosition();
            (curve.property == AnimatedProperty::AnchoredPositionX ? p.x : p.y) = value;
            r.SetAnchoredPosition(p);
            return;
        }
        case AnimatedProperty::ColorR: case AnimatedProperty::ColorG: case AnimatedProperty::ColorB:
        case AnimatedProperty::ColorA: {
            auto& g = static_cast<Graphic&>(component);
            Color c = g.color();
            float& channel = curve.property == AnimatedProperty::ColorR   ? c.r
                             : curve.property == AnimatedProperty::ColorG ? c.g
                             : curve.property == AnimatedProperty::ColorB ? c.b
                                                                          : c.a;
            // A channel that already has the value leaves the graphic untouched, so a flat stretch
            // of a colour curve causes no SetColor.
            if (channel == value) return;
            channel = value;
            g.SetColor(c);
            return;
        }
        case AnimatedProperty::CanvasGroupAlpha:
            static_cast<CanvasGroup&>(component).SetAlpha(value);
            return;
    }
}

}  // namespace

void Animation::Sample(AnimationState& state, float time) {
    const std::vector<ClipCurve>& curves = state.clip_.curves;
    // The second bound covers a state whose bindings are cleared or not yet made: nothing is
    // written then.
    for (size_t i = 0; i < curves.size() && i < state.bindings_.size(); ++i) {
        const AnimationState::Binding& binding = state.bindings_[i];
        GameObject* object = binding.object.get();
        Component* component = binding.component.get();
        if (object && component) Write(curves[i], *object, *component, curves[i].Sample(time));
    }
}

}  // namespace engine
