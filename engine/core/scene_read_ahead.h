#pragma once
// Reading a large scene file ahead, on a worker thread, while the process
// does other work first (its startup scene). The load that wants the file
// later waits for that read and gets exactly what it would have read
// itself: the same text, the same reading of it, and for a file that is
// missing, changed or malformed, its own read and its own message.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/scene_json.h"

namespace engine {

// Starts reading the asset `name` (e.g. "scenes/Game.json") and reading it
// as a scene (ReadSceneJson) on a worker thread. One file at a time: a call
// while a read ahead is held does nothing, and so does every call where
// there are no threads (the browser build) or only one core to run on.
void ReadSceneAhead(std::string_view name);

namespace detail {

// ReadSceneAhead on any machine with threads; false when no read ahead
// began (one is held already, or no thread could be had).
bool StartReadAhead(std::string_view name);

// For Assets::ReadText: the text read ahead for the asset `name` at `path`,
// once the read is done, when it succeeded and the file is unchanged since.
std::optional<std::string> TextReadAhead(std::string_view name, const std::filesystem::path& path);

// For ReadSceneJson: when `text` is the text read ahead, what reading it
// gave (the result, with `out` and `skipped` filled when true); the read
// ahead is then let go.
std::optional<bool> SceneReadAhead(std::string_view text, Json& out, SkippedChildrenMap& skipped);

// Waits for a read ahead and lets it go (the assets folder is moving).
void ForgetReadAhead();

// ReadSceneJson itself, never served from a read ahead.
bool ReadSceneJsonNow(std::string_view text, Json& out, SkippedChildrenMap& skipped);

}  // namespace detail

}  // namespace engine
