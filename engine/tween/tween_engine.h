#pragma once
// The tweening engine: a runtime service that owns every running tween in
// pooled slots and advances them once a frame, after routines and before
// late-frame hooks. Game code normally goes through the fluent Tweener of
// engine/tween/tween.h; this is the id-based layer underneath.
//
// Lifecycle of one tween:
//   started -> waits its delay -> reads its start value through the getter
//   -> writes an interpolated value through the setter every frame -> on
//   its last frame writes the exact end state, then runs OnComplete and
//   is gone. Its id goes stale the moment it is killed or completes; every
//   call with a stale id is a harmless no-op.
//
// Guarantees:
// - Once the pool is warm (as many slots as ever ran at once), starting,
//   advancing and finishing tweens allocates nothing: getter, setter and
//   callback live inside the slot (InlineFunction, kTweenCallableBytes).
// - A tween whose target is an engine Object stops as soon as that object
//   is destroyed, without calling its getter, setter or callback again, so
//   callables may hold raw pointers into their target.
// - Starting, killing or completing tweens from inside a getter, setter or
//   callback is safe. Tweens started while the engine is advancing (or
//   while a KillAll is completing tweens) are first advanced next frame and
//   are not caught by that KillAll.
// - An exception thrown by a getter, setter or callback is logged and
//   kills that tween only.
// - A tween started before the engine's pass of a frame (from Update or a
//   routine) advances in that same frame by the whole frame time; a tween
//   with no delay thus reaches its end on the frame where its duration has
//   fully elapsed.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/runtime_service.h"
#include "engine/tween/ease.h"
#include "engine/tween/inline_function.h"
#include "engine/tween/tween_value.h"

namespace engine {

// How a tween with more than one loop repeats.
enum class LoopType : int32_t {
    Restart = 0,      // every loop runs start -> end
    Yoyo = 1,         // odd loops run end -> start, mirrored in time
    Incremental = 2,  // every loop continues from where the previous ended
};

// Room for a getter, setter or callback: six pointers' worth of captures.
inline constexpr std::size_t kTweenCallableBytes = 48;

using TweenGetter = InlineFunction<void(float* out), kTweenCallableBytes>;
using TweenSetter = InlineFunction<void(const float* value), kTweenCallableBytes>;
using TweenCallback = InlineFunction<void(), kTweenCallableBytes>;

// Names one tween. serial is unique for the process; 0 names none.
struct TweenId {
    uint32_t slot = 0;
    uint64_t serial = 0;
    constexpr bool operator==(const TweenId&) const = default;
};

class TweenEngine : public RuntimeService {
public:
    TweenEngine();
    ~TweenEngine() override;
    TweenEngine(const TweenEngine&) = delete;
    TweenEngine& operator=(const TweenEngine&) = delete;

    // Starts a tween of `components` floats (1..4) toward `endValue`.
    // A negative or non-finite duration is reported and treated as 0 (the
    // tween jumps to its end on its first frame); a non-finite end
    // component is reported and held at its start value.
    TweenId Start(int components, TweenGetter getter, TweenSetter setter, const float* endValue,
                  float duration);

    // Settings; each ignores a stale id.
    void SetEase(TweenId id, Ease ease);
    // loops: 1 plays once; -1 (any negative) repeats until killed; 0 is
    // taken as 1.
    void SetLoops(TweenId id, int loops, LoopType type);
    // An opaque key, for KillAll(key).
    void SetTarget(TweenId id, const void* key);
    // An engine object: KillAll(object) finds the tween, and the tween dies
    // with the object. Null clears the target.
    void SetTarget(TweenId id, const Object* object);
    // true: advance on unscaled time (runs while the game is paused).
    void SetUnscaledTime(TweenId id, bool unscaled);
    // Ignored once the tween has started.
    void SetDelay(TweenId id, float seconds);
    // true: the end value is an offset from the start value.
    void SetRelative(TweenId id, bool relative);
    void SetOnComplete(TweenId id, TweenCallback callback);
    void Pause(TweenId id);
    void Play(TweenId id);

    bool IsActive(TweenId id) const;
    bool IsPlaying(TweenId id) const;  // active and not paused

    // complete: jump to the end state (for a yoyo, the end of its last
    // loop; for an endless tween, the end of its current loop) and run the
    // completion callback. Either way the tween is gone afterwards.
    void Kill(TweenId id, bool complete = false);
    void Complete(TweenId id) { Kill(id, true); }
    // Kill every tween with this target; returns how many were killed.
    int KillAll(const void* key, bool complete = false);
    int KillAll(const Object* object, bool complete = false);
    int KillEverything(bool complete = false);

    // Advances every playing tween: scaled tweens by scaledDelta, unscaled
    // ones by unscaledDelta. The frame loop calls it through AfterRoutines.
    void Advance(float scaledDelta, float unscaledDelta);
    void AfterRoutines(const TimeState& time) override;

    int ActiveCount() const;
    // Slots allocated so far (the high-water mark, rounded up to a chunk).
    int Capacity() const { return static_cast<int>(chunks_.size()) * kChunkSize; }

private:
    struct Slot;
    static constexpr int kChunkSize = 64;

    Slot& SlotAt(uint32_t index) const;
    Slot* Find(TweenId id) const;
    uint32_t AcquireSlot();
    void Grow();
    void StepSlot(Slot& s, float delta);
    bool BeginSlot(Slot& s);
    void FinishSlot(Slot& s, int64_t loopIndex);
    bool ApplyAt(Slot& s, int64_t loopIndex, double position);
    void CompleteSlot(Slot& s);
    void MarkDead(Slot& s);
    void RunCallback(Slot& s);
    bool TargetDied(const Slot& s) const;
    const Object* TargetObject(const Slot& s) const;
    template <class Match>
    int KillMatching(Match match, bool complete);
    void CollectDead();

    struct Chunk;
    std::vector<std::unique_ptr<Chunk>> chunks_;  // stable slot addresses
    std::vector<uint32_t> free_;                  // free slot indices
    std::vector<uint32_t> running_;               // slots in start order, some dead until collected
    int busy_ = 0;  // > 0 while user code may be running on a slot
    bool hasDead_ = false;
};

}  // namespace engine
