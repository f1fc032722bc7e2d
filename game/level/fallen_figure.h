#pragma once
// Where the end shot finds a rider who rode off the road. The ground
// beyond the road is only drawn: there is nothing to land on, so that the
// riders' physics stay those of the road alone, and a falling ragdoll
// would sink through the picture and leave the shot empty. So once the
// figure's drawn parts first reach the drawn ground, they come to rest
// there in the pose they had: they leave the falling bones for a resting
// object of their own, with their world pose kept, while the bones fall
// on unseen. Only what is drawn moves; no body, collider or joint is
// touched, so what the game decides is the same with or without it.
#include <vector>

#include "engine/core/game_object.h"
#include "engine/math/vector3.h"

class AnimCharacter;

class FallenFigure {
public:
    // Once a frame after a failure, when the bones have moved.
    void Update(const AnimCharacter& character, float groundHeight);

    bool resting() const { return resting_; }
    // The middle of the figure at rest.
    engine::Vector3 restingCentre() const { return centre_; }

private:
    // The drawn parts hung under the ragdoll's bones (each with its own
    // children), in bone order.
    void FindParts(const AnimCharacter& character);
    float LowestPoint() const;

    std::vector<engine::Ref<engine::Transform>> parts_;
    bool searched_ = false;
    bool resting_ = false;
    engine::Vector3 centre_;
};
