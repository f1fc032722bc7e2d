/*
 * Runs jobs one after another on a single thread that starts with the first submission. One mutex
 * covers the queue, the stop flag and every job's state. Whichever thread moves a job from waiting
 * to running under that mutex, the worker or a caller of Finish(), is the one that runs it,
 * outside the lock. The end of a job is then signalled to any caller waiting for it.
 */
#include "engine/core/background_worker.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#if !defined(__EMSCRIPTEN__) || defined(__EMSCRIPTEN_PTHREADS__)
#define ENGINE_HAS_THREADS 1
#include <sched.h>
#else
#define ENGINE_HAS_THREADS 0
#endif

namespace engine {

namespace {
std::atomic<BackgroundWorker::Mode> g_mode{BackgroundWorker::Mode::kAuto};
std::atomic<void (*)()> g_threadStartHook{nullptr};

// The lock and signal of every job's state: jobs are few and short.
std::mutex& JobLock() {
    static std::mutex lock;
    return lock;
}
std::condition_variable& JobEnded() {
    static std::condition_variable ended;
    return ended;
}

#if ENGINE_HAS_THREADS
// Counts the processors this process may use, not those in the machine: pinned to one of eight, it
// gives 1. The fallback may give 0 when the number is unknown, which Available() treats like 1.
int ProcessorsAllowed() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return static_cast<int>(std::thread::hardware_concurrency());
    return CPU_COUNT(&set);
}
#endif
}  // namespace

class BackgroundWorkerThread {
public:
    static BackgroundWorkerThread& Get() {
        static BackgroundWorkerThread worker;
        return worker;
    }

    bool Submit(const std::shared_ptr<BackgroundJob>& job) {
#if ENGINE_HAS_THREADS
        std::lock_guard lock(JobLock());
        if (stopping_) return false;
        if (!thread_.joinable()) {
            try {
                thread_ = std::thread([this] { Loop(); });
            } catch (const std::system_error&) {
                return false;  // no thread to be had: the work runs in place
            }
        }
        queue_.push_back(job);
        job->submitted_ = true;
        wake_.notify_one();
        return true;
#else
        (void)job;
        return false;
#endif
    }

    BackgroundWorkerThread() {
        // Made first, so they outlive the worker at exit.
        JobLock();
        JobEnded();
    }

    ~BackgroundWorkerThread() {
        // Letting go of a job may destroy what its work captured, and a captured object that calls
        // back into a job would lock the same non-recursive mutex again.
        std::deque<std::shared_ptr<BackgroundJob>> dropped;  // let go below, without the lock
        {
            std::lock_guard lock(JobLock());
            stopping_ = true;
            // The queue may still hold jobs that Finish() claimed on another thread. Those keep
            // their state, since marking a running one dropped would release its waiters before
            // the work ended.
            for (const auto& job : queue_)
                if (job->state_ == BackgroundJob::State::kWaiting) job->state_ = BackgroundJob::State::kDropped;
            dropped.swap(queue_);
            wake_.notify_one();
        }
        JobEnded().notify_all();
        if (thread_.joinable()) thread_.join();
    }

private:
    void Loop() {
        if (void (*hook)() = g_threadStartHook.load()) hook();
        std::unique_lock lock(JobLock());
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // The destructor sets the flag and empties the queue under one lock, so waking to an
            // empty queue can only mean the end.
            if (queue_.empty()) return;  // stopping
            std::shared_ptr<BackgroundJob> job = std::move(queue_.front());
            queue_.pop_front();
            const bool claimed = job->Claim();  // not when finished in place, or dropped
            lock.unlock();
            if (claimed) job->Run();
            job.reset();  // what the job held may take the lock as it goes
            lock.lock();
        }
    }

    std::thread thread_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<BackgroundJob>> queue_;
    bool stopping_ = false;
};

BackgroundJob::BackgroundJob(std::function<void()> work) : work_(std::move(work)) {}

bool BackgroundJob::Claim() {
    if (state_ != State::kWaiting) return false;
    state_ = State::kRunning;
    return true;
}

// Needs a successful Claim() first and must be called without the lock, which it takes itself.
// Work that throws still reaches kRan, so waiters are released either way.
void BackgroundJob::Run() {
    try {
        work_();
    } catch (...) {
        // The result stays empty; whoever needs it does the work in place.
    }
    work_ = nullptr;  // what it held goes with the thread that ran it
    {
        std::lock_guard lock(JobLock());
        // Set after the work and under the lock, so a thread that reads kRan there also sees
        // everything the work wrote.
        state_ = State::kRan;
    }
    JobEnded().notify_all();
}

// A job claimed here stays in the queue, if it was submitted; the worker later pops it, fails to
// claim it and moves on. Work must not call this on its own job, as it would wait for itself.
void BackgroundJob::Finish() {
    std::unique_lock lock(JobLock());
    if (Claim()) {
        lock.unlock();
        Run();
        return;
    }
    // The signal is shared by all jobs, so a wake-up may concern another one; the condition checks
    // this job's own state.
    JobEnded().wait(lock, [this] { return state_ == State::kRan || state_ == State::kDropped; });
}

// Gives true again for a job already dropped, and false for one that is running or has run.
bool BackgroundJob::Drop() {
    std::lock_guard lock(JobLock());
    if (state_ == State::kWaiting) state_ = State::kDropped;
    return state_ == State::kDropped;
}

bool BackgroundJob::submitted() const {
    std::lock_guard lock(JobLock());
    return submitted_;
}

bool BackgroundJob::ran() const {
    std::lock_guard lock(JobLock());
    return state_ == State::kRan;
}

namespace BackgroundWorker {

bool Available() {
#if ENGINE_HAS_THREADS
    switch (g_mode.load()) {
        case Mode::kAlways: return true;
        case Mode::kNever: return false;
        case Mode::kAuto: break;
    }
    // The count is taken once per process; a mode set later still overrides it, because the switch
    // comes first.
    static const bool apart = ProcessorsAllowed() >= 2;
    return apart;
#else
    return false;
#endif
}

bool Submit(const std::shared_ptr<BackgroundJob>& job) {
    if (!job || !Available()) return false;
    return BackgroundWorkerThread::Get().Submit(job);
}

void SetMode(Mode mode) { g_mode.store(mode); }

// The worker reads the hook once as its thread starts, so setting it after that has no effect.
void SetThreadStartHook(void (*hook)()) { g_threadStartHook.store(hook); }

}  // namespace BackgroundWorker

}  // namespace engine
