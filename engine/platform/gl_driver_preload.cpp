#include "engine/platform/gl_driver_preload.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

namespace engine {

namespace {
constexpr const char* kSoftwareDriver = "swrast_dri.so";
}  // namespace

std::optional<std::filesystem::path> GlDriverPreload::MesaDriverFile() {
    std::vector<std::filesystem::path> folders;
    if (const char* list = std::getenv("LIBGL_DRIVERS_PATH"); list && *list) {
        const std::string paths(list);
        for (size_t from = 0; from <= paths.size();) {
            const size_t colon = std::min(paths.find(':', from), paths.size());
            if (colon > from) folders.emplace_back(paths.substr(from, colon - from));
            from = colon + 1;
        }
    } else if (void* glx = dlopen("libGLX_mesa.so.0", RTLD_LAZY | RTLD_LOCAL)) {
        // Mapped now rather than by the driver's own loader soon after.
        link_map* map = nullptr;
        if (dlinfo(glx, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name && *map->l_name)
            folders.push_back(std::filesystem::path(map->l_name).parent_path() / "dri");
        dlclose(glx);
    }
    for (const std::filesystem::path& folder : folders) {
        std::error_code error;
        const std::filesystem::path file = folder / kSoftwareDriver;
        if (std::filesystem::is_regular_file(file, error)) return file;
    }
    return std::nullopt;
}

GlDriverPreload::GlDriverPreload() {
    thread_ = std::thread([] {
        // Bound at once, as Mesa's loader opens it, but private to this
        // handle: Mesa's own open makes it global, and should another
        // driver be used, its symbols stay out of the way. The handle is
        // kept for the process, as Mesa keeps its own.
        if (const std::optional<std::filesystem::path> file = MesaDriverFile())
            dlopen(file->c_str(), RTLD_NOW | RTLD_LOCAL);
    });
}

GlDriverPreload::~GlDriverPreload() {
    if (thread_.joinable()) thread_.join();
}

}  // namespace engine
