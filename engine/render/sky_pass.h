#pragma once
// The sky behind everything: a gradient from the ground colour below the
// horizon through the horizon colour up to the zenith, and the sun's disc
// and glow. Drawn last at the far plane and depth tested, so only what
// nothing covers is shaded.
//
// The gradient and the sun's glow are worked out per vertex of a grid
// over the picture, its rows parallel to the horizon and packed close to
// it, where the gradient bends most; the rasteriser blends between them,
// so a pixel of sky costs what a flat colour does. Only the sun's disc is
// shaded per pixel, added over a rectangle around it when that is in
// view. The grid stops where the caller's ground is known to cover
// everything lower.
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/gl_program.h"

namespace engine {

struct CameraView;

struct SkyColors {
    glm::vec3 zenith{0.0f}, horizon{1.0f}, ground{0.5f};
    glm::vec3 toSun{0, 1, 0};  // unit length
    glm::vec3 sunColor{0.0f};  // black for no sun
};

// The gradient's colour along `direction` (any length but zero), the sun
// left out, and the light the sun's glow adds there.
glm::vec3 SkyGradient(const SkyColors& sky, glm::vec3 direction);
glm::vec3 SkyGlow(const SkyColors& sky, glm::vec3 direction);

// The view ray through a point of the picture (x and y from -1 to 1, up
// positive): from the eye, in the world, not normalised. An orthographic
// view, which has no eye, sees the gradient as if level, from the
// horizon at the middle of the picture to 27 degrees at its edges.
glm::vec3 SkyRay(const CameraView& view, const glm::mat4& inverseViewProjection, glm::vec2 point);

// The elevation (radians) below which flat ground `heightBelowEye` under
// the eye, reaching `groundRadius` from it all round, covers every view
// ray; -pi/2 where it covers none.
float GroundCoveredBelow(float heightBelowEye, float groundRadius);

class SkyPass {
public:
    SkyPass() = default;
    ~SkyPass();
    SkyPass(const SkyPass&) = delete;
    SkyPass& operator=(const SkyPass&) = delete;

    // Needs a current OpenGL context. False with the reason in `error`.
    bool Init(std::string* error);
    // Draws into the bound target's viewport. `coveredBelow` is an
    // elevation (radians) under which everything has been drawn over
    // already (GroundCoveredBelow; -pi/2 for nothing). Leaves blending
    // off, depth testing on and depth writes on.
    void Draw(const CameraView& view, const SkyColors& sky, float coveredBelow);

    // What the last Draw drew: triangles of the gradient, and whether the
    // sun's rectangle was drawn (its corners in the picture, -1 to 1).
    int lastTriangles() const { return triangles_; }
    bool lastSunDrawn() const { return sunDrawn_; }
    glm::vec4 lastSunRectangle() const { return sunRectangle_; }

private:
    struct Vertex {
        float x, y;
        float r, g, b;
    };
    // Fills vertices_ and returns the rows and columns of the grid laid;
    // rows 0 when no sky shows.
    void LayGrid(const CameraView& view, const glm::mat4& inverse, const SkyColors& sky, float coveredBelow,
                 int& rows, int& columns);
    // The rectangle of the picture (min x, min y, max x, max y) outside
    // which the sun's disc adds less than half a step of colour; false
    // when that is nowhere in the picture.
    bool SunRectangle(const CameraView& view, const glm::mat4& inverse, const SkyColors& sky,
                      glm::vec4& rectangle) const;

    GlProgram gradient_, sun_;
    struct {
        int invViewProjection = -1, eye = -1, orthographic = -1, toSun = -1, sunColor = -1, rectangle = -1;
    } sunUniforms_;
    unsigned gradientVao_ = 0, vertexBuffer_ = 0, indexBuffer_ = 0, sunVao_ = 0;
    std::vector<Vertex> vertices_;
    std::vector<float> rowLevels_;
    int triangles_ = 0;
    bool sunDrawn_ = false;
    glm::vec4 sunRectangle_{0.0f};
};

}  // namespace engine
