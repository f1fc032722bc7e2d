#pragma once
#include <optional>

#include "app/skater/session_options.h"

// Plays the game in a window: drawing, touch and mouse input, sound through
// the sound device (silent when none opens). Escape quits, F12 saves a
// screenshot to the data folder. With --screenshot FILE it runs --frames N
// frames on the virtual clock, writes the picture and exits. With
// --autoplay the bot plays through the pointer input a person would give
// (the person's own pointer is ignored), so a screenshot run shows a
// level in play, the same picture every time.
//
// Returns the process exit code, or nothing when no window can be opened
// (no display, no OpenGL 3.3): the caller then runs headless.
std::optional<int> RunWindowedSession(const SessionOptions& options);

// The same, as the window module's entry point (see window_module.h):
// true with the exit code in `exitCode`, or false when no window can be
// opened.
extern "C" bool SkaterRunWindowedSession(const SessionOptions* options, int* exitCode);
using SkaterRunWindowedSessionFunction = decltype(&SkaterRunWindowedSession);
