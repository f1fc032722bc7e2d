#include "engine/render/sky_pass.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <glm/gtc/type_ptr.hpp>

#include "engine/render/camera_view.h"
#include "engine/render/gl.h"
#include "engine/render/scene_shaders.h"

namespace engine {

namespace {

constexpr float kHalfPi = 1.57079633f;
// Rows on each side of the horizon, spaced by the square of their number
// so they are packed closest where the gradient bends most, with two
// more closer still (the square root in the gradient is steepest there);
// columns across. The two ends and the horizon itself are rows as well,
// and a few more where the gradient meets the ground colour.
constexpr int kRowsASide = 10;
constexpr float kNearHorizon[] = {0.0004f, 0.0025f};
constexpr int kGroundRows = 6;
constexpr int kColumns = 8;
constexpr int kMostRows = 2 * (kRowsASide + 2) + 3 + kGroundRows;
// The depth below the horizon (sine of the elevation) where the
// gradient reaches the ground colour.
constexpr float kGroundReached = -0.16590f;  // sin(-1/6)
constexpr int kMostVertices = kMostRows * (kColumns + 1);
// The sun's disc and glow: powers of the cosine of the angle to it, and
// their strengths (the disc's as the sun shader has them).
constexpr float kDiscPower = 900.0f, kDiscStrength = 1.2f;
constexpr float kGlowStrength = 0.35f;
// Less than this (half a step of an 8-bit channel) added is not seen.
constexpr float kUnseen = 0.5f / 255.0f;
// Corners of the sun's rectangle sampled around its circle.
constexpr int kSunSamples = 24;

glm::vec3 Vec(Vector3 v) { return {v.x, v.y, v.z}; }

}  // namespace

glm::vec3 SkyGradient(const SkyColors& sky, glm::vec3 direction) {
    const float length = glm::length(direction);
    const float elevation = length > 0.0f ? direction.y / length : 0.0f;
    if (elevation >= 0.0f) return glm::mix(sky.horizon, sky.zenith, std::sqrt(std::min(elevation, 1.0f)));
    return glm::mix(sky.horizon, sky.ground, std::min(-elevation * 6.0f, 1.0f));
}

glm::vec3 SkyGlow(const SkyColors& sky, glm::vec3 direction) {
    const float length = glm::length(direction);
    const float t = length > 0.0f ? std::max(glm::dot(direction, sky.toSun) / length, 0.0f) : 0.0f;
    const float t2 = t * t, t4 = t2 * t2, t8 = t4 * t4, t16 = t8 * t8;
    return sky.sunColor * (t16 * t8 * kGlowStrength);
}

glm::vec3 SkyRay(const CameraView& view, const glm::mat4& inverseViewProjection, glm::vec2 point) {
    if (view.orthographic) return {0.0f, point.y * 0.5f, 1.0f};
    // A point on the far plane in homogeneous form, less the eye as far:
    // the ray's direction, and linear in `point`.
    const glm::vec4 far = inverseViewProjection * glm::vec4(point, 1.0f, 1.0f);
    return glm::vec3(far) - Vec(view.position) * far.w;
}

float GroundCoveredBelow(float heightBelowEye, float groundRadius) {
    if (!(heightBelowEye > 0.0f) || !(groundRadius > 0.0f)) return -kHalfPi;
    return -std::atan2(heightBelowEye, groundRadius);
}

SkyPass::~SkyPass() {
    if (vertexBuffer_) glDeleteBuffers(1, &vertexBuffer_);
    if (indexBuffer_) glDeleteBuffers(1, &indexBuffer_);
    if (gradientVao_) glDeleteVertexArrays(1, &gradientVao_);
    if (sunVao_) glDeleteVertexArrays(1, &sunVao_);
}

bool SkyPass::Init(std::string* error) {
    using namespace scene_shaders;
    if (!gradient_.Build("sky", kSkyVertex, kSkyFragment, error)) return false;
    if (!sun_.Build("sky sun", kSunVertex, kSunFragment, error)) return false;
    sunUniforms_ = {sun_.Uniform("uInvViewProjection"), sun_.Uniform("uEye"),      sun_.Uniform("uOrthographic"),
                    sun_.Uniform("uToSun"),             sun_.Uniform("uSunColor"), sun_.Uniform("uRectangle")};
    if (gradientVao_) return true;

    // Every quad of the largest grid, row by row: a smaller grid draws the
    // first of them.
    std::vector<uint16_t> indices;
    indices.reserve((kMostRows - 1) * kColumns * 6);
    for (int row = 0; row + 1 < kMostRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            const auto a = static_cast<uint16_t>(row * (kColumns + 1) + column);
            const auto b = static_cast<uint16_t>(a + 1), c = static_cast<uint16_t>(a + kColumns + 1),
                       d = static_cast<uint16_t>(c + 1);
            indices.insert(indices.end(), {a, b, c, b, d, c});
        }
    }
    glGenVertexArrays(1, &gradientVao_);
    glGenBuffers(1, &vertexBuffer_);
    glGenBuffers(1, &indexBuffer_);
    glBindVertexArray(gradientVao_);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    glBufferData(GL_ARRAY_BUFFER, kMostVertices * sizeof(Vertex), nullptr, GL_STREAM_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(2 * sizeof(float)));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint16_t)), indices.data(),
                 GL_STATIC_DRAW);
    glBindVertexArray(0);
    glGenVertexArrays(1, &sunVao_);
    vertices_.reserve(kMostVertices);
    rowLevels_.reserve(2 + 2 * (kRowsASide + 3) + kGroundRows);
    return true;
}

void SkyPass::LayGrid(const CameraView& view, const glm::mat4& inverse, const SkyColors& sky, float coveredBelow,
                      int& rows, int& columns) {
    vertices_.clear();
    rowLevels_.clear();
    rows = 0;
    columns = kColumns;
    // Along a view ray's height above the eye's level, u = a x + b y + c,
    // which is linear over the picture: its rows are the lines of equal
    // u, the horizon the line u = 0.
    const float c = SkyRay(view, inverse, {0.0f, 0.0f}).y;
    const float a = SkyRay(view, inverse, {1.0f, 0.0f}).y - c;
    const float b = SkyRay(view, inverse, {0.0f, 1.0f}).y - c;
    float longest = 0.0f, shortest = glm::length(SkyRay(view, inverse, {0.0f, 0.0f}));
    for (const glm::vec2 corner : {glm::vec2(-1, -1), glm::vec2(1, -1), glm::vec2(-1, 1), glm::vec2(1, 1)}) {
        const float length = glm::length(SkyRay(view, inverse, corner));
        longest = std::max(longest, length);
        shortest = std::min(shortest, length);
    }
    const float slope = std::sqrt(a * a + b * b);
    const bool level = slope > 1e-5f * std::max(longest, 1e-12f);

    // The picture's point at row level u, column place v; u and v range
    // over the picture's corners.
    auto at = [&](float u, float v) -> glm::vec2 {
        if (!level) return {v, u};  // looking straight up or down: rows across the picture
        const float s = 1.0f / (slope * slope);
        return {a * (u - c) * s - b / slope * v, b * (u - c) * s + a / slope * v};
    };
    const float reach = std::abs(a) + std::abs(b);
    const float uMost = level ? c + reach : 1.0f, uLeast = level ? c - reach : -1.0f;
    const float vLow = level ? -reach / slope : -1.0f, vHigh = -vLow;
    float uLow = uLeast;
    // A ray's elevation is asin(u / |ray|): below this u, every ray in the
    // picture is at least as low as `coveredBelow`.
    if (level && coveredBelow > -kHalfPi) uLow = std::max(uLow, std::sin(coveredBelow) * longest);
    if (!(uMost > uLow)) return;

    rowLevels_.push_back(uLow);
    rowLevels_.push_back(uMost);
    for (int k = 0; k <= kRowsASide; ++k) {
        const float share = static_cast<float>(k * k) / static_cast<float>(kRowsASide * kRowsASide);
        if (!level) {
            rowLevels_.push_back(uLeast + (uMost - uLeast) * share);
            continue;
        }
        if (uMost > 0.0f) rowLevels_.push_back(uMost * share);
        if (uLeast < 0.0f) rowLevels_.push_back(uLeast * share);
    }
    for (const float share : kNearHorizon) {
        if (level && uMost > 0.0f) rowLevels_.push_back(uMost * share);
        if (level && uLeast < 0.0f) rowLevels_.push_back(uLeast * share);
    }
    // Where the gradient meets the ground colour the rows follow that
    // line (which bows, as the rays' lengths change along a row).
    if (level)
        for (int k = 0; k < kGroundRows; ++k)
            rowLevels_.push_back(kGroundReached *
                                 (shortest + (longest - shortest) * static_cast<float>(k) / (kGroundRows - 1)));
    std::sort(rowLevels_.begin(), rowLevels_.end());
    const float tiny = (uMost - uLow) * 1e-5f;
    float last = -INFINITY;
    for (const float u : rowLevels_) {
        if (u < uLow || u > uMost || u - last <= tiny || rows == kMostRows) continue;
        last = u;
        ++rows;
        for (int column = 0; column <= columns; ++column) {
            const float v = vLow + (vHigh - vLow) * static_cast<float>(column) / static_cast<float>(columns);
            const glm::vec2 p = at(u, v);
            const glm::vec3 ray = SkyRay(view, inverse, p);
            const glm::vec3 color = SkyGradient(sky, ray) + SkyGlow(sky, ray);
            vertices_.push_back({p.x, p.y, color.r, color.g, color.b});
        }
    }
}

bool SkyPass::SunRectangle(const CameraView& view, const glm::mat4& inverse, const SkyColors& sky,
                           glm::vec4& rectangle) const {
    const float strongest = std::max({sky.sunColor.r, sky.sunColor.g, sky.sunColor.b});
    if (!(strongest * kDiscStrength > kUnseen)) return false;
    // The widest angle from the sun at which its disc still shows.
    const float reach = std::acos(std::pow(kUnseen / (kDiscStrength * strongest), 1.0f / kDiscPower));
    const glm::vec4 whole(-1.0f, -1.0f, 1.0f, 1.0f);
    if (view.orthographic) {
        rectangle = whole;
        return true;
    }
    const glm::vec3 toSun = glm::normalize(sky.toSun), forward = glm::normalize(Vec(view.forward));
    const float fromForward = std::acos(std::clamp(glm::dot(toSun, forward), -1.0f, 1.0f));
    // Beyond the picture's corners from the middle: out of view.
    float widest = 0.0f;
    for (const glm::vec2 corner : {glm::vec2(-1, -1), glm::vec2(1, -1), glm::vec2(-1, 1), glm::vec2(1, 1)}) {
        const glm::vec3 ray = glm::normalize(SkyRay(view, inverse, corner));
        widest = std::max(widest, std::acos(std::clamp(glm::dot(ray, forward), -1.0f, 1.0f)));
    }
    if (fromForward - reach >= widest) return false;
    // The corners of a polygon around the circle of `reach`, far enough
    // out that its sides clear the circle; seen from the eye, straight
    // sides stay straight, so the polygon's box holds the circle's.
    const float corner = std::atan(std::tan(reach) / std::cos(3.14159265f / kSunSamples));
    if (fromForward + corner >= kHalfPi - 1e-3f) {
        // Reaching round beside the eye: its picture has no bounds.
        rectangle = whole;
        return true;
    }
    const glm::vec3 side = std::abs(toSun.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
    const glm::vec3 e1 = glm::normalize(glm::cross(toSun, side)), e2 = glm::cross(toSun, e1);
    glm::vec2 low(INFINITY), high(-INFINITY);
    for (int i = 0; i < kSunSamples; ++i) {
        const float angle = 6.28318531f * static_cast<float>(i) / kSunSamples;
        const glm::vec3 d =
            std::cos(corner) * toSun + std::sin(corner) * (std::cos(angle) * e1 + std::sin(angle) * e2);
        const glm::vec4 clip = view.viewProjection * glm::vec4(d, 0.0f);
        if (!(clip.w > 0.0f)) {
            rectangle = whole;
            return true;
        }
        const glm::vec2 p = glm::vec2(clip) / clip.w;
        low = glm::min(low, p);
        high = glm::max(high, p);
    }
    low = glm::max(low, glm::vec2(-1.0f));
    high = glm::min(high, glm::vec2(1.0f));
    if (!(low.x < high.x && low.y < high.y)) return false;
    rectangle = glm::vec4(low, high);
    return true;
}

void SkyPass::Draw(const CameraView& view, const SkyColors& sky, float coveredBelow) {
    const glm::mat4 inverse = glm::inverse(view.viewProjection);
    int rows = 0, columns = 0;
    LayGrid(view, inverse, sky, coveredBelow, rows, columns);
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    triangles_ = rows > 1 ? (rows - 1) * columns * 2 : 0;
    if (triangles_ > 0) {
        gradient_.Use();
        glBindVertexArray(gradientVao_);
        glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vertices_.size() * sizeof(Vertex)),
                        vertices_.data());
        glDrawElements(GL_TRIANGLES, triangles_ * 3, GL_UNSIGNED_SHORT, nullptr);
    }
    sunDrawn_ = SunRectangle(view, inverse, sky, sunRectangle_);
    if (sunDrawn_) {
        // Added over the gradient, and over nothing else: the far plane's
        // depth test keeps it behind everything drawn.
        sun_.Use();
        glUniformMatrix4fv(sunUniforms_.invViewProjection, 1, GL_FALSE, glm::value_ptr(inverse));
        glUniform3f(sunUniforms_.eye, view.position.x, view.position.y, view.position.z);
        glUniform1i(sunUniforms_.orthographic, view.orthographic ? 1 : 0);
        const glm::vec3 toSun = glm::normalize(sky.toSun);
        glUniform3f(sunUniforms_.toSun, toSun.x, toSun.y, toSun.z);
        glUniform3f(sunUniforms_.sunColor, sky.sunColor.r, sky.sunColor.g, sky.sunColor.b);
        glUniform4f(sunUniforms_.rectangle, sunRectangle_.x, sunRectangle_.y, sunRectangle_.z, sunRectangle_.w);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
        glBindVertexArray(sunVao_);
        glDrawArrays(GL_TRIANGLES, 0, 6);
        glDisable(GL_BLEND);
    }
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);
}

}  // namespace engine
