#pragma once
// Samples every enabled trail once a frame, after late-frame hooks, at the
// end-of-frame scaled time.
#include <vector>

#include "engine/core/runtime_service.h"

namespace engine {

class TrailRenderer;

class TrailService : public RuntimeService {
public:
    void Add(TrailRenderer* trail);
    void Remove(TrailRenderer* trail);
    void Render() override;

private:
    std::vector<TrailRenderer*> trails_;
};

}  // namespace engine
