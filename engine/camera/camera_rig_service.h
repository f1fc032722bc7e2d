#pragma once
// Runs the live virtual camera once a frame, after late-frame hooks, and
// drives the main camera from it. The drawing layer may call UpdateNow()
// before it reads the main camera; a second call in a frame does nothing.
#include <cstdint>
#include <vector>

#include "engine/core/runtime_service.h"

namespace engine {

class VirtualCamera;

class CameraRigService : public RuntimeService {
public:
    void Add(VirtualCamera* rig);
    void Remove(VirtualCamera* rig);
    uint64_t NextEnableOrder() { return ++enableCounter_; }

    VirtualCamera* liveCamera() const;
    void UpdateNow();
    void Render() override { UpdateNow(); }

private:
    std::vector<VirtualCamera*> rigs_;
    VirtualCamera* lastLive_ = nullptr;
    long long updatedFrame_ = -1;
    uint64_t enableCounter_ = 0;
};

}  // namespace engine
