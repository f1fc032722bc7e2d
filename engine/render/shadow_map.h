#pragma once
// Depth of the scene seen from the sun, over a square of ground around
// where the camera looks. The lit pass compares against it for soft
// shadows. The square is fitted to the view each frame and snapped to
// whole texels, so shadow edges do not crawl as the camera moves.
#include <glm/glm.hpp>

namespace engine {

class ShadowMap {
public:
    ShadowMap() = default;
    ~ShadowMap();
    ShadowMap(const ShadowMap&) = delete;
    ShadowMap& operator=(const ShadowMap&) = delete;

    // False when the driver cannot render depth into a texture.
    bool Init(int size);
    bool ready() const { return framebuffer_ != 0; }
    int size() const { return size_; }
    unsigned texture() const { return depth_; }

    // Fits the sun's view: `lightDirection` the way the light travels,
    // `focus` the middle of the shaded square, `radius` half its side.
    void Fit(glm::vec3 lightDirection, glm::vec3 focus, float radius);
    const glm::mat4& lightViewProjection() const { return lightViewProjection_; }
    // Half the side of the square as fitted.
    float radius() const { return radius_; }
    // Whether a sphere in the world may draw into the map as fitted: its
    // shadow falls inside the square (seen along the light) and it lies
    // within the map's depth range.
    bool Reaches(glm::vec3 centre, float radius) const;
    // World to shadow-map texture coordinates and depth (0-1).
    const glm::mat4& shadowMatrix() const { return shadowMatrix_; }

    // Binds the map for drawing depth (clearing it); End leaves the
    // framebuffer bound: the caller binds its own target again.
    void Begin() const;
    void End() const;

private:
    unsigned framebuffer_ = 0;
    unsigned depth_ = 0;
    int size_ = 0;
    float radius_ = 1.0f, depthReach_ = 4.0f;
    glm::mat4 lightViewProjection_{1.0f};
    glm::mat4 shadowMatrix_{1.0f};
};

}  // namespace engine
