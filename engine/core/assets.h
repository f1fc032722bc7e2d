#pragma once
// Files under the assets folder, reached by relative name only: a name
// with "..", a leading slash, a backslash, a drive letter or a NUL byte is
// refused, so no name can reach outside the folder.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine::Assets {

// The assets folder: $SKATER_ASSETS_DIR, else the source tree's assets/.
const std::filesystem::path& Root();
void SetRoot(const std::filesystem::path& root);

// Path of the asset `name` (e.g. "scenes/Game.json"), or nullopt with a
// reason in `error` when the name is unsafe.
std::optional<std::filesystem::path> Resolve(std::string_view name, std::string* error = nullptr);
bool IsSafeName(std::string_view name);

// Whole text of an asset, or nullopt with the reason in `error`.
std::optional<std::string> ReadText(std::string_view name, std::string* error = nullptr);

}  // namespace engine::Assets
