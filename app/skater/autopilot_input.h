#pragma once
// A built-in player as an input source for a frame loop that is not the
// headless session's (the window, screen tests, benchmarks): each frame it
// asks the bot for its plan and applies the events due before that frame,
// keeping later ones in order. Warm frames allocate nothing.
#include <cstdint>
#include <utility>
#include <vector>

#include "app/skater/autopilot.h"
#include "app/skater/input_script.h"
#include "engine/core/input.h"

// `Bot` plans with Plan(frame, screenWidth, screenHeight, events).
template <class Bot>
class BotInput {
public:
    // The bot is made from the seed and whatever else its constructor takes.
    template <class... Settings>
    explicit BotInput(uint32_t seed, Settings&&... settings) : bot_(seed, std::forward<Settings>(settings)...) {
        planned_.reserve(16);
        due_.reserve(16);
    }

    // Call once before each frame, counting frames from 0.
    void Feed(long long frame, int screenWidth, int screenHeight, engine::InputState& input) {
        bot_.Plan(frame, screenWidth, screenHeight, planned_);
        due_.clear();
        size_t kept = 0;
        for (const InputEvent& event : planned_) {
            if (event.frame <= frame) due_.push_back(event);
            else planned_[kept++] = event;
        }
        planned_.resize(kept);
        for (const InputEvent& event : due_) event.ApplyTo(input);
    }

    const Bot& bot() const { return bot_; }

private:
    Bot bot_;
    std::vector<InputEvent> planned_;
    std::vector<InputEvent> due_;
};

// The game's autopilot.
using AutopilotInput = BotInput<Autopilot>;
