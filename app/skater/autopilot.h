#pragma once
// The built-in player of a headless session. It plays through the same
// inputs as a person: it taps the start button where the interface shows
// it, steers by holding a finger down and dragging it left or right of the
// touch point, and taps continue or restart on the end screens.
//
// Steering follows a lateral line planned from the track ahead: every frame
// it scores candidate lanes across the road by the crash zones it would run
// into, the ground it would run off and the coins it would pick up, and
// drags toward the best one. Cars are crash zones that move: it re-places
// them every frame and meets them where they will be by the time it gets
// there. Only what lies in the look-ahead window is scored: zones and coins
// are kept sorted by distance, and the road is probed by rays a metre at a
// time as the window reaches it, following the road's edges from the metre
// before rather than sweeping every lane; what was probed of a level is
// kept for its next attempt.
// How well it plays is its style (autopilot_style.h).
// It draws its own random numbers, so it never disturbs the game's.
#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "app/skater/autopilot_style.h"
#include "app/skater/input_script.h"
#include "engine/core/object.h"
#include "engine/math/vector3.h"

class LevelManager;
class PlayerController;

namespace engine {
class Button;
class GameObject;
class SplinePath;
}  // namespace engine

class Autopilot {
public:
    static constexpr int kLaneCount = 33;
    static constexpr float kLaneStep = 0.25f;  // lanes from -4 to 4

    explicit Autopilot(uint32_t seed, AutopilotStyle style = AutopilotStyle::Strong());

    // Decides the input for the frame about to run from what the game
    // shows now, and appends it to `out`.
    void Plan(long long frame, int screenWidth, int screenHeight, std::vector<InputEvent>& out);

    // The lateral line the bot is steering toward, for tests.
    float targetLane() const { return targetLane_; }
    // With false the bot only rides: another player of the menus (the
    // tour's bot) presses start and leaves the end screens.
    void SetPlaysMenus(bool value) { playsMenus_ = value; }
    // Rays cast at the road since the attempt began, for tests.
    long long groundRays() const { return groundRays_; }

    // How the lanes were chosen: `certain` when the quick sums settled it,
    // `summed` when the choice needed the plain float sums; `disagreed`
    // counts quick picks that the plain sums would not have made (checked
    // only when asked, by summing both ways every frame).
    struct LaneChoiceCounts {
        long long certain = 0, summed = 0, disagreed = 0;
    };
    const LaneChoiceCounts& laneChoices() const { return laneChoices_; }
    void SetChecksLaneChoice(bool value) { checksLaneChoice_ = value; }

private:
    enum class Phase { WaitForMenu, Menu, WaitForRun, Riding, WaitForEndScreen, EndScreen, Leaving };

    struct Hazard {
        float distance, lateral, halfWidth, halfDepth;
        engine::Ref<engine::GameObject> mover;  // set for a car
        float speed = 0.0f;                     // along the track, metres a second
    };
    struct Coin {
        engine::Ref<engine::GameObject> object;
        float distance, lateral;
    };

    static constexpr uint64_t kUnsurveyed = uint64_t{1} << 63;
    static constexpr int kMaxReactionFrames = 63;
    static constexpr int kNotInOrder = -1 - (1 << 30);

    void Survey(const engine::SplinePath& path, uint32_t groundMask, int level);
    void Place(const engine::SplinePath& path, const engine::GameObject& object, float& distance,
               float& lateral) const;
    // The lanes with road under them at metre `m` of the track, a bit each.
    uint64_t GroundAt(int m);
    uint64_t ProbeMetre(int m);
    // Whether a ray down at `lane` of the metre being probed meets the road.
    bool RoadAt(int lane);
    // The last lane with road from `from` outward by `step`, within the metre being probed.
    int FindEdge(int from, int step, int hint);
    void TrackMovers(const engine::SplinePath& path);
    // The offset of the cheapest lane. Its cost is the lane's base, then
    // the crash zones, the road and the coins, summed in that order in
    // float: SummedLane does exactly that. QuickLane sums the same terms
    // in double, the road's part kept while the window covers the same
    // metres, and gives the lane only where the float sums must agree.
    float ChooseLane(float distance, float current, float speed);
    float SummedLane(float distance, float current, float speed);
    int QuickLane(float distance, float current, float speed);
    void RefreshGroundWindow(float distance);
    float BaseCost(int lane, float current) const;
    int RoomLanes() const;
    // Each cost term of the crash zones and coins ahead, as add(lane, amount).
    template <typename Add>
    void ScoreHazards(float distance, float speed, Add add) const;
    template <typename Add>
    void ScoreCoins(float distance, Add add) const;
    float Steer(float target, float current);
    void Tap(long long frame, const engine::Button* button, std::vector<InputEvent>& out);
    float Delay(float low, float high);

    AutopilotStyle style_;
    std::vector<float> groundPenalty_;  // per metre ahead: the cost of no road under a lane
    std::mt19937 random_;
    Phase phase_ = Phase::WaitForMenu;
    bool playsMenus_ = true;
    engine::Ref<LevelManager> level_;
    long long actAtFrame_ = 0;
    bool pressed_ = false;
    float pressX_ = 0.0f, pressY_ = 0.0f, pointerX_ = 0.0f;
    float targetLane_ = 0.0f;
    float laneBias_ = 0.0f;
    float lastDistance_ = 0.0f;
    float riderSpeed_ = 0.0f;  // metres of track a second, measured

    std::vector<Hazard> hazards_;  // still ones, by distance
    std::vector<Hazard> movers_;   // cars
    std::vector<Coin> coins_;      // by distance
    float deepestHazard_ = 0.0f;   // the largest half depth among the still ones
    // The road of one level as far as it has been probed. The road does not
    // move, and every attempt probes its metres in the same order (each
    // from the edges of the one before), so a retry goes on where the last
    // attempt stopped.
    struct GroundSurvey {
        int level = -1;
        uint32_t mask = 0;
        float length = 0.0f;
        std::vector<uint64_t> lanes;  // per metre of track: lanes with road, or kUnsurveyed
        int lastLeftEdge = kLaneCount / 2, lastRightEdge = kLaneCount / 2;  // of the metre probed last
    };
    std::vector<GroundSurvey> surveys_;  // one per level played
    GroundSurvey* ground_ = nullptr;     // the attempt's
    float trackLength_ = 0.0f;
    const engine::SplinePath* path_ = nullptr;  // of the attempt being surveyed
    long long groundRays_ = 0;
    engine::Vector3 metreCentre_{}, metreRight_{};  // of the metre being probed

    // The road's share of every lane's cost over the metres the window
    // last covered, summed in double.
    struct GroundWindow {
        bool valid = false;
        std::vector<int> metres;
        int inOrderFrom = kNotInOrder;  // when the metres are that one and those after it
        std::array<double, kLaneCount> cost{};
        long long additions = 0;
    };
    GroundWindow window_;
    LaneChoiceCounts laneChoices_;
    bool checksLaneChoice_ = false;

    // The human style: what it planned, acted on some frames later, and
    // the slow drift of its aim.
    std::array<float, kMaxReactionFrames + 1> planned_{};
    int plannedCount_ = 0;
    int reactionFrames_ = 0;
    float aimDrift_ = 0.0f;
};
