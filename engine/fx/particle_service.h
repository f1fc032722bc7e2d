#pragma once
// Steps every playing particle system once a frame, after late-frame hooks
// (so emitters have reached their final pose for the frame).
#include <vector>

#include "engine/core/runtime_service.h"

namespace engine {

class ParticleSystem;

class ParticleService : public RuntimeService {
public:
    void Add(ParticleSystem* system);
    void Remove(ParticleSystem* system);
    void Render() override;
    // Every registered system; a removed one reads as null until the next
    // Render. For the drawing layer.
    const std::vector<ParticleSystem*>& systems() const { return systems_; }

private:
    std::vector<ParticleSystem*> systems_;
    bool removed_ = false;  // nulls to sweep out
};

}  // namespace engine
