#pragma once
// The tour's built-in player. It plays through the same inputs as a
// person, tapping the shell's buttons where they are drawn: at each level's
// main menu it opens the shop when it can afford something, buys the
// cheapest item it can (in a random-unlock tab, a random one) and leaves
// the shop with it equipped; then it opens the gallery, picks the gallery's
// active level and plays it. The ride itself is the game's autopilot. At
// the end it takes the free item of the next-unlock panel when one is
// earned, declines the bonus reward's advert and goes on to the next level;
// after a failure it skips the level.
#include <cstdint>
#include <random>
#include <vector>

#include "app/skater/autopilot.h"
#include "app/skater/input_script.h"

namespace engine {
class Button;
class Component;
}  // namespace engine

namespace tour {

class TourBot {
public:
    explicit TourBot(uint32_t seed);

    // Decides the input for the frame about to run from what the screens
    // show now, and appends it to `out`.
    void Plan(long long frame, int screenWidth, int screenHeight, std::vector<InputEvent>& out);

private:
    void PlanMenu(long long frame, std::vector<InputEvent>& out);
    void PlanShop(long long frame, std::vector<InputEvent>& out);
    void PlanGallery(long long frame, std::vector<InputEvent>& out);
    void PlanLevelEnd(long long frame, bool completed, std::vector<InputEvent>& out);
    // Taps the centre of the component's rectangle on screen; true when
    // it could be tapped (present, active, interactable).
    bool Tap(long long frame, const engine::Component* target, std::vector<InputEvent>& out);
    void Wait(long long frame, float low, float high);
    float Delay(float low, float high);
    // Whether the shop holds a locked item the balance pays for.
    bool CanAffordSomething() const;

    Autopilot rider_;
    std::mt19937 random_;
    long long actAt_ = 0;
    const void* level_ = nullptr;
    // For the attempt being prepared: survive the reload that the
    // gallery's play causes; cleared once the ride starts.
    bool shopped_ = false;
    bool chosen_ = false;
    bool boughtThisVisit_ = false;
    bool equippedThisLevel_ = false;
};

}  // namespace tour
