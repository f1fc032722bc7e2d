#pragma once
#include "app/skater/session_options.h"

// Runs the game without a window at a fixed portrait screen size, stepping
// the virtual clock at 60 frames per second. Returns the process exit code.
int RunHeadlessSession(const SessionOptions& options);
