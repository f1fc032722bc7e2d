/*
 * Takes the view over from the riding camera when a level ends, by moving two transforms that the
 * end camera follows and looks at. Each late update first lets a fallen rider settle on the
 * ground, then checks whether the shot may start, works out this frame's goal and eases both
 * transforms towards it. The goal is worked out afresh each frame, so the shot keeps up with a
 * body that still moves. Once started, the shot stays active for the life of the component.
 */
#include "game/level/end_screen_camera.h"

#include <algorithm>

#include "engine/core/component_registry.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/graphics/environment.h"
#include "game/level/game_manager.h"
#include "game/level/level_manager.h"
#include "game/level/player_state.h"
#include "game/riding/anim_character.h"
#include "game/riding/path_follower.h"
#include "game/riding/player_controller.h"

ENGINE_REGISTER_COMPONENT(EndScreenCamera);

namespace {
// Null when there is no active level, no player state or no controller; LateUpdate then leaves the
// frame alone.
const PlayerController* RiderOf(const LevelManager& flow) {
    const GameManager* level = flow.activeLevel();
    const PlayerState* state = level ? level->playerState() : nullptr;
    return state ? state->Controller() : nullptr;
}
}  // namespace

void EndScreenCamera::DeclareFields(engine::Fields<EndScreenCamera>& f) {
    f("_camera", &EndScreenCamera::_camera)("_anchor", &EndScreenCamera::_anchor)("_aim", &EndScreenCamera::_aim)(
        "_completedOffset", &EndScreenCamera::_completedOffset)("_failedOffset", &EndScreenCamera::_failedOffset)(
        "_lookHeight", &EndScreenCamera::_lookHeight)("_failedStandReach", &EndScreenCamera::_failedStandReach)(
        "_failedAimReach", &EndScreenCamera::_failedAimReach)(
        "_failedDropReach", &EndScreenCamera::_failedDropReach)(
        "_glideSeconds", &EndScreenCamera::_glideSeconds);
}

bool EndScreenCamera::ShotStarts(const LevelManager& flow) const {
    switch (flow.outcome()) {
        case LevelManager::Outcome::Playing: return false;
        case LevelManager::Outcome::Completed: {
            // As the screen starts to fade in.
            const engine::CanvasGroup* screen = flow.levelCompletedCanvas();
            // With no canvas to watch, the shot starts as soon as the level is completed.
            return !screen || screen->alpha() > 0.0f || flow.IsEndScreenShown();
        }
        case LevelManager::Outcome::Failed:
            // Once the screen is up: the crash plays out (its flash and jolt)
            // through the riding camera first.
            return flow.IsEndScreenShown();
    }
    return false;
}

void EndScreenCamera::LateUpdate() {
    const LevelManager* flow = LevelManager::Instance();
    const PlayerController* rider = flow ? RiderOf(*flow) : nullptr;
    engine::Transform* anchor = _anchor.get();
    engine::Transform* aim = _aim.get();
    // A rider is found only through flow, so flow is not null past this line either.
    if (!rider || !anchor || !aim || !_camera) return;
    if (flow->outcome() == LevelManager::Outcome::Failed) {
        const engine::Environment* world = engine::Environment::current();
        const AnimCharacter* character = rider->gameObject()->GetComponent<AnimCharacter>();
        // Runs before the check for the shot, so the figure can come to rest while the riding
        // camera still shows the crash, and before UpdateGoal, which reads the resting place.
        if (world && character) fallen_.Update(*character, world->groundHeight());
    }
    if (!active_) {
        if (!ShotStarts(*flow)) return;
        Begin(*rider);
    }
    UpdateGoal(*flow, *rider);
    // Unscaled time keeps the glide going at its own pace when game time is slowed or stopped.
    const float dt = engine::Time::unscaledDeltaTime();
    // SmoothDamp takes a smoothing time, not a total duration, and needs a few times that long to
    // arrive: a glide of 0.6 s gives 0.15 s. A glide of zero or less becomes 1 ms, which is close
    // to a cut.
    const float smooth = _glideSeconds > 0.0f ? _glideSeconds * 0.25f : 1e-3f;
    anchor->SetPosition(engine::Vector3::SmoothDamp(anchor->position(), goalPosition_, anchorVelocity_, smooth, dt));
    aim->SetPosition(engine::Vector3::SmoothDamp(aim->position(), goalAim_, aimVelocity_, smooth, dt));
}

void EndScreenCamera::Begin(const PlayerController& rider) {
    active_ = true;
    anchorVelocity_ = aimVelocity_ = engine::Vector3::zero();
    // Start from the riding view, so the shot glides instead of cutting.
    if (const engine::VirtualCamera* riding = rider.followCamera()) {
        // Without a riding camera the anchor and aim stay where they are, and the glide starts
        // from there.
        _anchor->SetPosition(riding->statePosition());
        const engine::Transform* watched = riding->m_LookAt.get();
        // With nothing watched, a point one unit ahead of the riding camera keeps its viewing
        // direction.
        _aim->SetPosition(watched ? watched->position()
                                  : riding->statePosition() + riding->stateRotation() * engine::Vector3::forward());
        // Taking over the same lens keeps the picture from jumping at the switch.
        _camera->m_Lens = riding->m_Lens;
    }
    _camera->m_Follow = _anchor;
    _camera->m_LookAt = _aim;
    _camera->SetEnabled(true);
}

void EndScreenCamera::UpdateGoal(const LevelManager& flow, const PlayerController& rider) {
    const PathFollower* follower = rider.pathFollower();
    // The offsets are turned by the path follower's rotation where there is one, so a tumbling
    // body doesn't swing the camera around.
    const engine::Transform* track = follower ? follower->transform() : rider.transform();
    const engine::Transform* body = rider.rigidPhysic() ? rider.rigidPhysic()->transform() : rider.transform();
    const engine::Vector3 up = engine::Vector3::up();
    if (flow.outcome() == LevelManager::Outcome::Failed) {
        // The follow camera watches the ragdoll after a fall. The shot
        // stands over the road's side where the rider crossed it and looks
        // at the body, followed only so far off the road and down.
        const engine::VirtualCamera* riding = rider.followCamera();
        const engine::Transform* fallen = riding && riding->m_LookAt ? riding->m_LookAt.get() : body;
        const engine::Vector3 road = track->position();
        const engine::Vector3 right = track->right();
        // Once the figure rests, its drawn parts are detached from the ragdoll, so the shot must
        // look at their centre and no longer at the watched transform.
        const engine::Vector3 toBody = (fallen_.resting() ? fallen_.restingCentre() : fallen->position()) - road;
        const float across = engine::Vector3::Dot(toBody, right);
        // What is left after removing the sideways part: the distance along the road and the drop.
        // The sideways part is added back below, limited separately for standing and for aiming.
        const engine::Vector3 along = engine::Vector3::ProjectOnPlane(toBody, right);
        // With the default reaches, a body 4 units to the right has the camera stand 1.5 to the
        // right and aim the full 4; at 9 units it still stands at 1.5 and aims at 6.
        const float standAt = std::clamp(across, -_failedStandReach, _failedStandReach);
        goalPosition_ = road + right * standAt + track->rotation() * _failedOffset;
        goalAim_ = road + along + right * std::clamp(across, -_failedAimReach, _failedAimReach) + up * _lookHeight;
        // On a level road at height 0, a body at -10 would put the aim at -9.2 with the default
        // look height; the default drop reach raises it to -1.
        goalAim_.y = std::max(goalAim_.y, road.y - _failedDropReach);
    } else {
        const engine::Vector3 feet = body->position();
        goalPosition_ = feet + track->rotation() * _completedOffset;
        goalAim_ = feet + up * _lookHeight;
    }
}
