#pragma once
// One thread for work the frame loop will need soon but not yet: the next
// level's road, built while the current level is played.
//
// Work goes over as a BackgroundJob. Whoever needs its result calls
// Finish(): the work runs there and then if the worker has not taken it
// (so it never runs twice), or the caller waits for the worker to end it.
// A job whose work throws is done all the same; its work should catch
// what it can report and leave its result empty, so that the caller does
// the work in place and reports the fault as it always would.
//
// There is at most one worker thread, started with the first job and
// ended at exit (a job under way is finished, the rest are dropped).
// Where work apart could only take the frame's own processor (a build
// without threads, as for the browser, or a process allowed a single
// processor) there is no worker: Available() is false, nothing is queued,
// and callers do the work in place when they need it.
#include <functional>
#include <memory>

namespace engine {

class BackgroundJob {
public:
    explicit BackgroundJob(std::function<void()> work);
    BackgroundJob(const BackgroundJob&) = delete;
    BackgroundJob& operator=(const BackgroundJob&) = delete;

    // Runs the work on this thread unless the worker has it; then waits
    // for the worker to end it. Returns at once for a job done or dropped.
    void Finish();
    // Drops the job if the worker has not started it; false when it has
    // (it then runs to its end, and its result is simply not used).
    bool Drop();
    // Whether the work ran to its end (on either thread). False after Drop.
    bool ran() const;
    // Whether it was handed to the worker.
    bool submitted() const;

private:
    friend class BackgroundWorkerThread;
    enum class State { kWaiting, kRunning, kRan, kDropped };
    bool Claim();  // waiting -> running, under the worker's lock
    void Run();

    std::function<void()> work_;
    State state_ = State::kWaiting;
    bool submitted_ = false;
};

namespace BackgroundWorker {

// Whether a submitted job runs apart from the frame loop.
bool Available();
// Queues the job for the worker; false, queueing nothing, when there is
// none (the job then runs at its Finish()).
bool Submit(const std::shared_ptr<BackgroundJob>& job);

// Overrides the processor count check: for tests that must see both paths
// on any machine. kAuto goes back to the check.
enum class Mode { kAuto, kAlways, kNever };
void SetMode(Mode mode);

// Called on the worker thread as it starts, before any job, by tools that
// tell its work apart from the frame's (the tests' allocation counter).
void SetThreadStartHook(void (*hook)());

}  // namespace BackgroundWorker

}  // namespace engine
