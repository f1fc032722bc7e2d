/*
 * Turns relative asset names into paths under one root folder and reads them whole as text. A name
 * is checked piece by piece before it is joined to the root, and only then is a text already read
 * ahead looked for, with the disk as the fallback. The root is one static value shared by every
 * call, so replacing it also means discarding what was read ahead.
 */
#include "engine/core/assets.h"

#include "engine/core/asset_file.h"
#include "engine/core/scene_read_ahead.h"

#include <cstdlib>

#include "engine/storage/file_io.h"

namespace engine::Assets {

namespace {
std::filesystem::path& RootSlot() {
    // The environment is consulted once, on first use; a variable that is set but empty counts as
    // unset.
    static std::filesystem::path root = [] {
        if (const char* env = std::getenv("SKATER_ASSETS_DIR"); env && *env) return std::filesystem::path(env);
        return std::filesystem::path(SKATER_SOURCE_ASSETS_DIR);
    }();
    return root;
}
}  // namespace

const std::filesystem::path& Root() { return RootSlot(); }
void SetRoot(const std::filesystem::path& root) {
    detail::ForgetReadAhead();  // it may be reading from the old folder
    RootSlot() = root;
}

bool IsSafeName(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.size() > 512) return false;
    if (name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos) return false;
    if (name.size() > 1 && name[1] == ':') return false;
    size_t start = 0;
    // The bound includes the end so that a trailing slash is caught: for "a/", start becomes 2,
    // equal to the size, and the empty last part is refused. "a//b" fails the same way at its
    // middle part.
    while (start <= name.size()) {
        const size_t slash = name.find('/', start);
        const std::string_view part =
            name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return true;
}

std::optional<std::filesystem::path> Resolve(std::string_view name, std::string* error) {
    if (!IsSafeName(name)) {
        if (error) *error = "Refused asset name \"" + std::string(name) + "\": it must stay inside the assets folder";
        return std::nullopt;
    }
    return Root() / std::filesystem::path(std::string(name));
}

std::optional<std::string> ReadText(std::string_view name, std::string* error) {
    std::optional<std::filesystem::path> path = Resolve(name, error);
    if (!path) return std::nullopt;
    // The name has passed Resolve by now, so a refused name gets its error and never reaches the
    // read-ahead.
    if (std::optional<std::string> ahead = detail::TextReadAhead(name, *path)) return ahead;
    ReadResult r = ReadWholeFile(*path);
    if (!r.bytes) {
        if (error) *error = r.missing ? "Missing asset \"" + path->string() + "\"" : r.error;
        return std::nullopt;
    }
    return std::move(r.bytes);
}

}  // namespace engine::Assets

namespace engine::detail {

void ReportUnreadableAsset(std::string_view what, std::string_view name, const std::string& error) {
    Log::Error(std::string(what) + " \"" + std::string(name) + "\" could not be read: " + error);
}

}  // namespace engine::detail
