#pragma once
// What there is to draw: every enabled renderer and directional light, in
// the order they were enabled, and the environments (the latest enabled is
// in force). The drawing layer reads it each frame.
#include <vector>

#include "engine/core/runtime_service.h"

namespace engine {

class Renderer;
class DirectionalLight;
class Environment;
class BlobShadow;

class RenderRegistry : public RuntimeService {
public:
    void Add(Renderer* renderer);
    void Remove(Renderer* renderer);
    void Add(DirectionalLight* light);
    void Remove(DirectionalLight* light);
    const std::vector<Renderer*>& renderers() const { return renderers_; }
    // The first enabled light, or null.
    DirectionalLight* mainLight() const { return lights_.empty() ? nullptr : lights_.front(); }
    const std::vector<DirectionalLight*>& lights() const { return lights_; }
    void Add(Environment* environment);
    void Remove(Environment* environment);
    Environment* environment() const { return environments_.empty() ? nullptr : environments_.back(); }
    void Add(BlobShadow* blob);
    void Remove(BlobShadow* blob);
    const std::vector<BlobShadow*>& blobShadows() const { return blobs_; }

    // Whether anything draws this runtime's frames; a host without a
    // picture (the headless game) says it does not. While nothing draws,
    // work that only feeds the picture is skipped: posing drawn-only
    // parts, moving particles, laying trails.
    bool drawn() const { return drawn_; }
    void SetDrawn(bool drawn) { drawn_ = drawn; }

private:
    std::vector<Renderer*> renderers_;
    std::vector<DirectionalLight*> lights_;
    std::vector<Environment*> environments_;
    std::vector<BlobShadow*> blobs_;
    bool drawn_ = true;
};

}  // namespace engine
