#pragma once
// The persistent data folder: --data-dir when given, else $SKATER_DATA_DIR,
// else $XDG_DATA_HOME/skater, else ~/.local/share/skater.
#include <filesystem>

namespace engine::DataFolder {

const std::filesystem::path& Path();
// Overrides the folder (the --data-dir flag, or a test's own folder).
void SetPath(const std::filesystem::path& folder);
// Folder from the environment alone, ignoring any override.
std::filesystem::path FromEnvironment();

}  // namespace engine::DataFolder
