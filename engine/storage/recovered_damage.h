#pragma once
// Damage in the data folder that storage has recovered from: a file that
// could not be read was set aside ("<name>.damaged") and defaults took its
// place, so nothing more is lost by playing on. Such a report goes to the
// log like any failure; a host that stops on errors (the headless game)
// asks here whether an entry is one of these and carries on, as the
// windowed game does.
#include <string_view>

#include "engine/core/log.h"

namespace engine::RecoveredDamage {

// Logs `message` at `level` and remembers it as recovered damage.
void Report(LogLevel level, std::string_view message);
// Whether `entry` is a report of recovered damage; each report answers
// true once.
bool Take(const LogEntry& entry);

}  // namespace engine::RecoveredDamage
