#pragma once
// The game without a window: started like the app (the shell hub, then the
// startup scene, which loads the game scene), at a fixed portrait screen
// size, stepping the virtual clock at 60 frames per second as fast as the
// machine allows (or paced to the wall clock). Input comes from the
// autopilot or from a recording; every level attempt is reported.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/skater/autopilot.h"
#include "app/skater/input_script.h"
#include "app/skater/session_options.h"
#include "engine/core/log.h"
#include "engine/core/object.h"

namespace engine {
class Runtime;
}
class LevelManager;
namespace tour {
class TourBot;
}

struct AttemptReport {
    int attempt = 0;
    int levelNumber = 0;  // as the menu shows it, from 1
    int levelIndex = 0;   // in the scene's level list
    bool completed = false;
    int64_t coins = 0;    // picked up in this attempt
    int64_t total = 0;    // the coin total the attempt leaves behind
    double seconds = 0.0; // game time from the start of the run to its end
    double distance = 0.0;
    // The tour: the shop's balance, owned and equipped items afterwards.
    std::string shop;
    bool operator==(const AttemptReport&) const = default;
};

class HeadlessSession {
public:
    static constexpr double kFrameSeconds = 1.0 / 60.0;
    // An attempt that has not ended after this much game time is stuck.
    static constexpr double kMaxAttemptSeconds = 300.0;

    explicit HeadlessSession(SessionOptions options);
    ~HeadlessSession();
    HeadlessSession(const HeadlessSession&) = delete;
    HeadlessSession& operator=(const HeadlessSession&) = delete;

    // Starts like the app: Morvane.Initialize, then scene 0. False (with
    // error()) when the game cannot start.
    bool Start();
    // One frame of `seconds` (the virtual clock's 1/60 s unless a host
    // paces it to the wall clock). False once the session is over
    // (finished or failed).
    bool Step(double seconds = kFrameSeconds);
    // Start, then frames until the session is over; prints a line per
    // attempt and a summary to `out`. Returns the exit code.
    int Run(std::FILE* out);

    bool finished() const { return finished_; }
    const std::string& error() const { return error_; }
    const std::vector<AttemptReport>& attempts() const { return attempts_; }
    long long frame() const { return frame_; }
    const Autopilot* autopilot() const { return autopilot_.get(); }
    Autopilot* autopilot() { return autopilot_.get(); }
    engine::Runtime& runtime() { return *runtime_; }
    // Called as each attempt ends.
    std::function<void(const AttemptReport&)> onAttempt;
    // An error or exception in the log ends the session (a bot's run must
    // be clean); a host with a person playing reports them and plays on.
    bool stopOnEngineError = true;
    // Called once the runtime exists, before the shell starts: a host that
    // draws (the browser) installs its render service here.
    std::function<void(engine::Runtime&)> onRuntime;

    static std::string Describe(const AttemptReport& attempt);
    // The shop's balance and what it owns and has equipped, as the tour
    // reports it.
    static std::string DescribeShop();

private:
    void FeedInput();
    void WatchLevel();
    void CheckLog();
    void Fail(std::string message);

    SessionOptions options_;
    std::unique_ptr<engine::Runtime> runtime_;
    std::unique_ptr<engine::LogCapture> log_;
    std::unique_ptr<Autopilot> autopilot_;
    std::unique_ptr<tour::TourBot> tourBot_;
    InputScript script_;
    size_t scriptNext_ = 0;
    InputRecorder recorder_;
    std::vector<InputEvent> planned_;
    std::vector<InputEvent> due_;

    long long frame_ = 0;
    int levelsToPlay_ = 0;
    bool finished_ = false;
    std::string error_;
    std::vector<AttemptReport> attempts_;

    // The attempt being watched.
    engine::Ref<LevelManager> level_;
    bool attemptEnded_ = false;
    bool runStarted_ = false;
    double runStartTime_ = 0.0;
    double attemptStartTime_ = 0.0;
    int64_t coinsAtStart_ = 0;
    AttemptReport current_;
};

// The session for the command line; returns the process exit code.
int RunHeadlessSession(const SessionOptions& options);
