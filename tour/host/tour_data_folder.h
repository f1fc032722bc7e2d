#pragma once
// Where the tour keeps its preferences and save files: a folder "tour"
// inside the data folder. The tour plays the game's levels through the
// game's own level flow, which saves the level number and coin total it
// reads; in a folder of its own that never changes the game's progress,
// settings or coins.
#include <filesystem>
#include <string_view>

namespace tour {

inline constexpr std::string_view kTourDataFolder = "tour";
// The tour's first scene in the build list.
inline constexpr std::string_view kTourScene = "Tour";

// Moves the data folder (and the preference store) to the tour's, under
// the current data folder. Call once, before the shell hub is created.
void UseTourDataFolder();

}  // namespace tour
