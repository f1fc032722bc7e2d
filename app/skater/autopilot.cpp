#include "app/skater/autopilot.h"

#include <algorithm>
#include <bit>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "app/skater/lane_pick.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/path/spline_path.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/physics.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas_group.h"
#include "game/level/game_manager.h"
#include "game/level/level_manager.h"
#include "game/level/player_state.h"
#include "game/riding/player_controller.h"
#include "game/riding/spline_manager.h"
#include "game/track/car_move_controller.h"

using engine::Vector3;

namespace {

constexpr float kFrameSeconds = 1.0f / 60.0f;
constexpr float kRiderHalfWidth = 0.55f; // body and a margin
constexpr float kSteerFraction = 0.1f;   // a drag of this much screen width steers at full rate
constexpr int kMiddleLane = Autopilot::kLaneCount / 2;

// The lanes a plan chooses between: all but the outermost two.
constexpr uint64_t kScoredLanes = ((uint64_t{1} << (Autopilot::kLaneCount - 1)) - 1) & ~uint64_t{1};

float LaneOffset(int lane) { return (lane - kMiddleLane) * Autopilot::kLaneStep; }

// The lanes whose window of `mask` lanes, starting `room` lanes to their
// left (at lane 0 for those nearer the edge), all have road.
uint64_t RoomyLanes(uint64_t lanes, int room, uint64_t mask) {
    uint64_t roomy = 0;
    for (int lane = 1; lane + 1 < Autopilot::kLaneCount; ++lane)
        if (((lanes >> std::max(lane - room, 0)) & mask) == mask) roomy |= uint64_t{1} << lane;
    return roomy;
}

// The scored lanes [first, last] that may lie within `reach` metres of
// `lateral`: every such lane and a lane or two either side, so that the
// exact test on each still decides. All of them when the numbers are not
// usable.
void LanesNear(float lateral, float reach, int& first, int& last) {
    first = 1;
    last = Autopilot::kLaneCount - 2;
    const double slack = 2.0 * Autopilot::kLaneStep;
    const double lo = (static_cast<double>(lateral) - reach - slack) / Autopilot::kLaneStep + kMiddleLane;
    const double hi = (static_cast<double>(lateral) + reach + slack) / Autopilot::kLaneStep + kMiddleLane;
    if (!std::isfinite(lo) || !std::isfinite(hi)) return;
    // Ceiling and floor of numbers this small, without the library calls.
    const double up = std::clamp(lo, -1.0, 64.0), down = std::clamp(hi, -1.0, 64.0);
    const int upCut = static_cast<int>(up), downCut = static_cast<int>(down);
    first = std::max(first, upCut < up ? upCut + 1 : upCut);
    last = std::min(last, downCut > down ? downCut - 1 : downCut);
}

using LaneCosts = std::array<float, Autopilot::kLaneCount>;

// Adds `amount` to the cost of every lane whose bit is set (lanes 0-31).
// Four lanes at a time, the others in the four getting zero: no cost is
// ever -0 (they are sums of non-negative terms until the coins' rewards
// come off), so adding zero leaves each as it was, to the bit.
[[gnu::always_inline]] inline void AddToLanes(LaneCosts& cost, uint64_t lanes, float amount) {
    static_assert(Autopilot::kLaneCount >= 32 && Autopilot::kLaneCount <= 33, "scored lanes are bits 1-31");
#if defined(__SSE2__)
    alignas(16) static constexpr uint32_t kMasks[16][4] = {
        {0, 0, 0, 0}, {~0u, 0, 0, 0}, {0, ~0u, 0, 0}, {~0u, ~0u, 0, 0},
        {0, 0, ~0u, 0}, {~0u, 0, ~0u, 0}, {0, ~0u, ~0u, 0}, {~0u, ~0u, ~0u, 0},
        {0, 0, 0, ~0u}, {~0u, 0, 0, ~0u}, {0, ~0u, 0, ~0u}, {~0u, ~0u, 0, ~0u},
        {0, 0, ~0u, ~0u}, {~0u, 0, ~0u, ~0u}, {0, ~0u, ~0u, ~0u}, {~0u, ~0u, ~0u, ~0u}};
    const __m128 splat = _mm_set1_ps(amount);
    // One bit per group of four with any lane set, at the group's lowest lane.
    const uint64_t low = lanes & 0xFFFFFFFFu;
    uint64_t groups = (low | low >> 1 | low >> 2 | low >> 3) & 0x11111111u;
    for (; groups; groups &= groups - 1) {
        const int first = std::countr_zero(groups);
        float* at = cost.data() + first;
        const __m128 mask = _mm_load_ps(reinterpret_cast<const float*>(kMasks[(low >> first) & 15u]));
        _mm_storeu_ps(at, _mm_add_ps(_mm_loadu_ps(at), _mm_and_ps(mask, splat)));
    }
#else
    for (uint64_t left = lanes & 0xFFFFFFFFu; left; left &= left - 1) cost[std::countr_zero(left)] += amount;
#endif
}

// static_cast<int>(std::floor(x)), without the library call.
inline int FloorToInt(float x) {
    if (!(std::abs(x) < 1e9f)) return static_cast<int>(std::floor(x));
    const int truncated = static_cast<int>(x);
    return static_cast<float>(truncated) > x ? truncated - 1 : truncated;
}

// The spacing of floats at positive, finite `x`.
inline float UnitInLastPlace(float x) {
    const uint32_t exponent = std::bit_cast<uint32_t>(x) & 0x7F800000u;
    return std::bit_cast<float>(exponent) * 0x1p-23f;
}

// Nearer things matter more: the bot can still dodge what is far.
float Nearness(float ahead) { return 1.0f / (1.0f + std::max(ahead, 0.0f) / 8.0f); }

Vector3 RightOf(Vector3 direction) {
    Vector3 right{direction.z, 0.0f, -direction.x};
    const float length = std::sqrt(right.x * right.x + right.z * right.z);
    return length > 1e-6f ? right * (1.0f / length) : Vector3{1.0f, 0.0f, 0.0f};
}

PlayerController* ActiveRider() {
    GameManager* level = GameManager::Instance();
    PlayerState* state = level ? level->playerState() : nullptr;
    return state ? state->Controller() : nullptr;
}

void Collect(const engine::GameObject& object, std::vector<const engine::GameObject*>& crash,
             std::vector<engine::GameObject*>& coins, bool underCoins) {
    for (int i = 0; i < object.childCount(); ++i) {
        engine::GameObject* child = object.child(i);
        if (child->CompareTag(PlayerController::CrashTag)) crash.push_back(child);
        if (underCoins && child->activeSelf()) coins.push_back(child);
        Collect(*child, crash, coins, child->name() == "Coins");
    }
}

// How far ahead of `from` a thing at `at` lies on a loop of `length`: the
// short way round, so what was just passed near the start line is behind.
float Ahead(float at, float from, float length) {
    float ahead = at - from;
    if (ahead < -0.5f * length) ahead += length;
    if (ahead > 0.5f * length) ahead -= length;
    return ahead;
}

// Visits the items of `sorted` (by distance along a loop of `length`) that
// lie between `near` and `far` metres ahead of `from`, with how far ahead.
template <typename Item, typename Visit>
void ForEachAhead(const std::vector<Item>& sorted, float from, float near, float far, float length, Visit visit) {
    if (sorted.empty() || length <= 0.0f) return;
    auto visitRange = [&](float lo, float hi) {
        auto it = std::lower_bound(sorted.begin(), sorted.end(), lo,
                                   [](const Item& item, float d) { return item.distance < d; });
        for (; it != sorted.end() && it->distance <= hi; ++it) {
            const float ahead = Ahead(it->distance, from, length);
            if (ahead >= near && ahead <= far) visit(*it, ahead);
        }
    };
    const float lo = from + near, hi = from + far;
    if (lo < 0.0f) {
        visitRange(lo + length, length);
        visitRange(0.0f, hi);
    } else if (hi >= length) {
        visitRange(lo, length);
        visitRange(0.0f, hi - length);
    } else {
        visitRange(lo, hi);
    }
}

}  // namespace

Autopilot::Autopilot(uint32_t seed, AutopilotStyle style) : style_(style), random_(seed ^ 0x5ca1ab1eu) {
    surveys_.reserve(32);
    for (float ahead = 0.0f; ahead <= style_.lookAhead; ahead += 1.0f) groundPenalty_.push_back(100.0f * Nearness(ahead));
    window_.metres.assign(groundPenalty_.size(), 0);
    hazards_.reserve(128);
    movers_.reserve(16);
    coins_.reserve(512);
}

float Autopilot::Delay(float low, float high) { return std::uniform_real_distribution<float>(low, high)(random_); }

void Autopilot::Tap(long long frame, const engine::Button* button, std::vector<InputEvent>& out) {
    if (!button) return;
    const Vector3 at = button->transform()->position();  // screen pixels on a screen-space canvas
    out.push_back({frame, InputEvent::Kind::Down, at.x, at.y});
    out.push_back({frame + 1, InputEvent::Kind::Up, at.x, at.y});
}

void Autopilot::Place(const engine::SplinePath& path, const engine::GameObject& object, float& distance,
                      float& lateral) const {
    const Vector3 position = object.transform()->position();
    distance = path.ClosestDistance(position);
    const engine::PathWaypoint track = path.PointAndDirectionAtDistance(distance);
    lateral = Vector3::Dot(position - track.position, RightOf(track.direction));
}

void Autopilot::Survey(const engine::SplinePath& path, uint32_t groundMask, int level) {
    hazards_.clear();
    movers_.clear();
    coins_.clear();
    trackLength_ = path.Length();
    path_ = &path;
    std::vector<const engine::GameObject*> crash;
    std::vector<engine::GameObject*> coins;
    if (GameManager* level = GameManager::Instance()) Collect(*level->gameObject(), crash, coins, false);
    deepestHazard_ = 0.0f;
    for (const engine::GameObject* zone : crash) {
        Hazard h{};
        Place(path, *zone, h.distance, h.lateral);
        const engine::BoxCollider* box = zone->GetComponent<engine::BoxCollider>();
        const Vector3 size = box ? box->size() : Vector3{1, 1, 1};
        const Vector3 scale = zone->transform()->lossyScale();
        h.halfWidth = 0.5f * size.x * std::abs(scale.x);
        h.halfDepth = 0.5f * size.z * std::abs(scale.z);
        if (zone->GetComponent<CarMoveController>()) {
            h.mover = const_cast<engine::GameObject*>(zone);
            movers_.push_back(h);
        } else {
            deepestHazard_ = std::max(deepestHazard_, h.halfDepth);
            hazards_.push_back(h);
        }
    }
    for (engine::GameObject* coin : coins) {
        Coin c{coin, 0.0f, 0.0f};
        Place(path, *coin, c.distance, c.lateral);
        coins_.push_back(c);
    }
    auto byDistance = [](const auto& a, const auto& b) { return a.distance < b.distance; };
    std::stable_sort(hazards_.begin(), hazards_.end(), byDistance);
    std::stable_sort(coins_.begin(), coins_.end(), byDistance);
    // The road is probed as the look-ahead reaches it, once a level.
    groundRays_ = 0;
    ground_ = nullptr;
    window_.valid = false;
    for (GroundSurvey& survey : surveys_)
        if (level >= 0 && survey.level == level && survey.mask == groundMask && survey.length == trackLength_)
            ground_ = &survey;
    if (ground_) return;
    GroundSurvey* survey = nullptr;
    for (GroundSurvey& s : surveys_)
        if (s.level == level) survey = &s;  // the same level, laid out otherwise: probed afresh
    if (!survey) survey = &surveys_.emplace_back();
    survey->level = level;
    survey->mask = groundMask;
    survey->length = trackLength_;
    survey->lanes.assign(static_cast<size_t>(std::max(1, static_cast<int>(std::ceil(trackLength_)))), kUnsurveyed);
    survey->lastLeftEdge = survey->lastRightEdge = kMiddleLane;
    ground_ = survey;
}

bool Autopilot::RoadAt(int lane) {
    ++groundRays_;
    const Vector3 from = metreCentre_ + metreRight_ * LaneOffset(lane) + Vector3{0, 2, 0};
    return engine::Physics::Raycast(from, Vector3::down(), 4.0f, ground_->mask);
}

int Autopilot::FindEdge(int from, int step, int hint) {
    // The road runs without a break from `from` to its edge: `good` has
    // road, `bad` (one past the last lane at the far end) has none.
    int good = from, bad = (step > 0 ? kLaneCount - 1 : 0) + step;
    if ((hint - good) * step > 0 && (bad - hint) * step > 0) {
        // Edges move little from one metre to the next: two rays confirm it.
        if (RoadAt(hint)) {
            good = hint;
            if (good + step == bad || !RoadAt(good + step)) return good;
            good += step;
        } else {
            bad = hint;
        }
    }
    while ((bad - good) * step > 1) {
        const int middle = good + (bad - good) / 2;
        if (RoadAt(middle)) good = middle;
        else bad = middle;
    }
    return good;
}

uint64_t Autopilot::ProbeMetre(int m) {
    const float d = static_cast<float>(m);
    // Every ray of the metre starts across the road from the same point.
    const engine::PathWaypoint track = path_->PointAndDirectionAtDistance(d);
    metreCentre_ = track.position;
    metreRight_ = RightOf(track.direction);
    uint64_t lanes = 0;
    if (!RoadAt(kMiddleLane)) {
        // A break in the road: whatever is left of it, lane by lane.
        for (int lane = 0; lane < kLaneCount; ++lane)
            if (lane != kMiddleLane && RoadAt(lane)) lanes |= uint64_t{1} << lane;
        return lanes;
    }
    const int left = FindEdge(kMiddleLane, -1, ground_->lastLeftEdge);
    const int right = FindEdge(kMiddleLane, 1, ground_->lastRightEdge);
    ground_->lastLeftEdge = left;
    ground_->lastRightEdge = right;
    for (int lane = left; lane <= right; ++lane) lanes |= uint64_t{1} << lane;
    return lanes;
}

inline uint64_t Autopilot::GroundAt(int m) {
    if (!ground_ || !path_) return 0;
    const int metres = static_cast<int>(ground_->lanes.size());
    if (m < 0 || m >= metres) {
        m %= metres;
        if (m < 0) m += metres;
    }
    uint64_t& lanes = ground_->lanes[static_cast<size_t>(m)];
    if (lanes & kUnsurveyed) lanes = ProbeMetre(m);
    return lanes;
}

void Autopilot::TrackMovers(const engine::SplinePath& path) {
    for (Hazard& h : movers_) {
        if (!h.mover) continue;
        const float before = h.distance;
        Place(path, *h.mover, h.distance, h.lateral);
        float moved = h.distance - before;
        if (moved > 0.5f * trackLength_) moved -= trackLength_;
        if (moved < -0.5f * trackLength_) moved += trackLength_;
        h.speed = moved / kFrameSeconds;
    }
}

template <typename Add>
void Autopilot::ScoreHazards(float distance, float speed, Add add) const {
    const float margin = style_.margin;
    auto avoid = [&](const Hazard& h, float ahead) {
        if (ahead < -h.halfDepth - 1.0f || ahead > style_.lookAhead) return;
        const float penalty = 200.0f * Nearness(ahead);
        int first, last;
        LanesNear(h.lateral, h.halfWidth + kRiderHalfWidth + std::max(margin, 0.0f), first, last);
        for (int lane = first; lane <= last; ++lane) {
            const float room = std::abs(LaneOffset(lane) - h.lateral) - h.halfWidth - kRiderHalfWidth;
            if (room < 0.0f) add(lane, penalty);
            // Too close for comfort costs less than a crash, more the closer.
            else if (room < margin) add(lane, 0.4f * penalty * (1.0f - room / margin));
        }
    };
    ForEachAhead(hazards_, distance, -deepestHazard_ - 1.0f, style_.lookAhead, trackLength_, avoid);
    for (const Hazard& h : movers_) {
        float ahead = Ahead(h.distance, distance, trackLength_);
        // A car is met where it will be by the time the rider gets there;
        // one that keeps ahead is only in the way where it is now.
        if (ahead > 0.0f && speed > h.speed) ahead *= speed / (speed - h.speed);
        avoid(h, ahead);
    }
}

template <typename Add>
void Autopilot::ScoreCoins(float distance, Add add) const {
    ForEachAhead(coins_, distance, 1.0f, style_.coinLookAhead, trackLength_, [&](const Coin& c, float ahead) {
        if (!c.object || !c.object->activeSelf()) return;
        const float reward = 8.0f * Nearness(ahead);
        int first, last;
        LanesNear(c.lateral, 0.45f, first, last);
        for (int lane = first; lane <= last; ++lane)
            if (std::abs(LaneOffset(lane) - c.lateral) < 0.45f) add(lane, reward);
    });
}

int Autopilot::RoomLanes() const { return 1 + static_cast<int>(std::lround(style_.margin / kLaneStep)); }

float Autopilot::BaseCost(int lane, float current) const {
    const float offset = LaneOffset(lane);
    return 0.3f * std::abs(offset - laneBias_) + 0.8f * std::abs(offset - current);
}

float Autopilot::ChooseLane(float distance, float current, float speed) {
    if (!checksLaneChoice_) {
        const int lane = QuickLane(distance, current, speed);
        if (lane >= 0) {
            ++laneChoices_.certain;
            return LaneOffset(lane);
        }
        ++laneChoices_.summed;
        return SummedLane(distance, current, speed);
    }
    const int quick = QuickLane(distance, current, speed);
    const float summed = SummedLane(distance, current, speed);
    ++(quick >= 0 ? laneChoices_.certain : laneChoices_.summed);
    if (quick >= 0 && LaneOffset(quick) != summed) ++laneChoices_.disagreed;
    return summed;
}

void Autopilot::RefreshGroundWindow(float distance) {
    // The metres the window covers, rounded as the summed choice rounds
    // them: metre floor(distance) onward, one a metre, unless distance + ahead
    // rounds up to the next whole metre. It cannot while the distance is
    // more than a unit in the last place of the window's far end short of it.
    const size_t count = window_.metres.size();
    const int first = FloorToInt(distance);
    const double far = static_cast<double>(first) + static_cast<double>(count);
    const bool inOrder = distance >= 0.0f && far < 0x1p23 &&
                         static_cast<double>(first + 1) - static_cast<double>(distance) > UnitInLastPlace(static_cast<float>(far));
    if (window_.valid && inOrder && window_.inOrderFrom == first) return;
    bool same = window_.valid;
    size_t at = 0;
    for (float ahead = 0.0f; ahead <= style_.lookAhead; ahead += 1.0f, ++at) {
        const int m = FloorToInt(distance + ahead);
        same = same && window_.metres[at] == m;
        window_.metres[at] = m;
    }
    window_.inOrderFrom = inOrder ? first : kNotInOrder;
    if (same) return;
    // Probed in the order the summed choice probes them. Metres with the
    // same road in a row add their penalties to the same lanes: summed
    // first, they are added once.
    window_.cost.fill(0.0);
    const int roomLanes = RoomLanes();
    const uint64_t roomMask = (uint64_t{1} << (2 * roomLanes + 1)) - 1;
    window_.additions = static_cast<long long>(count) * (roomLanes > 1 ? 2 : 1);
    auto addRun = [&](uint64_t lanes, double penalty) {
        const uint64_t covered = lanes & (lanes << 1) & (lanes >> 1);
        for (uint64_t bare = ~covered & kScoredLanes; bare; bare &= bare - 1)
            window_.cost[static_cast<size_t>(std::countr_zero(bare))] += penalty;
    };
    auto addCrampedRun = [&](uint64_t lanes, double closeness) {
        const uint64_t covered = lanes & (lanes << 1) & (lanes >> 1);
        const uint64_t roomy = RoomyLanes(lanes, roomLanes, roomMask);
        for (uint64_t cramped = ~roomy & covered & kScoredLanes; cramped; cramped &= cramped - 1)
            window_.cost[static_cast<size_t>(std::countr_zero(cramped))] += closeness;
    };
    uint64_t runLanes = 0;
    double runPenalty = 0.0, runCloseness = 0.0;
    for (size_t metre = 0; metre < count; ++metre) {
        const uint64_t lanes = GroundAt(window_.metres[metre]);
        if (metre > 0 && lanes != runLanes) {
            addRun(runLanes, runPenalty);
            if (roomLanes > 1) addCrampedRun(runLanes, runCloseness);
            runPenalty = runCloseness = 0.0;
        }
        runLanes = lanes;
        const float penalty = groundPenalty_[metre];
        runPenalty += penalty;
        runCloseness += 0.4f * penalty;
    }
    if (count > 0) {
        addRun(runLanes, runPenalty);
        if (roomLanes > 1) addCrampedRun(runLanes, runCloseness);
    }
    window_.valid = true;
}

int Autopilot::QuickLane(float distance, float current, float speed) {
    RefreshGroundWindow(distance);
    LaneSums<kLaneCount> sums;
    ScoreHazards(distance, speed, [&](int lane, float penalty) {
        sums.cost[static_cast<size_t>(lane)] += penalty;
        sums.magnitude[static_cast<size_t>(lane)] += std::abs(penalty);
        ++sums.additions;
    });
    ScoreCoins(distance, [&](int lane, float reward) {
        sums.cost[static_cast<size_t>(lane)] -= reward;
        sums.magnitude[static_cast<size_t>(lane)] += std::abs(reward);
        ++sums.additions;
    });
    // The road's penalties are positive: their sum is their magnitude.
    for (int lane = 1; lane + 1 < kLaneCount; ++lane) {
        const size_t at = static_cast<size_t>(lane);
        const double base = BaseCost(lane, current);
        sums.cost[at] += base + window_.cost[at];
        sums.magnitude[at] += std::abs(base) + window_.cost[at];
    }
    sums.additions += window_.additions;
    return CertainCheapestLane(sums, 1, kLaneCount - 2);
}

float Autopilot::SummedLane(float distance, float current, float speed) {
    LaneCosts cost{};  // the outermost two are never scored
    for (int lane = 1; lane + 1 < kLaneCount; ++lane) cost[lane] = BaseCost(lane, current);
    ScoreHazards(distance, speed, [&](int lane, float penalty) { cost[lane] += penalty; });
    // Lanes either side that it likes to have road under too.
    const int roomLanes = RoomLanes();
    const uint64_t roomMask = (uint64_t{1} << (2 * roomLanes + 1)) - 1;
    // Road on one metre seldom differs from the next.
    uint64_t roomyOf = 0, roomy = roomLanes > 1 ? RoomyLanes(0, roomLanes, roomMask) : 0;
    size_t metre = 0;
    for (float ahead = 0.0f; ahead <= style_.lookAhead; ahead += 1.0f, ++metre) {
        // The board needs ground under both edges to stay clear of a fall:
        // a lane is bare unless it and both neighbours have road, and
        // cramped unless the room lanes from max(lane - room, 0) have too.
        const uint64_t lanes = GroundAt(FloorToInt(distance + ahead));
        const float penalty = groundPenalty_[metre];
        const uint64_t covered = lanes & (lanes << 1) & (lanes >> 1);
        const uint64_t bare = ~covered & kScoredLanes;
        AddToLanes(cost, bare, penalty);
        if (roomLanes <= 1) continue;
        if (lanes != roomyOf) {
            roomyOf = lanes;
            roomy = RoomyLanes(lanes, roomLanes, roomMask);
        }
        const uint64_t cramped = ~roomy & covered & kScoredLanes;
        AddToLanes(cost, cramped, 0.4f * penalty);
    }
    ScoreCoins(distance, [&](int lane, float reward) { cost[lane] -= reward; });
    float bestCost = 1e30f;
    float best = current;
    for (int lane = 1; lane + 1 < kLaneCount; ++lane) {
        if (cost[lane] < bestCost) {
            bestCost = cost[lane];
            best = LaneOffset(lane);
        }
    }
    return best;
}

float Autopilot::Steer(float plan, float current) {
    if (style_.reactionSeconds <= 0.0f && style_.aimWander <= 0.0f) return plan;
    // Acts on the plan of some frames ago; until there is one, holds its line.
    planned_[static_cast<size_t>(plannedCount_ % static_cast<int>(planned_.size()))] = plan;
    ++plannedCount_;
    float target = current;
    if (plannedCount_ > reactionFrames_)
        target = planned_[static_cast<size_t>((plannedCount_ - 1 - reactionFrames_) % static_cast<int>(planned_.size()))];
    // The aim drifts slowly about the plan and is pulled back to it.
    const float rate = kFrameSeconds / std::max(style_.aimWanderSeconds, kFrameSeconds);
    const float kick = std::uniform_real_distribution<float>(-1.7320508f, 1.7320508f)(random_);
    aimDrift_ += -aimDrift_ * rate + style_.aimWander * std::sqrt(2.0f * rate) * kick;
    return target + aimDrift_;
}

void Autopilot::Plan(long long frame, int screenWidth, int screenHeight, std::vector<InputEvent>& out) {
    LevelManager* level = LevelManager::Instance();
    if (level != level_.get()) {
        // A new scene: the previous finger, if any, left with it.
        if (pressed_) out.push_back({frame, InputEvent::Kind::Up, pointerX_, pressY_});
        pressed_ = false;
        level_ = level;
        phase_ = Phase::WaitForMenu;
        path_ = nullptr;
        ground_ = nullptr;
        window_.valid = false;
    }
    if (!level) return;
    PlayerController* rider = ActiveRider();

    switch (phase_) {
        case Phase::WaitForMenu:
            if (level->mainMenuCanvas() && level->mainMenuCanvas()->blocksRaycasts()) {
                phase_ = Phase::Menu;
                actAtFrame_ = frame + static_cast<long long>(Delay(0.4f, 0.9f) / kFrameSeconds);
            }
            break;
        case Phase::Menu:
            if (frame >= actAtFrame_) {
                if (playsMenus_) Tap(frame, level->startButton(), out);
                phase_ = Phase::WaitForRun;
            }
            break;
        case Phase::WaitForRun:
            if (rider && rider->IsGameRunnig() && level->IsContinue()) {
                if (SplineManager* track = SplineManager::Instance(); track && track->Spline())
                    Survey(track->Spline()->path(), 1u << track->gameObject()->layer(), level->ActiveLevelIndex());
                laneBias_ = Delay(-0.3f, 0.3f);
                if (style_.reactionSeconds > 0.0f) {
                    const float reaction = style_.reactionSeconds + Delay(-style_.reactionSpread, style_.reactionSpread);
                    reactionFrames_ = std::clamp(static_cast<int>(std::lround(reaction / kFrameSeconds)), 0,
                                                 kMaxReactionFrames);
                }
                plannedCount_ = 0;
                aimDrift_ = 0.0f;
                lastDistance_ = rider->Distance();
                riderSpeed_ = 0.0f;
                pressX_ = 0.5f * static_cast<float>(screenWidth);
                pressY_ = 0.35f * static_cast<float>(screenHeight);
                pointerX_ = pressX_;
                out.push_back({frame, InputEvent::Kind::Down, pressX_, pressY_});
                pressed_ = true;
                phase_ = Phase::Riding;
            }
            break;
        case Phase::Riding: {
            if (!level->IsContinue() || !rider) {
                if (pressed_) out.push_back({frame, InputEvent::Kind::Up, pointerX_, pressY_});
                pressed_ = false;
                phase_ = Phase::WaitForEndScreen;
                break;
            }
            if (SplineManager* track = SplineManager::Instance(); track && track->Spline())
                TrackMovers(track->Spline()->path());
            float moved = rider->Distance() - lastDistance_;
            if (moved < -0.5f * trackLength_) moved += trackLength_;
            lastDistance_ = rider->Distance();
            if (moved >= 0.0f) riderSpeed_ += 0.2f * (moved / kFrameSeconds - riderSpeed_);
            const float current = rider->tempXOffset();
            targetLane_ = Steer(ChooseLane(rider->Distance(), current, riderSpeed_), current);
            const float error = targetLane_ - current;
            float steer = std::clamp(error * 2.0f, -1.0f, 1.0f);
            if (std::abs(error) < 0.04f) steer = 0.0f;
            if (style_.steerJitter > 0.0f)
                steer = std::clamp(steer + style_.steerJitter * Delay(-1.0f, 1.0f), -1.0f, 1.0f);
            const float x = pressX_ + steer * kSteerFraction * static_cast<float>(screenWidth);
            if (x != pointerX_) {
                pointerX_ = x;
                out.push_back({frame, InputEvent::Kind::Move, pointerX_, pressY_});
            }
            break;
        }
        case Phase::WaitForEndScreen:
            if (level->IsEndScreenShown()) {
                phase_ = Phase::EndScreen;
                actAtFrame_ = frame + static_cast<long long>(Delay(0.3f, 0.8f) / kFrameSeconds);
            }
            break;
        case Phase::EndScreen:
            if (frame >= actAtFrame_) {
                const bool completed = level->outcome() == LevelManager::Outcome::Completed;
                if (playsMenus_) Tap(frame, completed ? level->continueButton() : level->restartButton(), out);
                phase_ = Phase::Leaving;
            }
            break;
        case Phase::Leaving:
            break;
    }
}
