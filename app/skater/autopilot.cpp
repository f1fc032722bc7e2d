#include "app/skater/autopilot.h"

#include <algorithm>
#include <cmath>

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
constexpr float kLookAhead = 40.0f;      // metres of track the plan considers
constexpr float kRiderHalfWidth = 0.55f; // body and a margin
constexpr float kSteerFraction = 0.1f;   // a drag of this much screen width steers at full rate

float LaneOffset(int lane) { return (lane - Autopilot::kLaneCount / 2) * Autopilot::kLaneStep; }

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

}  // namespace

Autopilot::Autopilot(uint32_t seed) : random_(seed ^ 0x5ca1ab1eu) {
    ground_.reserve(1024 * kLaneCount);
    hazards_.reserve(64);
    coins_.reserve(128);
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
    const Vector3 centre = path.PointAtDistance(distance);
    const Vector3 offset = position - centre;
    lateral = Vector3::Dot(offset, RightOf(path.DirectionAtDistance(distance)));
}

void Autopilot::Survey(PlayerController& rider, const engine::SplinePath& path, uint32_t groundMask) {
    hazards_.clear();
    coins_.clear();
    trackLength_ = path.Length();
    std::vector<const engine::GameObject*> crash;
    std::vector<engine::GameObject*> coins;
    if (GameManager* level = GameManager::Instance()) Collect(*level->gameObject(), crash, coins, false);
    for (const engine::GameObject* zone : crash) {
        Hazard h{};
        Place(path, *zone, h.distance, h.lateral);
        const engine::BoxCollider* box = zone->GetComponent<engine::BoxCollider>();
        const Vector3 size = box ? box->size() : Vector3{1, 1, 1};
        const Vector3 scale = zone->transform()->lossyScale();
        h.halfWidth = 0.5f * size.x * std::abs(scale.x);
        h.halfDepth = 0.5f * size.z * std::abs(scale.z);
        if (zone->GetComponent<CarMoveController>()) h.mover = const_cast<engine::GameObject*>(zone);
        hazards_.push_back(h);
    }
    for (engine::GameObject* coin : coins) {
        Coin c{coin, 0.0f, 0.0f};
        Place(path, *coin, c.distance, c.lateral);
        coins_.push_back(c);
    }
    // Where the road is, metre by metre and lane by lane.
    groundMetres_ = std::max(1, static_cast<int>(std::ceil(trackLength_)));
    ground_.assign(static_cast<size_t>(groundMetres_) * kLaneCount, 0);
    for (int m = 0; m < groundMetres_; ++m) {
        const float d = static_cast<float>(m);
        const Vector3 centre = path.PointAtDistance(d);
        const Vector3 right = RightOf(path.DirectionAtDistance(d));
        for (int lane = 0; lane < kLaneCount; ++lane) {
            const Vector3 from = centre + right * LaneOffset(lane) + Vector3{0.0f, 2.0f, 0.0f};
            ground_[static_cast<size_t>(m) * kLaneCount + lane] =
                engine::Physics::Raycast(from, Vector3::down(), 4.0f, groundMask) ? 1 : 0;
        }
    }
    (void)rider;
}

void Autopilot::TrackMovers(const engine::SplinePath& path) {
    for (Hazard& h : hazards_) {
        if (!h.mover) continue;
        const float before = h.distance;
        Place(path, *h.mover, h.distance, h.lateral);
        float moved = h.distance - before;
        if (moved > 0.5f * trackLength_) moved -= trackLength_;
        if (moved < -0.5f * trackLength_) moved += trackLength_;
        h.speed = moved / kFrameSeconds;
    }
}

bool Autopilot::Ground(float distance, int lane) const {
    if (lane < 0 || lane >= kLaneCount || groundMetres_ <= 0) return false;
    int m = static_cast<int>(std::floor(distance)) % groundMetres_;
    if (m < 0) m += groundMetres_;
    return ground_[static_cast<size_t>(m) * kLaneCount + lane] != 0;
}

float Autopilot::ChooseLane(float distance, float current, float speed) const {
    float bestCost = 1e30f;
    float best = current;
    for (int lane = 1; lane + 1 < kLaneCount; ++lane) {
        const float offset = LaneOffset(lane);
        float cost = 0.3f * std::abs(offset - laneBias_) + 0.8f * std::abs(offset - current);
        for (const Hazard& h : hazards_) {
            float ahead = h.distance - distance;
            if (ahead < -0.5f * trackLength_) ahead += trackLength_;
            // A car is met where it will be by the time the rider gets there;
            // one that keeps ahead is only in the way where it is now.
            if (h.mover && ahead > 0.0f && speed > h.speed) ahead *= speed / (speed - h.speed);
            if (ahead < -h.halfDepth - 1.0f || ahead > kLookAhead) continue;
            if (std::abs(offset - h.lateral) < h.halfWidth + kRiderHalfWidth) cost += 200.0f * Nearness(ahead);
        }
        for (float ahead = 0.0f; ahead <= kLookAhead; ahead += 1.0f) {
            // The board needs ground under both edges to stay clear of a fall.
            if (!Ground(distance + ahead, lane - 1) || !Ground(distance + ahead, lane) ||
                !Ground(distance + ahead, lane + 1))
                cost += 100.0f * Nearness(ahead);
        }
        for (const Coin& c : coins_) {
            float ahead = c.distance - distance;
            if (ahead < 1.0f || ahead > 25.0f || !c.object || !c.object->activeSelf()) continue;
            if (std::abs(offset - c.lateral) < 0.45f) cost -= 8.0f * Nearness(ahead);
        }
        if (cost < bestCost) {
            bestCost = cost;
            best = offset;
        }
    }
    return best;
}

void Autopilot::Plan(long long frame, int screenWidth, int screenHeight, std::vector<InputEvent>& out) {
    LevelManager* level = LevelManager::Instance();
    if (level != level_.get()) {
        // A new scene: the previous finger, if any, left with it.
        if (pressed_) out.push_back({frame, InputEvent::Kind::Up, pointerX_, pressY_});
        pressed_ = false;
        level_ = level;
        phase_ = Phase::WaitForMenu;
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
                    Survey(*rider, track->Spline()->path(), 1u << track->gameObject()->layer());
                laneBias_ = Delay(-0.3f, 0.3f);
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
            targetLane_ = ChooseLane(rider->Distance(), rider->tempXOffset(), riderSpeed_);
            const float error = targetLane_ - rider->tempXOffset();
            float steer = std::clamp(error * 2.0f, -1.0f, 1.0f);
            if (std::abs(error) < 0.04f) steer = 0.0f;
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
