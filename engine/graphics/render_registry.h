#pragma once
// What there is to draw: every enabled renderer and directional light, in
// the order they were enabled. The drawing layer reads it each frame.
#include <vector>

#include "engine/core/runtime_service.h"

namespace engine {

class Renderer;
class DirectionalLight;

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

private:
    std::vector<Renderer*> renderers_;
    std::vector<DirectionalLight*> lights_;
};

}  // namespace engine
