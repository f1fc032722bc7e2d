#include "engine/render/radial_fill.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace engine {

namespace {
constexpr float kPi = 3.14159265358979f;

// Where a ray from `p` inside `r` leaves it.
Vector2 Exit(Rect r, Vector2 p, Vector2 d) {
    const float inf = std::numeric_limits<float>::infinity();
    const float tx = d.x > 1e-6f ? (r.xMax() - p.x) / d.x : d.x < -1e-6f ? (r.xMin() - p.x) / d.x : inf;
    const float ty = d.y > 1e-6f ? (r.yMax() - p.y) / d.y : d.y < -1e-6f ? (r.yMin() - p.y) / d.y : inf;
    const float t = std::max(0.0f, std::min(tx, ty));
    return {p.x + d.x * t, p.y + d.y * t};
}
}  // namespace

bool IsRadial(Image::FillMethod method) {
    return method == Image::FillMethod::Radial90 || method == Image::FillMethod::Radial180 ||
           method == Image::FillMethod::Radial360;
}

void BuildRadialFill(Rect r, Image::FillMethod method, int origin, bool clockwise, float amount, Color color,
                     VertexHelper& out) {
    out.Clear();
    amount = std::clamp(std::isnan(amount) ? 0.0f : amount, 0.0f, 1.0f);
    if (amount <= 0.0f || r.width <= 0.0f || r.height <= 0.0f) return;
    origin = ((origin % 4) + 4) % 4;

    Vector2 pivot = r.center();
    float start = 0.0f, range = 360.0f;  // degrees, counter-clockwise from +x
    if (method == Image::FillMethod::Radial360) {
        // Bottom, Right, Top, Left.
        static constexpr float kStart[4] = {-90.0f, 0.0f, 90.0f, 180.0f};
        start = kStart[origin];
    } else if (method == Image::FillMethod::Radial180) {
        // The middle of the bottom, left, top or right edge.
        const Vector2 pivots[4] = {{r.center().x, r.yMin()}, {r.xMin(), r.center().y},
                                   {r.center().x, r.yMax()}, {r.xMax(), r.center().y}};
        pivot = pivots[origin];
        range = 180.0f;
        start = 180.0f - 90.0f * static_cast<float>(origin);
        if (!clockwise) start -= 180.0f;
    } else {
        // Bottom left, top left, top right, bottom right corner.
        const Vector2 pivots[4] = {{r.xMin(), r.yMin()}, {r.xMin(), r.yMax()}, {r.xMax(), r.yMax()},
                                   {r.xMax(), r.yMin()}};
        pivot = pivots[origin];
        range = 90.0f;
        start = 90.0f - 90.0f * static_cast<float>(origin);
        if (!clockwise) start -= 90.0f;
    }
    const float sweep = range * amount;
    const float sign = clockwise ? -1.0f : 1.0f;

    // Boundary points: the start, the corners inside the sweep, the end,
    // ordered by how far along the sweep they lie.
    struct Point {
        float along;
        Vector2 p;
    };
    std::array<Point, 6> points{};
    int count = 0;
    auto at = [&](float degrees) {
        const float a = degrees * kPi / 180.0f;
        return Exit(r, pivot, {std::cos(a), std::sin(a)});
    };
    points[count++] = {0.0f, at(start)};
    const Vector2 corners[4] = {{r.xMin(), r.yMin()}, {r.xMin(), r.yMax()}, {r.xMax(), r.yMax()}, {r.xMax(), r.yMin()}};
    for (const Vector2& c : corners) {
        const Vector2 d = c - pivot;
        if (std::fabs(d.x) < 1e-4f && std::fabs(d.y) < 1e-4f) continue;
        float angle = std::atan2(d.y, d.x) * 180.0f / kPi;
        float along = (angle - start) * sign;
        along = std::fmod(std::fmod(along, 360.0f) + 360.0f, 360.0f);
        if (along > 1e-3f && along < sweep - 1e-3f) points[count++] = {along, c};
    }
    points[count++] = {sweep, at(start + sign * sweep)};
    // At most six points: an insertion sort, which also keeps the compiler's
    // bounds analysis away from a std::sort over a partly filled array.
    for (int i = 1; i < count; ++i) {
        const Point p = points[i];
        int j = i;
        for (; j > 0 && points[j - 1].along > p.along; --j) points[j] = points[j - 1];
        points[j] = p;
    }

    auto uv = [&](Vector2 p) { return Vector2{(p.x - r.xMin()) / r.width, (p.y - r.yMin()) / r.height}; };
    out.AddVert({pivot.x, pivot.y, 0}, color, uv(pivot));
    for (int i = 0; i < count; ++i) out.AddVert({points[i].p.x, points[i].p.y, 0}, color, uv(points[i].p));
    for (int i = 1; i < count; ++i) out.AddTriangle(0, i, i + 1);
}

}  // namespace engine
