#pragma once
// Fluent tweens over the runtime's TweenEngine.
//
//   engine::Tween::To([this] { return _alpha; }, [this](float a) { _alpha = a; }, 0.0f, 0.75f)
//       .SetEase(engine::Ease::InSine)
//       .SetTarget(this)
//       .OnComplete([this] { StartGame(); });
//
// To() reads nothing until the tween starts (after its delay); then it
// reads the start value once through the getter and writes every frame
// through the setter. The value type is the getter's return type: float,
// Vector2, Vector3 or Color (see tween_value.h). The default ease is
// kDefaultEase (OutQuad); tweens run on scaled time unless
// SetUpdate(true).
//
// Getters, setters and callbacks are stored inside the tween's pooled slot
// and must fit in kTweenCallableBytes (a compile-time check): capture
// `this` and a few values, not containers.
//
// A Tweener is only an id: copy it freely, keep it in a field, call it
// after the tween ended; a stale Tweener ignores every call and reports
// IsActive() == false.
//
// Writing a tween for a component of your own (an interface toolkit's
// fade or colour tween, say) takes three lines: a getter, a setter and the
// component as the target, so the tween stops when the component dies and
// KillAll(component) finds it:
//
//   Tweener DOFade(CanvasGroup& group, float alpha, float duration) {
//       CanvasGroup* g = &group;  // safe: the target check guards it
//       return Tween::To([g] { return g->alpha(); }, [g](float a) { g->SetAlpha(a); }, alpha, duration)
//           .SetTarget(g);
//   }
//   Tweener DOColor(Graphic& graphic, Color color, float duration) {
//       Graphic* g = &graphic;
//       return Tween::To([g] { return g->color(); }, [g](Color c) { g->SetColor(c); }, color, duration)
//           .SetTarget(g);
//   }
#include <concepts>
#include <cstddef>
#include <type_traits>
#include <utility>

#include "engine/tween/tween_engine.h"

namespace engine {

class Tweener {
public:
    Tweener() = default;
    explicit Tweener(TweenId id) : id_(id) {}

    Tweener& SetEase(Ease ease);
    // loops: -1 repeats until killed. Yoyo with an even count ends where it
    // started.
    Tweener& SetLoops(int loops, LoopType type = LoopType::Restart);
    Tweener& SetTarget(const void* key);
    Tweener& SetTarget(const Object* object);
    Tweener& SetTarget(std::nullptr_t) { return SetTarget(static_cast<const Object*>(nullptr)); }
    // true: independent of the time scale (unscaled time).
    Tweener& SetUpdate(bool independentOfTimeScale);
    Tweener& SetDelay(float seconds);
    Tweener& SetRelative(bool relative = true);
    template <class F>
        requires std::is_invocable_v<std::decay_t<F>&>
    Tweener& OnComplete(F&& callback) {
        if (TweenEngine* engine = CurrentEngine())
            engine->SetOnComplete(id_, TweenCallback(std::forward<F>(callback)));
        return *this;
    }
    Tweener& Pause();
    Tweener& Play();

    // complete: jump to the end state and run the completion callback.
    void Kill(bool complete = false);
    void Complete() { Kill(true); }

    bool IsActive() const;
    bool IsPlaying() const;
    TweenId id() const { return id_; }

    // The current runtime's engine, or null when no runtime is current
    // (nothing is created).
    static TweenEngine* CurrentEngine();

private:
    TweenId id_{};
};

namespace Tween {

// The current runtime's tween engine, created on first use. Null (with an
// error logged) when no runtime is current.
TweenEngine* Engine();

template <class Getter>
using TweenedValue = std::decay_t<std::invoke_result_t<std::decay_t<Getter>&>>;

// A tween of whatever the getter returns, toward endValue over duration
// seconds.
template <class Getter, class Setter>
    requires Tweenable<TweenedValue<Getter>> && std::is_invocable_v<std::decay_t<Setter>&, TweenedValue<Getter>>
Tweener To(Getter&& getter, Setter&& setter, std::type_identity_t<TweenedValue<Getter>> endValue, float duration) {
    using T = TweenedValue<Getter>;
    using Traits = TweenValueTraits<T>;
    TweenEngine* engine = Engine();
    if (!engine) return Tweener();
    float end[kMaxTweenComponents] = {};
    Traits::Pack(endValue, end);
    TweenGetter get([g = std::forward<Getter>(getter)](float* out) mutable { Traits::Pack(g(), out); });
    TweenSetter set([s = std::forward<Setter>(setter)](const float* in) mutable { s(Traits::Unpack(in)); });
    return Tweener(engine->Start(Traits::kComponents, std::move(get), std::move(set), end, duration));
}

// Kills the tweens of a target; returns how many.
int KillAll(const void* key, bool complete = false);
int KillAll(const Object* object, bool complete = false);
inline int KillAll(std::nullptr_t, bool = false) { return 0; }
int KillEverything(bool complete = false);
bool IsActive(Tweener tween);

}  // namespace Tween

}  // namespace engine
