#pragma once
// An engine system that the frame loop drives at its fixed places: the
// physics world, the tweening engine, the renderer. Owned by the Runtime.
namespace engine {

struct TimeState;

class RuntimeService {
public:
    virtual ~RuntimeService() = default;
    // After the physics-step hooks of one fixed step: step the world and
    // deliver contact hooks.
    virtual void PhysicsStep(float /*fixedDeltaTime*/) {}
    // After routines resumed, before late-frame hooks (tweens).
    virtual void AfterRoutines(const TimeState& /*time*/) {}
    // After late-frame hooks.
    virtual void Render() {}
    // Before the objects of the old scene are destroyed by a scene load.
    virtual void BeforeSceneUnload() {}
};

}  // namespace engine
