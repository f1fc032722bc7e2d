#pragma once
// The input of a session as data: pointer presses, moves and releases, each
// with the frame before which it reaches the game. A session records the
// events it feeds (--record) and can feed them back instead of a player or
// the autopilot (--replay). On the same binary and seed the game is
// deterministic, so a replay reproduces the session exactly.
//
// File format, JSON lines: a header, then one event per line:
//   {"skater_input": 1, "seed": 7, "levels": 5, "width": 1080, "height": 1920,
//    "level": 0, "coins": 120}
// ("level" and "coins": the saved progress the session began from, when
// known; a replay from other progress plays differently.)
//   {"frame": 212, "pointer": "down", "x": 540, "y": 660}
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/skater/session_options.h"
#include "engine/core/input.h"

struct InputEvent {
    enum class Kind : int32_t { Down, Move, Up };
    long long frame = 0;
    Kind kind = Kind::Down;
    float x = 0.0f;
    float y = 0.0f;

    void ApplyTo(engine::InputState& input) const;
    bool operator==(const InputEvent&) const = default;
};

struct InputScriptHeader {
    uint32_t seed = 1;
    int levels = 0;
    int width = 1080;
    int height = 1920;
    // The saved level number and coin total at the start; -1 when unknown.
    long long startLevel = -1;
    long long startCoins = -1;
    bool operator==(const InputScriptHeader&) const = default;
};

struct InputScript {
    InputScriptHeader header;
    std::vector<InputEvent> events;  // in frame order
};

// The game's saved progress now, as a header records it.
void ReadSavedProgress(InputScriptHeader& header);
// What a replay of a recording with this header does differently from
// what the command line asked: the recording's seed and level count
// replace those given, and saved progress other than the one it began
// from makes it play differently. One sentence each; empty when none.
std::vector<std::string> ReplayNotes(const InputScriptHeader& header, const SessionOptions& options);

// Reads a script; false with `error` naming the line and the problem.
bool ReadInputScript(const std::string& path, InputScript& out, std::string& error);

// Writes events as they happen; each line is flushed, so a session that
// ends abruptly keeps what it played.
class InputRecorder {
public:
    InputRecorder() = default;
    ~InputRecorder();
    InputRecorder(const InputRecorder&) = delete;
    InputRecorder& operator=(const InputRecorder&) = delete;

    bool Open(const std::string& path, const InputScriptHeader& header, std::string& error);
    void Write(const InputEvent& event);
    bool isOpen() const { return file_ != nullptr; }

private:
    std::FILE* file_ = nullptr;
};
