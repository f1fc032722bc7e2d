#pragma once
// The window, its drawing and its sound are a module of their own
// (libskater_window.so, beside the binary), loaded only when a window is
// wanted: a headless game never maps SDL, the GL stack or the sound
// libraries, which would cost more to load than the whole game does to
// start.
#include <filesystem>
#include <optional>

#include "app/skater/session_options.h"

inline constexpr const char* kWindowModuleName = "libskater_window.so";

// Where the running binary expects its window module.
std::filesystem::path WindowModulePath();

// Loads the window module and plays in a window. Returns the process exit
// code, or nothing when no window can be had (the module cannot be
// loaded, no display, no OpenGL 3.3): the caller then runs headless. A
// screenshot run without its window fails with exit code 1 instead.
std::optional<int> RunWindowedSessionFromModule(const SessionOptions& options);
