/*
 * Hands out wait objects from two free lists, one per clock, and takes them back when the wait
 * ends. Wait and WaitRealtime pop an object and stamp it with an absolute end time; keepWaiting
 * then compares that with the clock and, in the same call that answers false, pushes the object
 * back, while Abandoned does so for a wait cut short. Each hand-out must be matched by one return:
 * a second push would let two routines share an object and overwrite each other's end time.
 */
#include "shell/core/better_wait_for_seconds.h"

#include "engine/core/time.h"

namespace MorvaneNamespace {

namespace {

// `owned` keeps the objects alive and `stack` lists those free right now, so a wait in use is in
// the first but not in the second.
template <class W>
struct WaitPool {
    std::vector<std::unique_ptr<W>> owned;  // every wait ever made; never shrinks
    std::vector<W*> stack;

    WaitPool() {
        owned.reserve(4);
        stack.reserve(4);
        for (int i = 0; i < 4; ++i) {
            owned.push_back(std::make_unique<W>());
            stack.push_back(owned.back().get());
        }
    }
    W* Pop() {
        // With the first four waits out, a fifth call makes a new one and hands it straight over;
        // room for 5 is reserved so that later returns push without allocating.
        if (stack.empty()) {
            owned.push_back(std::make_unique<W>());
            stack.reserve(owned.size());  // room for all of them to come back
            return owned.back().get();
        }
        W* w = stack.back();
        stack.pop_back();
        return w;
    }
};

// Never destroyed: a routine may still hold a wait while statics go away.
// Made as the library loads, so a level's first wait allocates nothing.
auto* const gGamePool = new WaitPool<BetterWaitForSeconds::WaitForSeconds>();
auto* const gRealtimePool = new WaitPool<BetterWaitForSeconds::WaitForSecondsRealtime>();
WaitPool<BetterWaitForSeconds::WaitForSeconds>& GamePool() { return *gGamePool; }
WaitPool<BetterWaitForSeconds::WaitForSecondsRealtime>& RealtimePool() { return *gRealtimePool; }

}  // namespace

void BetterWaitForSeconds::WaitForSeconds::Initialize(float seconds) { waitUntil = engine::Time::time() + seconds; }

bool BetterWaitForSeconds::WaitForSeconds::keepWaiting() {
    if (engine::Time::time() < waitUntil) return true;
    // From here on the object may be handed out again and restamped, so its fields must not be
    // touched after this line.
    BetterWaitForSeconds::Pool(this);
    return false;
}

void BetterWaitForSeconds::WaitForSeconds::Abandoned() { BetterWaitForSeconds::Pool(this); }

void BetterWaitForSeconds::WaitForSecondsRealtime::Initialize(float seconds) {
    waitUntil = engine::Time::realtimeSinceStartup() + seconds;
}

bool BetterWaitForSeconds::WaitForSecondsRealtime::keepWaiting() {
    if (engine::Time::realtimeSinceStartup() < waitUntil) return true;
    BetterWaitForSeconds::Pool(this);
    return false;
}

void BetterWaitForSeconds::WaitForSecondsRealtime::Abandoned() { BetterWaitForSeconds::Pool(this); }

BetterWaitForSeconds::WaitForSeconds* BetterWaitForSeconds::Wait(float seconds) {
    WaitForSeconds* wait = GamePool().Pop();
    wait->Initialize(seconds);
    return wait;
}

BetterWaitForSeconds::WaitForSecondsRealtime* BetterWaitForSeconds::WaitRealtime(float seconds) {
    WaitForSecondsRealtime* wait = RealtimePool().Pop();
    wait->Initialize(seconds);
    return wait;
}

void BetterWaitForSeconds::Pool(WaitForSeconds* wait) { GamePool().stack.push_back(wait); }
void BetterWaitForSeconds::Pool(WaitForSecondsRealtime* wait) { RealtimePool().stack.push_back(wait); }
int BetterWaitForSeconds::PooledWaitCount() { return static_cast<int>(GamePool().stack.size()); }
int BetterWaitForSeconds::PooledRealtimeWaitCount() { return static_cast<int>(RealtimePool().stack.size()); }

}  // namespace MorvaneNamespace
