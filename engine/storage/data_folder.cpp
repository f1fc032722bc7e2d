/*
 * Keeps the data folder in one function-local static that Path and SetPath share. SetPath fills it
 * directly; otherwise the first call of Path fills it from the environment, and later changes to
 * the environment go unnoticed.
 */
#include "engine/storage/data_folder.h"

#include <cstdlib>
#include <optional>

namespace engine::DataFolder {

namespace {
std::optional<std::filesystem::path>& Override() {
    static std::optional<std::filesystem::path> path;
    return path;
}
}  // namespace

std::filesystem::path FromEnvironment() {
    // A variable that is set but empty counts as unset, here and below.
    if (const char* dir = std::getenv("SKATER_DATA_DIR"); dir && *dir) return dir;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "skater";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local" / "share" / "skater";
    return std::filesystem::current_path() / "skater-data";
}

const std::filesystem::path& Path() {
    std::optional<std::filesystem::path>& path = Override();
    if (!path) path = FromEnvironment();
    return *path;
}

void SetPath(const std::filesystem::path& folder) { Override() = folder; }

}  // namespace engine::DataFolder
