#include "app/skater/window_module.h"

#include <dlfcn.h>

#include <cstdio>
#include <string>
#include <system_error>

#include "app/skater/windowed_session.h"

std::filesystem::path WindowModulePath() {
    std::error_code error;
    const std::filesystem::path binary = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return kWindowModuleName;  // then the loader's search path
    return binary.parent_path() / kWindowModuleName;
}

std::optional<int> RunWindowedSessionFromModule(const SessionOptions& options) {
    const std::filesystem::path path = WindowModulePath();
    // Bound at once, so a module that does not match the binary is refused
    // here with the loader's words, not halfway through a frame. It stays
    // loaded: its sound and window threads may outlive the session.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    SkaterRunWindowedSessionFunction run = nullptr;
    std::string why;
    if (!module) {
        const char* error = dlerror();
        why = error ? error : path.string() + ": cannot be loaded";
    } else if (!(run = reinterpret_cast<SkaterRunWindowedSessionFunction>(
                     dlsym(module, "SkaterRunWindowedSession")))) {
        why = path.string() + " has no SkaterRunWindowedSession";
    }
    if (!run) {
        if (!options.screenshot.empty()) {
            std::fprintf(stderr, "skater: no window module (%s), so no screenshot\n", why.c_str());
            return 1;
        }
        std::printf("skater: no window module (%s), running headless\n", why.c_str());
        return std::nullopt;
    }
    int code = 0;
    if (!run(&options, &code)) return std::nullopt;
    return code;
}
