/*
 * Keeps started routines in a table of reusable slots and moves each one from wait to wait. Start
 * fills a slot and Step runs the routine to its first wait; ResumeAll then checks the waits once a
 * frame and calls Step for those that are over. A handle pairs a slot index with a generation,
 * which Release bumps so that old handles read as finished. Running a routine may start others and
 * reallocate entries_, so references into it must be fetched again after each resume.
 */
#include "engine/core/routine_runner.h"

#include <utility>

#include "engine/core/component.h"
#include "engine/core/log.h"

namespace engine {

RoutineRunner::RoutineRunner() { entries_.resize(1); }  // index 0 is never used

RoutineRunner::~RoutineRunner() { StopEverything(); }

uint32_t RoutineRunner::Allocate() {
    if (!free_.empty()) {
        const uint32_t i = free_.back();
        free_.pop_back();
        return i;
    }
    entries_.emplace_back();
    return static_cast<uint32_t>(entries_.size() - 1);
}

// Tells an unfinished custom wait that it was abandoned, then frees the coroutine frame and the
// slot. The wait pointer is cleared before the call, so the wait is told only once.
void RoutineRunner::Release(uint32_t index) {
    Entry& e = entries_[index];
    if (e.handle && !e.handle.done()) {
        Routine::promise_type& p = e.handle.promise();
        if (p.waitKind == Routine::WaitKind::Custom && p.custom) std::exchange(p.custom, nullptr)->Abandoned();
    }
    if (e.handle) e.handle.destroy();
    e.handle = {};
    e.owner = nullptr;
    e.active = false;
    e.stopRequested = false;
    ++e.generation;
    --running_;
    free_.push_back(index);
}

RoutineHandle RoutineRunner::Start(Component& owner, Routine routine) {
    Routine::Handle h = routine.Release();
    if (!h) return {};
    const uint32_t index = Allocate();
    Entry& e = entries_[index];
    e.handle = h;
    e.owner = &owner;
    e.ownerId = owner.id();
    e.active = true;
    e.parent = {};
    ++running_;
    // Made before Step, which may finish the routine and release the slot. The handle then carries
    // the old generation and IsRunning reports false.
    const RoutineHandle handle{index, e.generation};
    Step(index);
    return handle;
}

// An exception that ended the routine is rethrown here just to be logged. The owner may have died
// meanwhile, so it is named only if its id is still alive.
void RoutineRunner::Finish(uint32_t index) {
    Entry& e = entries_[index];
    if (e.handle && e.handle.done() && e.handle.promise().exception) {
        try {
            std::rethrow_exception(e.handle.promise().exception);
        } catch (const std::exception& ex) {
            Log::Exception(ex, Object::IsAlive(e.ownerId) ? e.owner : nullptr);
        } catch (...) {
            Log::Exception("unknown exception in a routine", Object::IsAlive(e.ownerId) ? e.owner : nullptr);
        }
    }
    Release(index);
}

void RoutineRunner::Step(uint32_t index) {
    for (;;) {
        entries_[index].resuming = true;
        entries_[index].handle.resume();
        // Entries may have moved: something started a routine meanwhile.
        Entry& e = entries_[index];
        e.resuming = false;
        // Keeps ResumeAll from polling the routine again in the same frame. One started during
        // Update in frame 5 is passed over by that frame's ResumeAll and first polled in frame 6.
        e.yieldFrame = frame_;
        if (e.stopRequested || e.handle.done()) {
            Finish(index);
            return;
        }
        Routine::promise_type& p = e.handle.promise();
        if (p.waitKind != Routine::WaitKind::Child) return;
        Routine child(std::exchange(p.child, {}));
        Component* owner = e.owner;
        const RoutineHandle childHandle = Start(*owner, std::move(child));
        Entry& again = entries_[index];
        if (again.stopRequested) {
            Finish(index);
            return;
        }
        // The child is still waiting, so the parent now waits on its handle like on any other
        // routine and ResumeAll picks it up once the child ends or is stopped.
        if (IsRunning(childHandle)) {
            Routine::promise_type& q = again.handle.promise();
            q.waitKind = Routine::WaitKind::Routine;
            q.waitingFor = childHandle;
            entries_[childHandle.index].parent = {index, again.generation};
            return;
        }
        // The child finished at once: carry on in the same frame.
    }
}

void RoutineRunner::Stop(RoutineHandle handle) {
    if (!IsRunning(handle)) return;
    Entry& e = entries_[handle.index];
    // A coroutine must not be destroyed while it is executing, so one that stops itself is only
    // marked and Step finishes it.
    if (e.resuming) {
        e.stopRequested = true;  // settled when its resume returns
        return;
    }
    Release(handle.index);
}

void RoutineRunner::StopAllOf(const Component& owner) {
    for (uint32_t i = 1; i < entries_.size(); ++i) {
        if (entries_[i].active && entries_[i].owner == &owner) Stop({i, entries_[i].generation});
    }
}

void RoutineRunner::StopAllOnObject(const GameObject& object) {
    for (uint32_t i = 1; i < entries_.size(); ++i) {
        const Entry& e = entries_[i];
        if (e.active && Object::IsAlive(e.ownerId) && e.owner->gameObject() == &object) Stop({i, e.generation});
    }
}

void RoutineRunner::StopEverything() {
    for (uint32_t i = 1; i < entries_.size(); ++i) {
        if (entries_[i].active) Stop({i, entries_[i].generation});
    }
}

bool RoutineRunner::IsRunning(RoutineHandle handle) const {
    return handle.index != 0 && handle.index < entries_.size() && entries_[handle.index].active &&
           entries_[handle.index].generation == handle.generation && !entries_[handle.index].stopRequested;
}

void RoutineRunner::ResumeAll() {
    // Slots appended during the pass wait for the next one; routines started in reused slots are
    // held back by yieldFrame.
    const uint32_t count = static_cast<uint32_t>(entries_.size());
    for (uint32_t i = 1; i < count; ++i) {
        Entry& e = entries_[i];
        if (!e.active || e.resuming || e.yieldFrame == frame_) continue;
        if (!Object::IsAlive(e.ownerId)) {
            Release(i);
            continue;
        }
        const Routine::promise_type& p = e.handle.promise();
        bool ready = false;
        switch (p.waitKind) {
            case Routine::WaitKind::None:
            case Routine::WaitKind::Frame: ready = true; break;
            case Routine::WaitKind::Custom:
                ready = !p.custom->keepWaiting();
                // Over: the wait may already be reused, so it is not ours to abandon.
                if (ready) entries_[i].handle.promise().custom = nullptr;
                break;
            // An empty or outdated handle is not running, so waiting on one ends at the next poll.
            case Routine::WaitKind::Routine: ready = !IsRunning(p.waitingFor); break;
            case Routine::WaitKind::Child: ready = true; break;
        }
        if (ready && entries_[i].active) Step(i);
    }
    ++frame_;
}

}  // namespace engine
