/*
 * Plays the game frame by frame without a window and turns what happens into attempt reports.
 * Start settles seed, level count and screen size, taken from a recording when one is replayed,
 * then brings up the runtime, the shell and the first scene; it must succeed before Step is
 * called. Step applies the input due, ticks the runtime, drains the captured log and then looks at
 * the level. These stages share finished_ and error_: a failure ends the session, and Run turns it
 * into exit code 1. Bots, recordings and pacing all count by frame_.
 */
#include "app/skater/headless_session.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <thread>

#include "app/skater/first_menu_frame.h"
#include "engine/core/random.h"
#include "engine/core/runtime.h"
#include "engine/core/time.h"
#include "engine/graphics/render_registry.h"
#include "engine/render/render_service.h"
#include "engine/services/app_events_sdk.h"
#include "engine/services/attribution_sdk.h"
#include "engine/storage/recovered_damage.h"
#include "game/level/game_manager.h"
#include "game/level/level_manager.h"
#include "game/level/player_state.h"
#include "game/riding/player_controller.h"
#include "shell/core/morvane.h"
#include "shell/shop/shop_module.h"
#include "tour/bot/tour_bot.h"
#include "tour/host/demo_adverts.h"
#include "tour/host/tour_data_folder.h"

namespace {

// Walks from the game manager to the player's state to its controller and gives null where a link
// is missing, so callers must check.
PlayerController* ActiveRider() {
    GameManager* level = GameManager::Instance();
    PlayerState* state = level ? level->playerState() : nullptr;
    return state ? state->Controller() : nullptr;
}

}  // namespace

HeadlessSession::HeadlessSession(SessionOptions options) : options_(std::move(options)) {
    // FeedInput reuses these two lists from frame to frame, so room made here spares it
    // allocations while playing.
    planned_.reserve(16);
    due_.reserve(16);
    // Only a first reservation: the clamp keeps a zero, negative or huge level count from asking
    // for a senseless amount, and the list can still grow past it.
    attempts_.reserve(static_cast<size_t>(std::clamp(options_.levels, 1, 4096)));
}

HeadlessSession::~HeadlessSession() {
    // Objects go before the log capture that hears their last words.
    runtime_.reset();
    log_.reset();
}

void HeadlessSession::Fail(std::string message) {
    // The first message wins, since later failures may only follow from it. Start relies on this
    // when it drains the log before giving its own general reason.
    if (error_.empty()) error_ = std::move(message);
    finished_ = true;
}

bool HeadlessSession::Start() {
    // The capture comes first so that the replay notes below are caught too and printed by
    // CheckLog.
    log_ = std::make_unique<engine::LogCapture>();
    levelsToPlay_ = options_.levels;
    uint32_t seed = options_.seed;
    if (!options_.replay.empty()) {
        std::string problem;
        if (!ReadInputScript(options_.replay, script_, problem)) {
            Fail("cannot replay: " + problem);
            return false;
        }
        for (const std::string& note : ReplayNotes(script_.header, options_)) engine::Log::Warning(note);
        seed = script_.header.seed;
        if (script_.header.levels > 0) levelsToPlay_ = script_.header.levels;
        // Recorded positions only land on the same spots when the screen has the size they were
        // recorded at.
        options_.width = script_.header.width;
        options_.height = script_.header.height;
    } else if (options_.autoplay && options_.tour) {
        tourBot_ = std::make_unique<tour::TourBot>(seed);
    } else if (options_.autoplay) {
        autopilot_ = std::make_unique<Autopilot>(
            seed, options_.human ? AutopilotStyle::Human() : AutopilotStyle::Strong());
    }
    if (!options_.record.empty()) {
        std::string problem;
        // The header takes the values in force, not the options as given: recording while
        // replaying a script with seed 7 writes seed 7. Saved progress is read before the runtime
        // exists, so it is what the session starts from.
        InputScriptHeader header{seed, levelsToPlay_, options_.width, options_.height};
        if (!options_.tour) ReadSavedProgress(header);  // the tour keeps its own progress
        if (!recorder_.Open(options_.record, header, problem)) {
            Fail("cannot record: " + problem);
            return false;
        }
    }

    // A session is one run of the app: the platform SDKs start fresh.
    engine::AppEventsSdk::Reset();
    engine::AttributionSdk::Reset();
    // Seeded before the runtime is made, so that random draws during start-up already follow the
    // seed.
    engine::Random::InitState(seed);
    runtime_ = std::make_unique<engine::Runtime>();
    runtime_->input().SetScreenSize(options_.width, options_.height);
    if (options_.tour) tour::UseTourDataFolder();
    // The host's hook must run before the service check below: a render service installed here is
    // what keeps the registry from being told that nothing is drawn.
    if (onRuntime) onRuntime(*runtime_);
    // Unless the host draws the frames (the browser game), nothing does:
    // what only feeds the picture need not be worked out.
    if (!runtime_->HasService<engine::RenderService>()) runtime_->Service<engine::RenderRegistry>().SetDrawn(false);

    MorvaneNamespace::Morvane::Initialize();
    if (options_.tour && options_.demoAdverts) tour::DemoAdverts::Create();
    CheckLog();
    if (finished_) return false;
    if (runtime_->buildList().size() < 2) {
        Fail("the build list (assets/build.json) needs the startup scene and the game scene");
        return false;
    }
    if (!(options_.tour ? runtime_->LoadSceneNow(tour::kTourScene) : runtime_->LoadSceneNow(0))) {
        // Drained before Fail, so that an engine error that ends the session becomes the reported
        // reason; the general message stands only when there is none.
        CheckLog();
        Fail(options_.tour ? "the tour's scene could not be loaded" : "the startup scene could not be loaded");
        return false;
    }
    CheckLog();
    return !finished_;
}

void HeadlessSession::CheckLog() {
    const std::vector<engine::LogEntry>& entries = log_->entries();
    for (size_t i = 0; i < entries.size(); ++i) {
        const engine::LogEntry& entry = entries[i];
        // A damaged file already set aside and replaced by defaults loses
        // nothing more by playing on: a warning, as in the windowed game.
        const bool recovered = engine::RecoveredDamage::Take(entry);
        const engine::LogLevel level = recovered ? engine::LogLevel::Warning : entry.level;
        // The same report again (one failing save after another) is one
        // line with its count.
        size_t repeats = 1;
        // Moves i over the repeats while counting them: three equal errors in a row print once
        // with "[3 times]", while an equal entry after a different one starts a new line.
        while (!recovered && i + 1 < entries.size() && entries[i + 1].level == entry.level &&
               entries[i + 1].message == entry.message && entries[i + 1].context == entry.context) {
            ++repeats;
            ++i;
        }
        // The joined context is a temporary that lives until the whole call is done, so its
        // c_str() stays valid for fprintf.
        std::fprintf(stderr, "[%s] %s%s%s", engine::ToString(level), entry.message.c_str(),
                     entry.context.empty() ? "" : " (", entry.context.empty() ? "" : (entry.context + ")").c_str());
        if (repeats > 1) std::fprintf(stderr, " [%zu times]", repeats);
        std::fputc('\n', stderr);
        // An exception the engine caught and logged (a handler that threw)
        // is outside input the game plays on from; an error is broken
        // content, and ends a game session. The tour shows that the shell
        // plays on with defaults, so it only reports them.
        if (stopOnEngineError && level == engine::LogLevel::Error && !options_.tour)
            Fail("engine error: " + entry.message);
    }
    // Emptied so that the next call sees new entries only.
    log_->clear();
}

// One source feeds the input: a bot when there is one, otherwise the script. Without a replay the
// script is empty, so a session with neither gets no input here.
void HeadlessSession::FeedInput() {
    if (autopilot_ || tourBot_) {
        if (tourBot_) tourBot_->Plan(frame_, options_.width, options_.height, planned_);
        else autopilot_->Plan(frame_, options_.width, options_.height, planned_);
        // Due now: applied this frame. Later ones wait in order.
        due_.clear();
        // Compacts planned_ in place; kept never runs ahead of the event being read. On frame 5,
        // events for frames 5, 5 and 7 give two due and leave the 7 at the front.
        size_t kept = 0;
        for (const InputEvent& event : planned_) {
            // Stamped with the current frame, not the planned one: an event for frame 3 applied on
            // frame 5 is recorded as 5. That keeps recorded frames from going backwards and
            // replays the event when it really took effect.
            if (event.frame <= frame_) due_.push_back({frame_, event.kind, event.x, event.y});
            else planned_[kept++] = event;
        }
        planned_.resize(kept);
        for (const InputEvent& event : due_) {
            event.ApplyTo(runtime_->input());
            recorder_.Write(event);
        }
        return;
    }
    // The cursor only moves forward, through events ReadInputScript has checked to be in frame
    // order; several on one frame are applied in file order.
    while (scriptNext_ < script_.events.size() && script_.events[scriptNext_].frame <= frame_) {
        const InputEvent& event = script_.events[scriptNext_++];
        event.ApplyTo(runtime_->input());
        recorder_.Write(event);
    }
}

void HeadlessSession::WatchLevel() {
    LevelManager* level = LevelManager::Instance();
    // A different LevelManager instance marks a new attempt. While there is none between two
    // levels, the last attempt's fields stay as they are.
    if (level != level_.get()) {
        level_ = level;
        if (!level) return;
        attemptEnded_ = false;
        runStarted_ = false;
        attemptStartTime_ = engine::Time::time();
        coinsAtStart_ = level->CurrentCoin();
        current_ = AttemptReport{};
        current_.attempt = static_cast<int>(attempts_.size()) + 1;
        // Widened to 64 bits before adding one, then capped, so the largest 32-bit level cannot
        // overflow. Level 0 is reported as 1.
        current_.levelNumber = static_cast<int>(std::min<int64_t>(int64_t{level->currentLevel()} + 1, INT32_MAX));
        current_.levelIndex = level->ActiveLevelIndex();
    }
    if (!level) return;
    PlayerController* rider = ActiveRider();
    // The ride's clock starts when the rider first runs, not when the level appears; an attempt
    // that ends without a run reports 0 seconds.
    if (!runStarted_ && rider && rider->IsGameRunnig()) {
        runStarted_ = true;
        runStartTime_ = engine::Time::time();
    }
    // attemptEnded_ lets this through once per level instance, even if the outcome stays set on
    // later frames.
    if (!attemptEnded_ && level->outcome() != LevelManager::Outcome::Playing) {
        attemptEnded_ = true;
        current_.completed = level->outcome() == LevelManager::Outcome::Completed;
        // With 100 coins at the start and 130 now, coins is 30 either way, but total is 130 for a
        // completed attempt and 100 for a failed one.
        current_.coins = level->CurrentCoin() - coinsAtStart_;
        current_.total = current_.completed ? level->CurrentCoin() : coinsAtStart_;
        current_.seconds = runStarted_ ? engine::Time::time() - runStartTime_ : 0.0;
        current_.distance = rider ? rider->Distance() : 0.0;
        if (options_.tour) current_.shop = DescribeShop();
        attempts_.push_back(current_);
        if (onAttempt) onAttempt(current_);
    }
    // The session ends once the last attempt's progress is saved.
    if (attemptEnded_ && level->IsEndScreenShown() && static_cast<int>(attempts_.size()) >= levelsToPlay_)
        finished_ = true;
    // A person may take their time; only a bot or a recording gets stuck.
    const bool scripted = autopilot_ || !script_.events.empty();
    // Counted in game time from the level's appearance, so a slow machine alone does not trip the
    // limit.
    if (scripted && !attemptEnded_ && engine::Time::time() - attemptStartTime_ > kMaxAttemptSeconds)
        Fail("attempt " + std::to_string(current_.attempt) + " did not end within " +
             std::to_string(static_cast<int>(kMaxAttemptSeconds)) + " s of game time");
}

bool HeadlessSession::Step(double seconds) {
    if (finished_) return false;
    // Input goes in before the tick and frame_ rises after it, so an event for frame 0 reaches the
    // first tick. The log is checked before the level: a frame whose error ends the session
    // reports no attempt.
    FeedInput();
    runtime_->Tick(seconds);
    ++frame_;
    CheckLog();
    if (finished_) return false;
    WatchLevel();
    // A limit of 600 ends the session after 600 ticks, those numbered 0 to 599.
    if (options_.frames > 0 && frame_ >= options_.frames) finished_ = true;
    return !finished_;
}

std::string HeadlessSession::Describe(const AttemptReport& a) {
    char line[256];
    std::snprintf(line, sizeof line,
                  "attempt %d: level %d (index %d) %s, coins +%" PRId64 ", total %" PRId64 ", %.2f s, %.1f m",
                  a.attempt, a.levelNumber, a.levelIndex, a.completed ? "completed" : "failed", a.coins, a.total,
                  a.seconds, a.distance);
    // The shop text is added outside the fixed buffer, so a long item list is not cut off by it.
    return a.shop.empty() ? std::string(line) : std::string(line) + "; " + a.shop;
}

std::string HeadlessSession::DescribeShop() {
    const MorvaneNamespace::ShopModule* shop = MorvaneNamespace::Morvane::Shop();
    if (!shop) return "no shop";
    auto list = [](const std::vector<std::string>& ids) {
        std::string text;
        for (const std::string& id : ids) text += (text.empty() ? "" : " ") + id;
        return text.empty() ? std::string("nothing") : text;
    };
    const MorvaneNamespace::ShopModule::SaveData& record = shop->SaveRecord();
    return "shop " + std::to_string(shop->Coins()) + " coins, owns " + list(record.unlockedItems) + ", wears " +
           list(record.equippedItems);
}

int HeadlessSession::Run(std::FILE* out) {
    // Run takes over onAttempt, so a callback set before the call is not used. The flush lets a
    // reader follow attempts as they end.
    onAttempt = [out](const AttemptReport& a) {
        std::fprintf(out, "%s\n", Describe(a).c_str());
        std::fflush(out);
    };
    const auto wallStart = std::chrono::steady_clock::now();
    if (Start()) {
        const bool plays = autopilot_ || tourBot_ || !options_.replay.empty();
        // Without a bot or a recording nothing would bring the session to an end, so it gets a
        // limit: 600 frames, 10 s of the virtual clock.
        if (!plays && options_.frames <= 0) options_.frames = 600;
        FirstMenuFrameReport* firstMenuFrame = FirstMenuFrameReport::InstallIfAsked(*runtime_);
        for (bool more = true; more;) {
            more = Step();
            // Also called after the step that ended the session, so a menu drawn in the last frame
            // is still reported.
            if (firstMenuFrame) firstMenuFrame->AfterFrame("headless");
            // Sleeps to a point counted from wallStart, not for one frame's length, so small
            // delays do not add up: after 120 frames the target is 2 s. A late loop runs without
            // sleeping until it has caught up.
            if (more && options_.realtime)
                std::this_thread::sleep_until(wallStart + std::chrono::duration<double>(kFrameSeconds * frame_));
        }
    }
    if (!error_.empty()) {
        std::fprintf(stderr, "skater: %s\n", error_.c_str());
        return 1;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    int completed = 0;
    int64_t coins = 0;
    double seconds = 0.0, distance = 0.0;
    for (const AttemptReport& a : attempts_) {
        completed += a.completed ? 1 : 0;
        coins += a.coins;
        seconds += a.seconds;
        distance += a.distance;
    }
    // Holds because the loop above steps by the default length; a caller passing other lengths to
    // Step could not count this way.
    const double simulated = static_cast<double>(frame_) * kFrameSeconds;
    std::fprintf(out,
                 "summary: %zu attempts, %d completed, %zu failed, %" PRId64
                 " coins picked up, %.1f s riding, %.0f m ridden; %.1f s simulated in %.2f s (scene \"%s\")\n",
                 attempts_.size(), completed, attempts_.size() - static_cast<size_t>(completed), coins, seconds,
                 distance, simulated, wall, runtime_ ? runtime_->activeScene().name.c_str() : "");
    if (options_.tour) std::fprintf(out, "tour: %s\n", DescribeShop().c_str());
    return 0;
}

int RunHeadlessSession(const SessionOptions& options) {
    HeadlessSession session(options);
    return session.Run(stdout);
}
