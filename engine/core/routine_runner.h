#pragma once
// Owns every running routine and resumes them once a frame. Part of the
// Runtime; components reach it through StartCoroutine.
#include <vector>

#include "engine/core/object.h"
#include "engine/core/routine.h"

namespace engine {

class Component;
class GameObject;

class RoutineRunner {
public:
    RoutineRunner();
    ~RoutineRunner();
    RoutineRunner(const RoutineRunner&) = delete;
    RoutineRunner& operator=(const RoutineRunner&) = delete;

    // Runs the routine up to its first wait and keeps it if it has not
    // finished. Returns a handle that reports finished once it ends.
    RoutineHandle Start(Component& owner, Routine routine);
    void Stop(RoutineHandle handle);
    void StopAllOf(const Component& owner);
    void StopAllOnObject(const GameObject& object);
    void StopEverything();

    bool IsRunning(RoutineHandle handle) const;
    int RunningCount() const { return running_; }

    // Polls each waiting routine once and resumes those whose wait is over.
    void ResumeAll();

private:
    struct Entry {
        Routine::Handle handle{};
        Component* owner = nullptr;
        ObjectId ownerId{};
        uint32_t generation = 1;
        RoutineHandle parent{};  // set while this routine runs as a child
        uint64_t yieldFrame = 0;  // the runner's frame when it last yielded
        bool active = false;
        bool resuming = false;
        bool stopRequested = false;
    };

    uint32_t Allocate();
    void Release(uint32_t index);
    void Step(uint32_t index);  // resume once and settle what it yielded
    void Finish(uint32_t index);

    std::vector<Entry> entries_;
    std::vector<uint32_t> free_;
    uint64_t frame_ = 0;
    int running_ = 0;
};

}  // namespace engine
