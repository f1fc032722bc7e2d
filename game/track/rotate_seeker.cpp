/*
 * Premultiplies each frame's small turn onto the rotation, so even a tilted object spins about the
 * world's vertical.
 */
#include "game/track/rotate_seeker.h"

#include "engine/core/component_registry.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"

ENGINE_REGISTER_COMPONENT(RotateSeeker);

void RotateSeeker::Update() {
    engine::Transform* t = transform();
    t->SetRotation(engine::Quaternion::AngleAxis(Speed * engine::Time::deltaTime(), engine::Vector3::up()) *
                   t->rotation());
}
