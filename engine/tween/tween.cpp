/*
 * Forwards the fluent calls of a Tweener to the tween engine of the current runtime. The handle
 * holds only an id, so each call looks the engine up again and the engine decides whether the id
 * still names a running tween. Without an engine the setters do nothing and still return the
 * handle, so a chain of calls carries on.
 */
#include "engine/tween/tween.h"

#include "engine/core/log.h"
#include "engine/core/runtime.h"

namespace engine {

// Uses FindService rather than Service, so asking about or killing tweens does not bring an engine
// into being.
TweenEngine* Tweener::CurrentEngine() {
    return Runtime::HasCurrent() ? Runtime::Current().FindService<TweenEngine>() : nullptr;
}

Tweener& Tweener::SetEase(Ease ease) {
    if (TweenEngine* engine = CurrentEngine()) engine->SetEase(id_, ease);
    return *this;
}

Tweener& Tweener::SetLoops(int loops, LoopType type) {
    if (TweenEngine* engine = CurrentEngine()) engine->SetLoops(id_, loops, type);
    return *this;
}

Tweener& Tweener::SetTarget(const void* key) {
    if (TweenEngine* engine = CurrentEngine()) engine->SetTarget(id_, key);
    return *this;
}

// A pointer to a class derived from Object picks this overload over the void one, because C++
// prefers conversion to a base class. The tween is then tied to the object's lifetime, not just to
// its address.
Tweener& Tweener::SetTarget(const Object* object) {
    if (TweenEngine* engine = CurrentEngine()) engine->SetTarget(id_, object);
    return *this;
}

Tweener& Tweener::SetUpdate(bool independentOfTimeScale) {
    if (TweenEngine* engine = CurrentEngine()) engine->SetUnscaledTime(id_, independentOfTimeScale);
    return *this;
}

// Has an effect only until the tween has read its start value; the engine ignores it afterwards.
Tweener& Tweener::SetDelay(float seconds) {
    if (TweenEngine* engine = CurrentEngine()) engine->SetDelay(id_, seconds);
    return *this;
}

Tweener& Tweener::SetRelative(bool relative) {
    if (TweenEngine* engine = CurrentEngine()) engine->SetRelative(id_, relative);
    return *this;
}

Tweener& Tweener::Pause() {
    if (TweenEngine* engine = CurrentEngine()) engine->Pause(id_);
    return *this;
}

Tweener& Tweener::Play() {
    if (TweenEngine* engine = CurrentEngine()) engine->Play(id_);
    return *this;
}

// With complete set, the setter and the completion callback run inside this call, before it
// returns.
void Tweener::Kill(bool complete) {
    if (TweenEngine* engine = CurrentEngine()) engine->Kill(id_, complete);
}

bool Tweener::IsActive() const {
    const TweenEngine* engine = CurrentEngine();
    return engine && engine->IsActive(id_);
}

// A tween still waiting out its delay counts as playing; only a pause or its end makes this false.
bool Tweener::IsPlaying() const {
    const TweenEngine* engine = CurrentEngine();
    return engine && engine->IsPlaying(id_);
}

namespace Tween {

// Tween::To turns the null result into a default Tweener, so callers can chain calls on it without
// checking.
TweenEngine* Engine() {
    if (!Runtime::HasCurrent()) {
        Log::Error("tween not started: no runtime is running");
        return nullptr;
    }
    return &Runtime::Current().Service<TweenEngine>();
}

int KillAll(const void* key, bool complete) {
    TweenEngine* engine = Tweener::CurrentEngine();
    return engine ? engine->KillAll(key, complete) : 0;
}

int KillAll(const Object* object, bool complete) {
    TweenEngine* engine = Tweener::CurrentEngine();
    return engine ? engine->KillAll(object, complete) : 0;
}

int KillEverything(bool complete) {
    TweenEngine* engine = Tweener::CurrentEngine();
    return engine ? engine->KillEverything(complete) : 0;
}

bool IsActive(Tweener tween) { return tween.IsActive(); }

}  // namespace Tween

}  // namespace engine
