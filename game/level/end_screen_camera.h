#pragma once
// The shot behind an end screen. While the level is played the rider's
// follow camera rides behind the rider, which after the finish leaves it
// parked under the finish gate, and after a fall staring into the drop.
// When the level-completed screen starts to fade in, or once the
// level-failed screen is up (the crash first plays out through the riding
// camera), this camera (a rig of higher priority, off until then) takes
// over and glides from where the follow camera is to a shot that frames
// the rider and the road:
//   completed  ahead of the rider and to the side, looking back at the
//              rider with the road and the finish gate behind;
//   failed     above and behind the spot where the rider crossed the
//              road, looking down at the road there and at the rider,
//              and at the body where it came to rest on the ground
//              beyond the road (see FallenFigure).
// It moves only the camera and what is drawn of a fallen rider: the level
// and the rider's physics are left as they are.
#include "engine/camera/virtual_camera.h"
#include "engine/core/field_codecs.h"
#include "engine/math/vector3.h"
#include "game/level/fallen_figure.h"

class LevelManager;
class PlayerController;

class EndScreenCamera : public engine::Component {
    ENGINE_COMPONENT(EndScreenCamera)
public:
    EndScreenCamera() = default;

    // True once the shot has taken over.
    bool active() const { return active_; }
    // Where the shot is heading this frame: camera position and aim point.
    engine::Vector3 goalPosition() const { return goalPosition_; }
    engine::Vector3 goalAim() const { return goalAim_; }
    // After a fall off the road: the figure at rest on the drawn ground.
    const FallenFigure& fallenFigure() const { return fallen_; }

    static void DeclareFields(engine::Fields<EndScreenCamera>& f);

protected:
    // After the frame's routines and tweens, before the camera rig runs.
    void LateUpdate() override;

private:
    bool ShotStarts(const LevelManager& flow) const;
    void Begin(const PlayerController& rider);
    void UpdateGoal(const LevelManager& flow, const PlayerController& rider);

    engine::Ref<engine::VirtualCamera> _camera;
    engine::Ref<engine::Transform> _anchor;  // the camera follows it
    engine::Ref<engine::Transform> _aim;     // and looks at it
    // From the rider, in the track's frame (right, up, ahead).
    engine::Vector3 _completedOffset{2.2f, 2.4f, 7.5f};
    // From where the rider crossed the road, in the track's frame.
    engine::Vector3 _failedOffset{0.0f, 5.0f, -6.0f};
    // Aim this far above the rider's feet.
    float _lookHeight = 0.8f;
    // How far to the side the shot stands, and how far to the side and
    // down it looks, after a body that leaves the road.
    float _failedStandReach = 1.5f;
    float _failedAimReach = 6.0f;
    float _failedDropReach = 1.0f;
    // About how long the glide to the shot takes.
    float _glideSeconds = 0.6f;

    FallenFigure fallen_;
    bool active_ = false;
    engine::Vector3 goalPosition_;
    engine::Vector3 goalAim_;
    engine::Vector3 anchorVelocity_;
    engine::Vector3 aimVelocity_;
};
