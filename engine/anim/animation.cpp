#include "engine/anim/animation.h"

#include <cmath>

#include "engine/anim/animation_service.h"
#include "engine/core/component_registry.h"
#include "engine/core/field_codecs.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"

namespace engine {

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
    if (_clip.empty() && !states_.empty()) _clip = states_.front()->name();
}

void Animation::OnEnable() {
    Runtime::Current().Service<AnimationService>().Add(this);
    if (_playAutomatically && !_clip.empty() && !isPlaying()) Play();
}

void Animation::OnDisable() {
    if (auto* service = Runtime::Current().FindService<AnimationService>()) service->Remove(this);
}

void Animation::AddClip(const AnimationClip& clip) {
    if (AnimationState* existing = GetState(clip.name)) {
        existing->clip_ = clip;
        return;
    }
    auto state = std::make_unique<AnimationState>();
    state->clip_ = clip;
    if (!(state->clip_.length > 0.0f)) state->clip_.length = 1.0f;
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
    if (!target->playing_) target->time_ = target->speed_ < 0.0f ? target->length() : 0.0f;
    target->playing_ = true;
    return true;
}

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
        const bool ended = s.speed_ >= 0.0f ? s.time_ >= s.length() : s.time_ <= 0.0f;
        if (!ended) continue;
        if (s.wrapMode_ == WrapMode::Once) {
            // A finished one-shot clip stops and rewinds.
            s.playing_ = false;
            s.time_ = 0.0f;
        }
        // Loop and PingPong keep counting; ClampForever holds at its end.
    }
}

}  // namespace engine
