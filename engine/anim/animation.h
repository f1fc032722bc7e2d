#pragma once
// Animation: plays named clips one at a time, each through its own state
// (time, speed, wrap mode). Every frame the playing clip's curves are
// sampled at the state's time and written to the objects they name below
// this one; a one-shot clip's last frame is its end, so what it leaves
// behind is the pose at its length. Targets are looked up when a clip
// starts; a path that names nothing is reported once and skipped.
//
// Authored: "_clips": ["Show", {"name": "Hide", "length": 0.25}],
// "_clip": "Show" (the default), "_playAutomatically": true,
// "_wrapMode": 0, "_unscaledTime": false.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/animation_clip.h"
#include "engine/core/component.h"

namespace engine {

class AnimationState {
public:
    const std::string& name() const { return clip_.name; }
    const AnimationClip& clip() const { return clip_; }
    float length() const { return clip_.length; }
    float time() const { return time_; }
    void SetTime(float seconds) { time_ = seconds; }
    float normalizedTime() const { return time_ / clip_.length; }
    void SetNormalizedTime(float t) { time_ = t * clip_.length; }
    float speed() const { return speed_; }
    void SetSpeed(float speed) { speed_ = speed; }
    WrapMode wrapMode() const { return wrapMode_; }
    void SetWrapMode(WrapMode mode) { wrapMode_ = mode; }
    bool enabled() const { return playing_; }
    // Where the pose would be sampled, in seconds, after wrapping.
    float WrappedTime() const;

private:
    friend class Animation;
    AnimationClip clip_;
    float time_ = 0.0f;
    float speed_ = 1.0f;
    WrapMode wrapMode_ = WrapMode::Once;
    bool playing_ = false;

    // One per curve of the clip, found when the clip starts.
    struct Binding {
        Ref<GameObject> object;
        Ref<Component> component;
    };
    std::vector<Binding> bindings_;
    bool missingReported_ = false;
};

class Animation : public Component {
    ENGINE_COMPONENT(Animation)
public:
    Animation() = default;

    // Plays the default clip / the named one and stops the others. A clip
    // that is already playing keeps its time. False when there is no such
    // clip (logged).
    bool Play();
    bool Play(std::string_view name);
    void Stop();
    void Stop(std::string_view name);
    void Rewind(std::string_view name);
    bool isPlaying() const;
    bool IsPlaying(std::string_view name) const;

    AnimationState* GetState(std::string_view name);
    AnimationState* operator[](std::string_view name) { return GetState(name); }
    int GetClipCount() const { return static_cast<int>(states_.size()); }
    void AddClip(const AnimationClip& clip);
    const std::string& defaultClip() const { return _clip; }
    void SetDefaultClip(std::string_view name) { _clip.assign(name); }
    bool unscaledTime() const { return _unscaledTime; }

    void Advance(float deltaTime);
    // Writes every playing clip's curves at its current time, at once.
    void Sample();

    static void DeclareFields(Fields<Animation>& f);

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void Bind(AnimationState& state);
    void Sample(AnimationState& state, float time);

    std::vector<AnimationClip> _clips;
    std::string _clip;
    bool _playAutomatically = true;
    WrapMode _wrapMode = WrapMode::Default;
    bool _unscaledTime = false;

    // unique_ptr keeps handed-out state pointers valid when clips are added.
    std::vector<std::unique_ptr<AnimationState>> states_;
};

}  // namespace engine
