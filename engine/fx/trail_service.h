#pragma once
// Samples every enabled trail once a frame, after late-frame hooks, at the
// end-of-frame scaled time.
#include <cstddef>
#include <vector>

#include "engine/core/runtime_service.h"

namespace engine {

class TrailRenderer;

class TrailService : public RuntimeService {
public:
    // Trails count themselves in as they wake and out as they go, so the
    // list has room for all of them and enabling one mid-level (a speed
    // trail) never grows it.
    void Reserve();
    void Release();
    void Add(TrailRenderer* trail);
    void Remove(TrailRenderer* trail);
    void Render() override;

private:
    std::vector<TrailRenderer*> trails_;
    size_t known_ = 0;
};

}  // namespace engine
