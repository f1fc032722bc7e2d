#pragma once
// Every interface element the shell shows or hides as a unit. The values
// are fixed (scene files and saved data store them as integers) and are not
// in declaration order: the declaration groups them by the four element
// groups of UIElement (HUD, tutorials, loading bars, menus).
#include <cstdint>
#include <string_view>

namespace MorvaneNamespace {

enum class UIElementType : int32_t {
    // HUD
    TotalCoinsText = 0,
    Progressbar = 1,
    FeverSlider = 2,
    FeverFeedback = 3,
    LevelPassedText = 4,
    BonusLevelText = 5,
    CalloutText = 18,
    FPSCounter = 20,
    TopRestartButton = 21,
    TopSkipLevelButton = 22,
    TopCurrentLevelText = 23,
    // Tutorials
    SwipeTutorial = 6,
    TapToDoStuffTutorial = 7,
    // Loading bars
    LoadingBar1 = 14,
    LoadingBar2 = 15,
    LoadingBar3 = 16,
    // Menus
    MainMenu = 8,
    ShopMenu = 9,
    GalleryMenu = 10,
    LevelFailedMenu = 11,
    LevelCompletedMenu = 12,
    BonusLevelRewardMenu = 19,
    NextUnlockPanel = 13,
    Dialog = 17,
};

// Values run from 0 to kUIElementTypeCount - 1 without gaps.
inline constexpr int kUIElementTypeCount = 24;

constexpr bool IsUIElementTypeValue(int32_t value) { return value >= 0 && value < kUIElementTypeCount; }

// The enumerator's name ("MainMenu"), or "?" for a value outside the list;
// for messages.
std::string_view ToString(UIElementType type);

}  // namespace MorvaneNamespace
