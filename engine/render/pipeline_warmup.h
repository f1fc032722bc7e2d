#pragma once
// Compiles, on other threads, the shader code the first frames will need,
// while the caller gets on with starting the game.
//
// A software driver (Mesa's llvmpipe) turns a program into machine code
// only when something is drawn with it, once for each pipeline state it is
// drawn in (framebuffer formats, blending, depth, how each texture is
// sampled, the vertex layout), tens of milliseconds each. On a first start
// nothing is in the driver's shader cache, and a first frame that draws a
// dozen such states waits close to a second. The workers here each draw a
// tiny triangle in each of those states, in contexts of their own and in
// parallel; the driver keeps what it compiled in its shader cache. Each
// state the first frame needs is then drawn once more in the window's own
// context, which finds the code in that cache, so the first frame
// compiles nothing. What a frame draws never depends on this: a state not
// warmed up is compiled when it is first drawn, as without it.
//
// Programs are warmed up as GlProgram builds them (with the same sources),
// in the states that program's pass draws in; which pass a program
// belongs to is told by its name. States the first frame needs come
// first; the rest (see-through things, effects, other ground patterns)
// wait until the first frame is shown, so they never slow it. On a first
// start the scene's programs are known before the renderer builds them:
// the workers start on their first-frame states at once, the longest to
// compile first, and keep each program in the program binary cache, so
// the window's thread only loads them.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace engine {

class PipelineWarmup {
public:
    // A context a worker draws in, of the same kind as the window's (its
    // default framebuffer has the window's format).
    class Context {
    public:
        virtual ~Context() = default;
        // On the worker's thread, before anything is drawn / when done for
        // good (what the context holds may be freed then).
        virtual bool MakeCurrent() = 0;
        virtual void Release() = 0;
    };
    using OpenContext = std::function<std::unique_ptr<Context>()>;

    PipelineWarmup();
    // Stops taking new work, lets each worker finish its draw and joins.
    ~PipelineWarmup();
    PipelineWarmup(const PipelineWarmup&) = delete;
    PipelineWarmup& operator=(const PipelineWarmup&) = delete;

    // From now until Finish, programs GlProgram builds on the calling
    // thread (the one with the window's context current) from source are
    // warmed up: at the first, up to `workers` contexts are opened with
    // `open` on a thread of its own, one after the other, and each
    // worker starts as soon as its context is there. Programs loaded from
    // the program binary cache are left alone: the driver has most likely
    // kept their code as well. On a first start (the scene's programs not
    // in the program binary cache) the workers open at once.
    void Start(int workers, OpenContext open);
    // Blocks until every state the first frame needs has been warmed up
    // for every program built so far, drawing each once more on the
    // calling thread (the window's context current) as it comes.
    void WaitForFirstFrame();
    // Takes no more programs; the workers finish what is queued, then stop.
    // On the starting thread.
    void Finish();
    // Lets the work for later frames (states the first frame does not
    // draw in) start: until then it waits, so it never slows the first
    // frame. Any thread.
    void StartLaterWork();
    // Blocks until every job queued so far is done (or the workers are
    // gone); later work starts at once.
    void WaitForAll();

    // Workers for this machine: one for each core the process may run on
    // (the starting threads mostly wait for them), at most `most`.
    static int WorkersForThisMachine(int most = 6);

    struct Counts {
        int workers = 0;   // helper contexts opened
        int prebuilt = 0;  // the scene's programs built and kept for the window's thread
        int programs = 0;  // programs taken in
        int drawn = 0;     // states drawn
        int failed = 0;    // programs a worker could not build
        int replayed = 0;  // states drawn again in the window's context
    };
    Counts counts() const;

private:
    struct Job;
    struct Source;
    struct Worker;

    void Publish(std::string_view name, std::string_view vertex, std::string_view fragment, unsigned built);
    void OpenWorkers();
    void Queue(Job job);  // with the lock held
    void Run(Worker& worker);
    void WorkerDone();

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Source> sources_;  // of the programs taken in
    std::vector<Job> jobs_;        // in the order they are to be drawn
    size_t next_ = 0;              // the first job not yet taken
    int running_ = 0;              // jobs taken and not yet done
    int live_ = 0;                 // workers still running
    bool opening_ = false;         // helpers still being opened
    bool taking_ = false;
    bool started_ = false;
    bool firstStart_ = false;  // nothing kept from an earlier start
    bool opened_ = false;  // the workers (starting thread only, as the two below)
    int wanted_ = 0;
    OpenContext open_;
    bool later_ = false;       // work for later frames may start
    bool stopping_ = false;
    Counts counts_;
    std::vector<std::unique_ptr<Worker>> workers_;
    std::thread opener_;  // opens the helpers
};

}  // namespace engine
