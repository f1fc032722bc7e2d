/*
 * Reads and writes pointer recordings, one JSON object per line: a header with seed, level count
 * and screen size, then events in frame order. ReadInputScript checks a file line by line and
 * stops at the first fault it finds. InputRecorder writes the same form, the header in Open and
 * events in Write, so that a recorded session can be replayed. ReadSavedProgress notes the saved
 * level and coins a recording begins from, and ReplayNotes compares them with the present ones to
 * warn of a replay that will diverge.
 */
#include "app/skater/input_script.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>

#include "engine/storage/preferences.h"
#include "game/level/level_manager.h"

namespace {

// These words are the ones ReadInputScript accepts, so the two must change together.
const char* KindName(InputEvent::Kind kind) {
    switch (kind) {
        case InputEvent::Kind::Down: return "down";
        case InputEvent::Kind::Move: return "move";
        case InputEvent::Kind::Up: return "up";
    }
    return "?";
}

bool ReadNumber(const nlohmann::json& line, const char* key, double low, double high, double& out,
                std::string& problem) {
    // The presence test has to come first: indexing a const JSON object with a missing key is not
    // allowed.
    if (!line.contains(key) || !line[key].is_number()) {
        problem = std::string("\"") + key + "\" is missing or not a number";
        return false;
    }
    out = line[key].get<double>();
    // Both ends of the range are accepted. On failure out may already hold the rejected number, so
    // callers use it only after true.
    if (!std::isfinite(out) || out < low || out > high) {
        problem = std::string("\"") + key + "\" is out of range";
        return false;
    }
    return true;
}

}  // namespace

void ReadSavedProgress(InputScriptHeader& header) {
    header.startLevel = engine::Preferences::GetInt(LevelManager::levelPrefsName, 0);
    header.startCoins = engine::Preferences::GetInt(LevelManager::coinCountPrefsName, 0);
}

std::vector<std::string> ReplayNotes(const InputScriptHeader& header, const SessionOptions& options) {
    std::vector<std::string> notes;
    // A differing seed is worth a note only if the user asked for one; a default that differs
    // overrides no wish.
    if (options.seedGiven && options.seed != header.seed)
        notes.push_back("--replay plays with the recording's seed " + std::to_string(header.seed) + ", not --seed " +
                        std::to_string(options.seed));
    // A header with 0 levels leaves the count to the options, so there is nothing to report then.
    if (options.levelsGiven && header.levels > 0 && options.levels != header.levels)
        notes.push_back("--replay plays the recording's " + std::to_string(header.levels) + " level attempts, not --levels " +
                        std::to_string(options.levels));
    // Negative values mean the header carries no saved progress, and there is nothing to compare.
    if (header.startLevel >= 0 && header.startCoins >= 0) {
        InputScriptHeader now;
        ReadSavedProgress(now);
        if (now.startLevel != header.startLevel || now.startCoins != header.startCoins)
            notes.push_back("the recording began from saved level number " + std::to_string(header.startLevel) +
                            " with " + std::to_string(header.startCoins) + " coins, but the data folder holds " +
                            std::to_string(now.startLevel) + " with " + std::to_string(now.startCoins) +
                            " coins: the replay will not follow the recording (replay it over the progress it began from)");
    }
    return notes;
}

void InputEvent::ApplyTo(engine::InputState& input) const {
    switch (kind) {
        case Kind::Down: input.PointerDown({x, y}); break;
        case Kind::Move: input.PointerMove({x, y}); break;
        case Kind::Up: input.PointerUp({x, y}); break;
    }
}

bool ReadInputScript(const std::string& path, InputScript& out, std::string& error) {
    // Cleared first and filled as lines are read: after a false return it may hold part of a
    // script and must not be played.
    out = InputScript{};
    std::ifstream in(path);
    if (!in) {
        error = path + ": cannot open (" + std::strerror(errno) + ")";
        return false;
    }
    constexpr double kMaxCoordinate = 1 << 16;
    std::string text;
    int lineNumber = 0;
    bool headerSeen = false;
    std::string where, problem;
    while (std::getline(in, text)) {
        ++lineNumber;
        if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
        where = path + ":" + std::to_string(lineNumber) + ": ";
        // The last argument turns exceptions off, so text that is not JSON comes back as a
        // discarded value.
        nlohmann::json line = nlohmann::json::parse(text, nullptr, false);
        if (line.is_discarded() || !line.is_object()) {
            error = where + "not a JSON object";
            return false;
        }
        double value = 0.0;
        if (!headerSeen) {
            if (!line.contains("skater_input") || line["skater_input"] != 1) {
                error = where + "not a skater input recording (the first line must be its header)";
                return false;
            }
            // From here on a bad value leaves the loop by break with problem set, and the code
            // after the loop puts the file and line kept in where before it.
            if (!ReadNumber(line, "seed", 0, std::numeric_limits<uint32_t>::max(), value, problem)) break;
            out.header.seed = static_cast<uint32_t>(value);
            if (!ReadNumber(line, "levels", 0, 1 << 20, value, problem)) break;
            out.header.levels = static_cast<int>(value);
            if (!ReadNumber(line, "width", 1, kMaxCoordinate, value, problem)) break;
            out.header.width = static_cast<int>(value);
            if (!ReadNumber(line, "height", 1, kMaxCoordinate, value, problem)) break;
            out.header.height = static_cast<int>(value);
            // Saved progress is optional but comes as a pair: either key alone makes the missing
            // one an error.
            if (line.contains("level") || line.contains("coins")) {
                if (!ReadNumber(line, "level", 0, std::numeric_limits<int32_t>::max(), value, problem)) break;
                out.header.startLevel = static_cast<long long>(value);
                if (!ReadNumber(line, "coins", 0, std::numeric_limits<int32_t>::max(), value, problem)) break;
                out.header.startCoins = static_cast<long long>(value);
            }
            headerSeen = true;
            continue;
        }
        InputEvent event;
        // 1e15 is below 2^53, so a double holds every whole frame number in this range exactly.
        if (!ReadNumber(line, "frame", 0, 1e15, value, problem)) break;
        event.frame = static_cast<long long>(value);
        // Equal frames are fine, as several events may share one. HeadlessSession::FeedInput stops
        // at the first event not yet due, so an earlier frame behind a later one would be held
        // back.
        if (!out.events.empty() && event.frame < out.events.back().frame) {
            problem = "frames go backwards";
            break;
        }
        // A missing key gives the empty string, which matches no word and ends in the same error
        // as a wrong one.
        const std::string kind = line.value("pointer", "");
        if (kind == "down") event.kind = InputEvent::Kind::Down;
        else if (kind == "move") event.kind = InputEvent::Kind::Move;
        else if (kind == "up") event.kind = InputEvent::Kind::Up;
        else {
            problem = "\"pointer\" must be \"down\", \"move\" or \"up\"";
            break;
        }
        // Negative positions are accepted, down to -65536, so a drag that leaves the screen can be
        // kept.
        if (!ReadNumber(line, "x", -kMaxCoordinate, kMaxCoordinate, value, problem)) break;
        event.x = static_cast<float>(value);
        if (!ReadNumber(line, "y", -kMaxCoordinate, kMaxCoordinate, value, problem)) break;
        event.y = static_cast<float>(value);
        out.events.push_back(event);
    }
    if (!problem.empty()) {
        error = where + problem;
        return false;
    }
    // Reached by an empty file or one of blank lines alone; any other first line has been judged
    // in the loop.
    if (!headerSeen) {
        error = path + ": empty (no header line)";
        return false;
    }
    return true;
}

InputRecorder::~InputRecorder() {
    if (file_) std::fclose(file_);
}

bool InputRecorder::Open(const std::string& path, const InputScriptHeader& header, std::string& error) {
    // An existing file is emptied at once. If opening fails, file_ is null and Write does nothing.
    file_ = std::fopen(path.c_str(), "w");
    if (!file_) {
        error = path + ": cannot write (" + std::strerror(errno) + ")";
        return false;
    }
    std::fprintf(file_, "{\"skater_input\": 1, \"seed\": %u, \"levels\": %d, \"width\": %d, \"height\": %d",
                 header.seed, header.levels, header.width, header.height);
    // Written as a pair or not at all, as the reader demands.
    if (header.startLevel >= 0 && header.startCoins >= 0)
        std::fprintf(file_, ", \"level\": %lld, \"coins\": %lld", header.startLevel, header.startCoins);
    std::fputs("}\n", file_);
    std::fflush(file_);
    return true;
}

void InputRecorder::Write(const InputEvent& event) {
    // With no file open this does nothing, so the session can pass on its events without asking
    // whether it records.
    if (!file_) return;
    // Nine significant digits write a float that reads back exactly.
    std::fprintf(file_, "{\"frame\": %lld, \"pointer\": \"%s\", \"x\": %.9g, \"y\": %.9g}\n", event.frame,
                 KindName(event.kind), static_cast<double>(event.x), static_cast<double>(event.y));
    // Flushed after each event, so a session that is cut short still leaves what it played up to
    // then.
    std::fflush(file_);
}
