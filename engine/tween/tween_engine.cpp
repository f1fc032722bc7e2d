/*
 * Runs tweens in pooled slots: Start fills a slot and lists its index in running_, Advance steps
 * the listed slots, and CollectDead hands ended ones back to free_. A tween reads its start value
 * through the getter once its delay has run out, and ApplyAt then writes eased values through the
 * setter. Getters, setters, callbacks and destructors of captures may call back into the engine,
 * so ending a tween only marks its slot Dead, and busy_ holds off the release until the outermost
 * operation is done. Ids pair a slot index with a serial, so a reused slot does not answer to an
 * old id.
 */
#include "engine/tween/tween_engine.h"

#include <atomic>
#include <cmath>
#include <exception>
#include <string>

#include "engine/core/log.h"
#include "engine/core/time.h"

namespace engine {
namespace {

// Dead slots are still listed in running_ and still hold their callables, but Find no longer
// returns them. CollectDead turns them Free.
enum class SlotState : uint8_t { Free, Running, Dead };

// Unique over the process, so a handle kept across runtimes never names a
// tween of another engine by accident.
std::atomic<uint64_t> g_nextSerial{1};

float SanitizedSeconds(float seconds, const char* what) {
    if (std::isfinite(seconds) && seconds >= 0.0f) return seconds;
    Log::Warning(std::string("tween ") + what + " " + std::to_string(seconds) +
                 " is not a finite, non-negative number of seconds; using 0");
    return 0.0f;
}

}  // namespace

struct TweenEngine::Slot {
    uint64_t serial = 0;
    SlotState state = SlotState::Free;
    TweenGetter getter;
    TweenSetter setter;
    TweenCallback onComplete;
    float start[kMaxTweenComponents] = {};
    // What is added to start at fraction 1. It is worked out in BeginSlot, once the start value is
    // known.
    float change[kMaxTweenComponents] = {};
    float end[kMaxTweenComponents] = {};
    int components = 1;
    float duration = 0.0f;
    float delayLeft = 0.0f;
    double elapsed = 0.0;  // seconds played since the delay ended
    int loops = 1;         // < 0: endless
    LoopType loopType = LoopType::Restart;
    Ease ease = kDefaultEase;
    const void* target = nullptr;
    ObjectId targetId{};
    bool targetIsObject = false;
    bool unscaled = false;
    bool relative = false;
    bool started = false;
    bool paused = false;
    // True while the getter runs, so that CompleteSlot can tell that start is not filled in yet.
    bool readingStart = false;

    // Resets only the callables, serial and state; Start must set the remaining fields again when
    // the slot is reused.
    void Release() {
        getter.reset();
        setter.reset();
        onComplete.reset();
        serial = 0;
        state = SlotState::Free;
    }
};

struct TweenEngine::Chunk {
    Slot slots[kChunkSize];
};

TweenEngine::TweenEngine() = default;

TweenEngine::~TweenEngine() {
    // Captures may be destroyed with the chunks; nothing may run on a slot
    // any more.
    busy_ = 1;
    // With the list empty, a KillAll made by a capture's destructor while the chunks go finds
    // nothing to match.
    running_.clear();
    chunks_.clear();
}

// Chunks are held by pointer, so a Slot reference stays valid when a callback starts tweens and
// chunks_ grows.
TweenEngine::Slot& TweenEngine::SlotAt(uint32_t index) const {
    return chunks_[index / kChunkSize]->slots[index % kChunkSize];
}

// Serial 0 marks both a default id and a free slot, so it is refused first. A Dead slot is not
// found either, which makes later calls on an ending tween do nothing.
TweenEngine::Slot* TweenEngine::Find(TweenId id) const {
    if (id.serial == 0 || id.slot >= static_cast<uint32_t>(Capacity())) return nullptr;
    Slot& s = SlotAt(id.slot);
    return s.serial == id.serial && s.state == SlotState::Running ? &s : nullptr;
}

void TweenEngine::Grow() {
    const uint32_t first = static_cast<uint32_t>(Capacity());
    chunks_.push_back(std::make_unique<Chunk>());
    const size_t capacity = static_cast<size_t>(Capacity());
    // Both lists are sized for the whole pool here, so starting a tween in a reused slot normally
    // appends without allocating.
    free_.reserve(capacity);
    running_.reserve(capacity);
    // Lowest index on top, so slots are reused in a stable order.
    for (uint32_t i = first + kChunkSize; i > first; --i) free_.push_back(i - 1);
}

uint32_t TweenEngine::AcquireSlot() {
    if (free_.empty()) Grow();
    const uint32_t index = free_.back();
    free_.pop_back();
    return index;
}

TweenId TweenEngine::Start(int components, TweenGetter getter, TweenSetter setter, const float* endValue,
                           float duration) {
    if (components < 1 || components > kMaxTweenComponents || !endValue || !getter || !setter) {
        Log::Error("tween not started: it needs a getter, a setter and an end value of 1 to 4 components");
        return {};
    }
    // Only the first bad component is reported. The tween still starts, and BeginSlot gives such
    // components a change of 0.
    for (int c = 0; c < components; ++c)
        if (!std::isfinite(endValue[c])) {
            Log::Warning("tween end value component " + std::to_string(c) + " is " + std::to_string(endValue[c]) +
                         "; that component keeps its start value");
            break;
        }
    const uint32_t index = AcquireSlot();
    Slot& s = SlotAt(index);
    s.serial = g_nextSerial.fetch_add(1, std::memory_order_relaxed);
    s.state = SlotState::Running;
    s.getter = std::move(getter);
    s.setter = std::move(setter);
    s.onComplete.reset();
    s.components = components;
    // ApplyAt computes kMaxTweenComponents values whatever the tween uses, so unused components
    // are zeroed instead of keeping numbers from the slot's last tween.
    for (int c = 0; c < kMaxTweenComponents; ++c) {
        s.end[c] = c < components ? endValue[c] : 0.0f;
        s.start[c] = s.change[c] = 0.0f;
    }
    s.duration = SanitizedSeconds(duration, "duration");
    s.delayLeft = 0.0f;
    s.elapsed = 0.0;
    s.loops = 1;
    s.loopType = LoopType::Restart;
    s.ease = kDefaultEase;
    s.target = nullptr;
    s.targetId = {};
    s.targetIsObject = false;
    s.unscaled = s.relative = s.started = s.paused = s.readingStart = false;
    // Appended at the end, beyond the count that a running Advance or KillMatching took at its
    // start.
    running_.push_back(index);
    return {index, s.serial};
}

// ------------------------------------------------------------- settings

void TweenEngine::SetEase(TweenId id, Ease ease) {
    Slot* s = Find(id);
    if (!s) return;
    if (!IsValidEase(ease)) {
        Log::Warning("tween ease " + std::to_string(static_cast<int32_t>(ease)) +
                         " is not a known ease; keeping " + ToString(s->ease),
                     TargetObject(*s));
        return;
    }
    s->ease = ease;
}

void TweenEngine::SetLoops(TweenId id, int loops, LoopType type) {
    Slot* s = Find(id);
    if (!s) return;
    // Any negative count becomes -1, meaning endless, and 0 is played once like 1.
    s->loops = loops < 0 ? -1 : (loops == 0 ? 1 : loops);
    if (type != LoopType::Restart && type != LoopType::Yoyo && type != LoopType::Incremental) {
        Log::Warning("tween loop type " + std::to_string(static_cast<int32_t>(type)) +
                         " is not a known loop type; using Restart",
                     TargetObject(*s));
        type = LoopType::Restart;
    }
    s->loopType = type;
}

void TweenEngine::SetTarget(TweenId id, const void* key) {
    if (Slot* s = Find(id)) {
        // A plain key has no lifetime to check, so any object id from an earlier SetTarget is
        // dropped and the tween no longer stops with that object.
        s->target = key;
        s->targetId = {};
        s->targetIsObject = false;
    }
}

void TweenEngine::SetTarget(TweenId id, const Object* object) {
    if (Slot* s = Find(id)) {
        s->target = object;
        s->targetId = object ? object->id() : ObjectId{};
        s->targetIsObject = object != nullptr;
    }
}

void TweenEngine::SetUnscaledTime(TweenId id, bool unscaled) {
    if (Slot* s = Find(id)) s->unscaled = unscaled;
}

void TweenEngine::SetDelay(TweenId id, float seconds) {
    Slot* s = Find(id);
    if (!s || s->started) return;  // a delay only means something before the start
    s->delayLeft = SanitizedSeconds(seconds, "delay");
}

void TweenEngine::SetRelative(TweenId id, bool relative) {
    Slot* s = Find(id);
    if (!s) return;
    s->relative = relative;
    // Before the start BeginSlot does this sum; afterwards it must be redone here. With start 2
    // and end 5, a relative tween has change 5 and heads for 7, while an absolute one has change 3
    // and heads for 5. The next write shows the difference.
    if (s->started)
        for (int c = 0; c < s->components; ++c)
        if (std::isfinite(s->end[c])) s->change[c] = relative ? s->end[c] : s->end[c] - s->start[c];
}

void TweenEngine::SetOnComplete(TweenId id, TweenCallback callback) {
    if (Slot* s = Find(id)) s->onComplete = std::move(callback);
}

void TweenEngine::Pause(TweenId id) {
    if (Slot* s = Find(id)) s->paused = true;
}

void TweenEngine::Play(TweenId id) {
    if (Slot* s = Find(id)) s->paused = false;
}

bool TweenEngine::IsActive(TweenId id) const { return Find(id) != nullptr; }

bool TweenEngine::IsPlaying(TweenId id) const {
    const Slot* s = Find(id);
    return s && !s->paused;
}

int TweenEngine::ActiveCount() const {
    int n = 0;
    // Dead slots stay listed until CollectDead runs, so the size of running_ can be too high.
    for (uint32_t index : running_) n += SlotAt(index).state == SlotState::Running;
    return n;
}

// -------------------------------------------------------------- stepping

bool TweenEngine::TargetDied(const Slot& s) const { return s.targetIsObject && !Object::IsAlive(s.targetId); }

const Object* TweenEngine::TargetObject(const Slot& s) const {
    return s.targetIsObject ? Object::Find(s.targetId) : nullptr;
}

void TweenEngine::MarkDead(Slot& s) {
    s.state = SlotState::Dead;
    hasDead_ = true;
}

// Reads the start value and derives the change per component. Returns false when the tween must
// not go on, because the getter threw or killed it. Callers keep busy_ raised, so the slot is not
// released while the getter is running.
bool TweenEngine::BeginSlot(Slot& s) {
    const uint64_t serial = s.serial;
    s.readingStart = true;
    try {
        s.getter(s.start);
    } catch (const std::exception& e) {
        Log::Exception(std::string("tween getter threw, tween killed: ") + e.what(), TargetObject(s));
        MarkDead(s);
        s.readingStart = false;
        return false;
    } catch (...) {
        Log::Exception("tween getter threw, tween killed", TargetObject(s));
        MarkDead(s);
        s.readingStart = false;
        return false;
    }
    s.readingStart = false;
    if (s.serial != serial || s.state != SlotState::Running) return false;  // killed from the getter
    for (int c = 0; c < s.components; ++c) {
        // A non-finite end (reported at the start) holds that component still.
        if (!std::isfinite(s.end[c])) s.change[c] = 0.0f;
        else s.change[c] = s.relative ? s.end[c] : s.end[c] - s.start[c];
    }
    s.started = true;
    return true;
}

// Writes the value for a position from 0 to 1 within the given loop, counted from 0. Returns false
// only if the setter threw, in which case the tween is dead.
bool TweenEngine::ApplyAt(Slot& s, int64_t loopIndex, double position) {
    // Odd loops of a Yoyo run back, so finishing two loops means loop 1 at position 1, which is
    // eased at 0 and writes the start value.
    const bool backward = s.loopType == LoopType::Yoyo && (loopIndex & 1) != 0;
    const float eased = EvaluateEase(s.ease, static_cast<float>(backward ? 1.0 - position : position));
    // Each finished loop adds one whole change: loop 2 at an eased 0.5 gives 2.5 times the change
    // on top of the start.
    const float fraction = s.loopType == LoopType::Incremental ? static_cast<float>(loopIndex) + eased : eased;
    float value[kMaxTweenComponents];
    for (int c = 0; c < kMaxTweenComponents; ++c) value[c] = s.start[c] + s.change[c] * fraction;

    try {
        s.setter(value);
    } catch (const std::exception& e) {
        Log::Exception(std::string("tween setter threw, tween killed: ") + e.what(), TargetObject(s));
        MarkDead(s);
        return false;
    } catch (...) {
        Log::Exception("tween setter threw, tween killed", TargetObject(s));
        MarkDead(s);
        return false;
    }
    return true;
}

// An exception is logged and goes no further, so the other tweens of the same pass still get their
// turn.
void TweenEngine::RunCallback(Slot& s) {
    if (!s.onComplete) return;
    ++busy_;
    try {
        s.onComplete();
    } catch (const std::exception& e) {
        Log::Exception(std::string("tween completion callback threw: ") + e.what(), TargetObject(s));
    } catch (...) {
        Log::Exception("tween completion callback threw", TargetObject(s));
    }
    --busy_;
}

void TweenEngine::FinishSlot(Slot& s, int64_t loopIndex) {
    // Dead before the last write, so neither the setter nor the callback
    // can complete it a second time.
    MarkDead(s);
    // If the last write throws, the completion callback is not run.
    if (ApplyAt(s, loopIndex, 1.0)) RunCallback(s);
}

// Jumps to the end state even if the tween is paused or still in its delay; in the latter case the
// start value is read now.
void TweenEngine::CompleteSlot(Slot& s) {
    // Without a start value (dead target, or completed from inside its own
    // getter) there is no end state to jump to.
    if (TargetDied(s) || s.readingStart) {
        MarkDead(s);
        return;
    }
    if (!s.started && !BeginSlot(s)) return;
    int64_t loopIndex = 0;
    // An endless tween has no last loop, so it ends with the loop it is in: 1.3 seconds played at
    // a duration of 0.5 is loop 2.
    if (s.loops > 0) loopIndex = s.loops - 1;
    else if (s.duration > 0.0f) loopIndex = static_cast<int64_t>(std::floor(s.elapsed / s.duration));
    FinishSlot(s, loopIndex);
}

void TweenEngine::StepSlot(Slot& s, float delta) {
    if (!s.started) {
        // With 0.5 seconds of delay left and a frame of 0.6, delayLeft becomes -0.1 and the tween
        // plays its first 0.1 seconds in this same frame.
        s.delayLeft -= delta;
        if (s.delayLeft > 0.0f) return;
        delta = -s.delayLeft;  // the part of the frame after the delay
        s.delayLeft = 0.0f;
        if (!BeginSlot(s)) return;
    }
    s.elapsed += delta;
    // Keeps the division below from dividing by zero. An endless tween without duration also
    // finishes here, after one loop.
    if (s.duration <= 0.0f) {
        FinishSlot(s, s.loops > 0 ? s.loops - 1 : 0);
        return;
    }
    const double loopsPlayed = s.elapsed / s.duration;
    // Reaching the end exactly counts as finished. Three loops of 1 second at 3.0 seconds thus end
    // as loop 2 at position 1, not as the beginning of a loop 3.
    if (s.loops > 0 && loopsPlayed >= s.loops) {
        FinishSlot(s, s.loops - 1);
        return;
    }
    // The whole part is the loop index and the rest the position in it: 5 seconds at a duration of
    // 2 is loop 2 at 0.5.
    const double whole = std::floor(loopsPlayed);
    ApplyAt(s, static_cast<int64_t>(whole), loopsPlayed - whole);
}

void TweenEngine::Advance(float scaledDelta, float unscaledDelta) {
    // Written as a negated comparison so that NaN becomes 0 too. A delta of 0 still steps the
    // tweens, so one without a delay reads its start value and writes it.
    if (!(scaledDelta >= 0.0f) || !std::isfinite(scaledDelta)) scaledDelta = 0.0f;
    if (!(unscaledDelta >= 0.0f) || !std::isfinite(unscaledDelta)) unscaledDelta = 0.0f;
    ++busy_;
    // Tweens started during this pass wait for the next frame.
    const size_t count = running_.size();
    // Goes by index because callbacks may append to running_ and move its storage. Nothing is
    // removed meanwhile, as busy_ is raised.
    for (size_t i = 0; i < count; ++i) {
        Slot& s = SlotAt(running_[i]);
        if (s.state != SlotState::Running) continue;
        // Checked before the pause, so paused tweens of a destroyed object are cleared away as
        // well.
        if (TargetDied(s)) {
            MarkDead(s);
            continue;
        }
        if (s.paused) continue;
        StepSlot(s, s.unscaled ? unscaledDelta : scaledDelta);
    }
    --busy_;
    CollectDead();
}

void TweenEngine::AfterRoutines(const TimeState& time) { Advance(time.deltaTime, time.unscaledDeltaTime); }

// --------------------------------------------------------------- killing

void TweenEngine::Kill(TweenId id, bool complete) {
    Slot* s = Find(id);
    if (!s) return;
    // Keeps the slot from being released while s is in use, even if the completion callback kills
    // other tweens.
    ++busy_;
    if (complete) CompleteSlot(*s);
    else MarkDead(*s);
    --busy_;
    CollectDead();
}

// Shared by the group kills. The state is checked again for each slot, since completing one tween
// may kill others further down the list; those are not counted.
template <class Match>
int TweenEngine::KillMatching(Match match, bool complete) {
    ++busy_;
    int killed = 0;
    // Tweens started by completion callbacks are not part of this kill.
    const size_t count = running_.size();
    for (size_t i = 0; i < count; ++i) {
        Slot& s = SlotAt(running_[i]);
        if (s.state != SlotState::Running || !match(s)) continue;
        ++killed;
        if (complete) CompleteSlot(s);
        else MarkDead(s);
    }
    --busy_;
    CollectDead();
    return killed;
}

// Matches by address alone, so it also finds tweens whose target was set as an Object at that
// address.
int TweenEngine::KillAll(const void* key, bool complete) {
    if (!key) return 0;
    return KillMatching([key](const Slot& s) { return s.target == key; }, complete);
}

int TweenEngine::KillAll(const Object* object, bool complete) {
    if (!object) return 0;
    const ObjectId id = object->id();
    // The id check keeps a new object at a dead one's address from
    // claiming the dead one's tweens.
    return KillMatching(
        [object, id](const Slot& s) { return s.target == object && (!s.targetIsObject || s.targetId == id); },
        complete);
}

int TweenEngine::KillEverything(bool complete) {
    return KillMatching([](const Slot&) { return true; }, complete);
}

void TweenEngine::CollectDead() {
    if (busy_ > 0) return;
    ++busy_;  // releasing captures may run destructors that call back in
    // A destructor run by Release may kill further tweens, perhaps ones already passed over. That
    // sets hasDead_ again and brings another round.
    while (hasDead_) {
        hasDead_ = false;
        size_t kept = 0;
        // The size is read afresh each time because such a destructor may also start tweens.
        // Survivors move down in order: with 7 dead, 4, 7, 9 becomes 4, 9 and slot 7 goes to
        // free_.
        for (size_t i = 0; i < running_.size(); ++i) {
            const uint32_t index = running_[i];
            Slot& s = SlotAt(index);
            if (s.state == SlotState::Dead) {
                s.Release();
                // Pushed only after Release, so a tween started by a capture's destructor cannot
                // be given the slot that is still being emptied.
                free_.push_back(index);
            } else {
                running_[kept++] = index;
            }
        }
        running_.resize(kept);
    }
    --busy_;
}

}  // namespace engine
