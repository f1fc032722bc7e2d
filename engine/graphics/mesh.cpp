/*
 * Builds, checks and loads triangle meshes. The solid and flat shape builders emit vertices with
 * the normals they want and let OrientToNormals settle the winding afterwards, so normals must be
 * in place before that step. Mesh files are tried first by a scanner that works on the text, with
 * a JSON tree reader for what it declines; both gather flat arrays and pass them to
 * MeshFromArrays, which holds the shared checks. MeshSource chooses between a named asset and a
 * primitive, and built primitives are shared through weak pointers while something uses them.
 */
#include "engine/graphics/mesh.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include <map>
#include <tuple>

#include "engine/core/asset_file.h"
#include "engine/core/field_codecs.h"
#include "engine/math/mathf.h"

namespace engine {

uint64_t MeshVersion::Next() {
    // Counting starts at 1 and is shared by the whole process. Relaxed order is enough because
    // callers need distinct numbers, not ordering of other memory.
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

bool Mesh::IsValid() const {
    // The three vertex arrays are parallel, so one index must reach a position, a normal and a uv
    // alike. An empty mesh passes, and levels of detail are not looked at.
    if (normals.size() != vertices.size() || uv.size() != vertices.size() || indices.size() % 3 != 0) return false;
    return std::all_of(indices.begin(), indices.end(), [&](uint32_t i) { return i < vertices.size(); });
}

// Gives smooth normals by summing the faces around each vertex. Corners that should look hard need
// separate vertices at the same place. Indices must already be in range, since they are used here
// unchecked.
void Mesh::RecalculateNormals() {
    MarkChanged();
    normals.assign(vertices.size(), Vector3{});
    // Written as t + 2 < size so that an empty list does not wrap below zero and a leftover
    // partial triangle is skipped.
    for (size_t t = 0; t + 2 < indices.size(); t += 3) {
        const Vector3 a = vertices[indices[t]], b = vertices[indices[t + 1]], c = vertices[indices[t + 2]];
        // With a at the origin, b one up and c one right this gives (0, 0, -1), facing a viewer
        // who looks along +z. Its length is twice the triangle's area, so larger faces weigh more
        // in the sum.
        const Vector3 n = Vector3::Cross(b - a, c - a);  // clockwise front in a left-handed frame
        for (int k = 0; k < 3; ++k) normals[indices[t + static_cast<size_t>(k)]] += n;
    }
    // Vertices without a triangle, or whose faces cancel out, have no direction to normalize and
    // get up.
    for (Vector3& n : normals) n = n.sqrMagnitude() > 0 ? n.normalized() : Vector3::up();
    // Keeps the uv array parallel to the vertices, as IsValid demands; existing coordinates are
    // replaced only in number, not recomputed.
    if (uv.size() != vertices.size()) uv.resize(vertices.size());
}

namespace {
uint32_t U(size_t i) { return static_cast<uint32_t>(i); }

// Quad a-b-c-d clockwise from the front.
void Quad(Mesh& m, Vector3 a, Vector3 b, Vector3 c, Vector3 d, Vector3 n) {
    // Taken before the vertices are added, so several quads can share a mesh: the second one
    // starts at 4 and uses 4, 5, 6 and 4, 6, 7. Corners are not shared between quads, which keeps
    // their normals flat.
    const uint32_t base = U(m.vertices.size());
    for (Vector3 v : {a, b, c, d}) {
        m.vertices.push_back(v);
        m.normals.push_back(n);
    }
    m.uv.insert(m.uv.end(), {{0, 0}, {0, 1}, {1, 1}, {1, 0}});
    m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

// Grid of (cols+1) x (rows+1) vertices from `at(u, v)`, triangulated
// so that the face normals point along `normalAt`.
template <class At, class NormalAt>
void Grid(Mesh& m, int cols, int rows, At at, NormalAt normalAt) {
    // Callers must pass at least one column and one row, because both are divisors below. On a
    // closed shape the last column repeats the first one's positions with u = 1, so the texture
    // does not run backwards across the seam.
    const uint32_t base = U(m.vertices.size());
    for (int r = 0; r <= rows; ++r)
        for (int c = 0; c <= cols; ++c) {
            const float u = static_cast<float>(c) / static_cast<float>(cols);
            const float v = static_cast<float>(r) / static_cast<float>(rows);
            m.vertices.push_back(at(u, v));
            m.normals.push_back(normalAt(u, v));
            m.uv.push_back({u, v});
        }
    // A row holds one vertex more than it has cells. With 2 columns the stride is 3, and the first
    // cell of the second row gets 3, 6, 7 and 3, 7, 4.
    const uint32_t stride = U(static_cast<size_t>(cols) + 1);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const uint32_t i = base + U(static_cast<size_t>(r)) * stride + U(static_cast<size_t>(c));
            m.indices.insert(m.indices.end(), {i, i + stride, i + stride + 1, i, i + stride + 1, i + 1});
        }
}

// Makes every triangle wind clockwise as seen from its vertices' normals.
void OrientToNormals(Mesh& m) {
    for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        const Vector3 a = m.vertices[m.indices[t]], b = m.vertices[m.indices[t + 1]], c = m.vertices[m.indices[t + 2]];
        const Vector3 face = Vector3::Cross(b - a, c - a);
        // Summing the three normals gives the side the triangle should face, even on curved shapes
        // where they differ.
        const Vector3 n = m.normals[m.indices[t]] + m.normals[m.indices[t + 1]] + m.normals[m.indices[t + 2]];
        // Swapping two corners reverses the winding without touching vertices. Triangles of zero
        // area give a dot product of 0 and stay as they are.
        if (Vector3::Dot(face, n) < 0) std::swap(m.indices[t + 1], m.indices[t + 2]);
    }
}
}  // namespace

Mesh Mesh::Box(Vector3 size) {
    Mesh m;
    const Vector3 h = size * 0.5f;
    // Corners 0 to 3 go round the back face at -z, and 4 to 7 are the same corners at +z.
    const Vector3 p[8] = {{-h.x, -h.y, -h.z}, {h.x, -h.y, -h.z}, {h.x, h.y, -h.z}, {-h.x, h.y, -h.z},
                          {-h.x, -h.y, h.z},  {h.x, -h.y, h.z},  {h.x, h.y, h.z},  {-h.x, h.y, h.z}};
    // Six faces with four vertices of their own make 24 vertices, so each face keeps its flat
    // normal and a full texture square.
    Quad(m, p[0], p[3], p[2], p[1], Vector3::back());
    Quad(m, p[5], p[6], p[7], p[4], Vector3::forward());
    Quad(m, p[4], p[7], p[3], p[0], Vector3::left());
    Quad(m, p[1], p[2], p[6], p[5], Vector3::right());
    Quad(m, p[3], p[7], p[6], p[2], Vector3::up());
    Quad(m, p[4], p[0], p[1], p[5], Vector3::down());
    OrientToNormals(m);
    return m;
}

Mesh Mesh::Sphere(float radius, int lon, int lat) {
    // Fewer than 3 steps around or 2 from pole to pole would enclose no volume, so smaller
    // requests are raised.
    lon = std::max(lon, 3);
    lat = std::max(lat, 2);
    Mesh m;
    auto dir = [](float u, float v) {
        // v runs from the bottom pole to the top: 0 gives (0, -1, 0), 0.5 the equator and 1 (0, 1,
        // 0). The unit vector serves as the normal and, times the radius, as the position.
        const float theta = u * 2.0f * Mathf::PI, phi = v * Mathf::PI;
        return Vector3{std::sin(phi) * std::cos(theta), -std::cos(phi), std::sin(phi) * std::sin(theta)};
    };
    Grid(m, lon, lat, [&](float u, float v) { return dir(u, v) * radius; }, dir);
    OrientToNormals(m);
    return m;
}

Mesh Mesh::Cylinder(float radius, float height, int segments) {
    segments = std::max(segments, 3);
    Mesh m;
    const float h = height * 0.5f;
    auto ring = [](float u) { return Vector3{std::cos(u * 2.0f * Mathf::PI), 0, std::sin(u * 2.0f * Mathf::PI)}; };
    // One row of cells forms the side. Its normals are horizontal, so the caps below need rim
    // vertices of their own.
    Grid(m, segments, 1, [&](float u, float v) { return ring(u) * radius + Vector3{0, -h + v * height, 0}; },
         [&](float u, float) { return ring(u); });
    for (float y : {-h, h}) {
        const Vector3 n = y > 0 ? Vector3::up() : Vector3::down();
        // Each cap is a fan: a centre followed by segments + 1 rim vertices, the last repeating
        // the first. With 3 segments the final triangle is centre, centre + 3, centre + 4.
        const uint32_t centre = U(m.vertices.size());
        m.vertices.push_back({0, y, 0});
        m.normals.push_back(n);
        m.uv.push_back({0.5f, 0.5f});
        for (int s = 0; s <= segments; ++s) {
            const Vector3 r = ring(static_cast<float>(s) / static_cast<float>(segments));
            m.vertices.push_back(r * radius + Vector3{0, y, 0});
            m.normals.push_back(n);
            // Maps the unit circle into the texture square: x = -1 goes to 0, the centre to 0.5
            // and x = 1 to 1.
            m.uv.push_back({0.5f + r.x * 0.5f, 0.5f + r.z * 0.5f});
        }
        // Both caps are indexed in the same rotation, so one of them faces inward until
        // OrientToNormals turns it.
        for (int s = 0; s < segments; ++s)
            m.indices.insert(m.indices.end(), {centre, centre + 1 + U(static_cast<size_t>(s)), centre + 2 + U(static_cast<size_t>(s))});
    }
    OrientToNormals(m);
    return m;
}

Mesh Mesh::Capsule(float radius, float height, int segments, int capRings) {
    segments = std::max(segments, 3);
    capRings = std::max(capRings, 1);
    // The height includes both caps, so it cannot be less than the diameter. Radius 0.5 and height
    // 2 put the cap centres at -0.5 and 0.5; height 1 or less gives a sphere.
    height = std::max(height, 2.0f * radius);
    const float half = height * 0.5f - radius;  // centre of each cap
    // The extra row is the straight side. With 2 cap rings there are 5 rows of cells and vertex
    // rows 0 to 5, where rows 2 and 3 both lie on the equator, one at each end of the side.
    const int rows = 2 * capRings + 1;
    Mesh m;
    // Rows 0..capRings sweep the lower cap, the middle row is the straight
    // side, the rest the upper cap.
    auto normalAt = [&](float u, float v) {
        // Grid passes only fractions, so the row number is recovered by rounding; plain truncation
        // could land one row too low after the float division.
        const int row = static_cast<int>(std::lround(v * static_cast<float>(rows)));
        // Rows past the lower equator step back by one, so both equator rows get the same angle:
        // with 2 cap rings, rows 2 and 3 both give 2 / 4 of pi.
        const int capRow = row <= capRings ? row : row - 1;
        const float phi = static_cast<float>(capRow) / static_cast<float>(2 * capRings) * Mathf::PI;
        const float theta = u * 2.0f * Mathf::PI;
        return Vector3{std::sin(phi) * std::cos(theta), -std::cos(phi), std::sin(phi) * std::sin(theta)};
    };
    auto at = [&](float u, float v) {
        const int row = static_cast<int>(std::lround(v * static_cast<float>(rows)));
        const Vector3 n = normalAt(u, v);
        return n * radius + Vector3{0, row <= capRings ? -half : half, 0};
    };
    Grid(m, segments, rows, at, normalAt);
    OrientToNormals(m);
    return m;
}

Mesh Mesh::Plane(float width, float depth, int subdivisions) {
    subdivisions = std::max(subdivisions, 1);
    Mesh m;
    // Centred on the origin and facing up, with width along x and depth along z. Two subdivisions
    // make 9 vertices and 8 triangles.
    Grid(m, subdivisions, subdivisions,
         [&](float u, float v) { return Vector3{(u - 0.5f) * width, 0, (v - 0.5f) * depth}; },
         [](float, float) { return Vector3::up(); });
    OrientToNormals(m);
    return m;
}

Mesh Mesh::Ribbon(std::span<const Vector3> polyline, float width, Vector3 up) {
    Mesh m;
    // A single point has no direction, so the result is an empty mesh rather than a failure.
    if (polyline.size() < 2) return m;
    const float h = width * 0.5f;
    float travelled = 0.0f;
    for (size_t i = 0; i < polyline.size(); ++i) {
        // The direction at a point runs from its previous neighbour to its next one, which turns
        // the ribbon gradually through bends. At the two ends the point itself replaces the absent
        // neighbour.
        const Vector3 prev = polyline[i == 0 ? 0 : i - 1];
        const Vector3 next = polyline[std::min(i + 1, polyline.size() - 1)];
        Vector3 along = next - prev;
        // Coincident neighbours give no direction, so world forward is used.
        if (along.sqrMagnitude() < 1e-12f) along = Vector3::forward();
        // In the left-handed frame up × along points to the right: up (0, 1, 0) and along (0, 0,
        // 1) give (1, 0, 0). When the line runs parallel to up, world right replaces the vanishing
        // product.
        Vector3 side = Vector3::Cross(up, along);
        side = side.sqrMagnitude() > 1e-12f ? side.normalized() : Vector3::right();
        const Vector3 normal = Vector3::Cross(along, side).normalized();
        // v counts distance along the line rather than a share of it, so a texture does not
        // stretch with length: points 3 and then 4 apart get v = 0, 3 and 7.
        if (i > 0) travelled += Vector3::Distance(polyline[i - 1], polyline[i]);
        m.vertices.push_back(polyline[i] - side * h);
        m.vertices.push_back(polyline[i] + side * h);
        m.normals.push_back(normal);
        m.normals.push_back(normal);
        m.uv.push_back({0.0f, travelled});
        m.uv.push_back({1.0f, travelled});
        if (i > 0) {
            // A point contributes a left and a right vertex, so segment i starts at vertex 2(i -
            // 1). The first segment uses 0, 2, 3 and 0, 3, 1.
            const uint32_t b = U(2 * (i - 1));
            m.indices.insert(m.indices.end(), {b, b + 2, b + 3, b, b + 3, b + 1});
        }
    }
    OrientToNormals(m);
    return m;
}

namespace {
template <class Number>
void ReadNumbers(const Json& json, const char* key, size_t group, std::vector<Number>& out, BindContext& ctx) {
    BindContext::Scope scope(ctx, key);
    // The group check belongs here because later code divides the lengths by 3 or 2 and would
    // silently drop a remainder.
    if (!json.is_array() || json.size() % group != 0)
        ctx.Fail("expected an array of numbers in groups of " + std::to_string(group));
    out.reserve(json.size());
    for (const Json& v : json) {
        if (!v.is_number()) ctx.Fail("expected numbers only");
        if constexpr (std::is_integral_v<Number>) {
            // The upper bound is the largest 32-bit value, so the cast below loses nothing. A
            // value written as 1.0 is refused because it is not stored as an integer.
            if (!v.is_number_integer() || v.get<long long>() < 0 || v.get<long long>() > 0xffffffffLL)
                ctx.Fail("indices are whole numbers from 0");
            out.push_back(static_cast<Number>(v.get<long long>()));
        } else {
            const double d = v.get<double>();
            if (!std::isfinite(d)) ctx.Fail("numbers must be finite");
            out.push_back(static_cast<Number>(d));
        }
    }
}
}  // namespace

namespace {
// The mesh of flat arrays already read, checked.
Mesh MeshFromArrays(const std::vector<float>& position, const std::vector<float>& normal, const std::vector<float>& uv,
                    std::vector<uint32_t> index, BindContext& ctx) {
    Mesh m;
    // Whole groups were ensured by the readers, so the division is exact: 12 numbers are 4
    // vertices, which then need 12 normal numbers or none, and 8 uv numbers or none.
    const size_t count = position.size() / 3;
    if (count == 0 || index.empty()) ctx.Fail("a mesh needs vertices and indices");
    if (!normal.empty() && normal.size() != position.size()) ctx.Fail("one normal per vertex, or none");
    if (!uv.empty() && uv.size() / 2 != count) ctx.Fail("one uv per vertex, or none");
    m.vertices.reserve(count);
    for (size_t i = 0; i < count; ++i) m.vertices.push_back({position[3 * i], position[3 * i + 1], position[3 * i + 2]});
    m.normals.reserve(normal.size() / 3);
    for (size_t i = 0; i < normal.size() / 3; ++i) m.normals.push_back({normal[3 * i], normal[3 * i + 1], normal[3 * i + 2]});
    m.uv.reserve(count);
    for (size_t i = 0; i < uv.size() / 2; ++i) m.uv.push_back({uv[2 * i], uv[2 * i + 1]});
    if (m.uv.empty()) m.uv.resize(count);
    m.indices = std::move(index);
    // Must come before the normals are computed, since RecalculateNormals looks up vertices by
    // these indices without checking them.
    for (uint32_t i : m.indices)
        if (i >= count) ctx.Fail("index " + std::to_string(i) + " is past the last vertex (" + std::to_string(count) + ")");
    if (m.normals.empty()) m.RecalculateNormals();
    return m;
}

// Reads a mesh or, with isLod, one of its levels. For a level, screenHeight must point to a place
// for its result; for a whole mesh it is not touched and may be null.
Mesh ReadMesh(const Json& json, BindContext& ctx, bool isLod, float* screenHeight) {
    if (!json.is_object()) ctx.Fail(isLod ? "expected a level of detail object" : "expected a mesh object");
    std::vector<float> position, normal, uv;
    std::vector<uint32_t> index;
    // Only remembered during the loop, so keys may come in any order and the base mesh is checked
    // before its levels are read.
    const Json* lods = nullptr;
    bool hasScreenHeight = false;
    for (auto it = json.begin(); it != json.end(); ++it) {
        if (it.key() == "vertices") ReadNumbers(it.value(), "vertices", 3, position, ctx);
        else if (it.key() == "normals") ReadNumbers(it.value(), "normals", 3, normal, ctx);
        else if (it.key() == "uv") ReadNumbers(it.value(), "uv", 2, uv, ctx);
        else if (it.key() == "indices") ReadNumbers(it.value(), "indices", 3, index, ctx);
        else if (it.key() == "lods" && !isLod) lods = &it.value();
        else if (it.key() == "screenHeight" && isLod) {
            BindContext::Scope scope(ctx, "screenHeight");
            const Json& h = it.value();
            // Written as negated comparisons so that a NaN is refused as well.
            if (!h.is_number() || !(h.get<double>() > 0.0) || !(h.get<double>() <= 1.0))
                ctx.Fail("expected a share of the view's height, above 0 and at most 1");
            *screenHeight = h.get<float>();
            hasScreenHeight = true;
        } else if (it.key() != "name") {
            // A "name" is accepted and ignored. A level that holds "lods" also ends here, which
            // limits the nesting to one step.
            ctx.Fail("unknown " + std::string(isLod ? "level of detail" : "mesh") + " field \"" + it.key() + "\"");
        }
    }
    if (isLod && !hasScreenHeight) ctx.Fail("a level of detail needs its \"screenHeight\"");
    Mesh m = MeshFromArrays(position, normal, uv, std::move(index), ctx);
    if (lods) {
        BindContext::Scope scope(ctx, "lods");
        if (!lods->is_array()) ctx.Fail("expected an array of levels of detail");
        for (size_t k = 0; k < lods->size(); ++k) {
            BindContext::Scope at(ctx, k);
            MeshLod lod;
            lod.mesh = std::make_shared<const Mesh>(ReadMesh((*lods)[k], ctx, true, &lod.screenHeight));
            // Heights must fall strictly: 0.08 then 0.03 passes, 0.08 twice fails.
            if (!m.lods.empty() && !(lod.screenHeight < m.lods.back().screenHeight))
                ctx.Fail("each level of detail needs a smaller screenHeight than the one before");
            m.lods.push_back(std::move(lod));
        }
    }
    return m;
}

// Mesh files are mostly numbers: read straight from the text into the
// arrays, without a JSON tree to build and free again. Anything this does
// not take (any fault included) returns false, and the tree path reads
// the file with its messages.
template <class Number>
bool ScanNumbers(JsonScanner& scan, size_t group, std::vector<Number>& out) {
    // On false the output may hold the numbers read so far, so the caller has to discard it.
    if (!scan.Next('[')) return false;
    Json v;
    if (!scan.Next(']')) {
        do {
            if (!scan.Number(v)) return false;
            if constexpr (std::is_integral_v<Number>) {
                if (!v.is_number_integer() || v.get<long long>() < 0 || v.get<long long>() > 0xffffffffLL) return false;
                out.push_back(static_cast<Number>(v.get<long long>()));
            } else {
                const double d = v.get<double>();
                if (!std::isfinite(d)) return false;
                out.push_back(static_cast<Number>(d));
            }
        } while (scan.Next(','));
        if (!scan.Next(']')) return false;
    }
    // An empty array passes here; whether it is acceptable is decided in MeshFromArrays.
    return out.size() % group == 0;
}

bool ScanMesh(JsonScanner& scan, BindContext& ctx, bool isLod, float* screenHeight, Mesh& out) {
    // Everything is gathered in locals first, because the mesh can only be checked when all keys
    // have been seen.
    std::vector<float> position, normal, uv;
    std::vector<uint32_t> index;
    std::vector<MeshLod> lods;
    bool seen[7] = {};  // a repeated key goes the tree's way
    bool hasLods = false, hasScreenHeight = false;
    if (!scan.Next('{')) return false;
    if (!scan.Next('}')) {
        do {
            std::string key;
            if (!scan.String(key) || !scan.Next(':')) return false;
            // The position in this list is the case number below and the index into seen, so all
            // three must change together. A key that is not found gives 7.
            const char* const keys[7] = {"vertices", "normals", "uv", "indices", "lods", "screenHeight", "name"};
            const int which = static_cast<int>(std::find(keys, keys + 7, key) - keys);
            if (which == 7 || seen[which]) return false;
            seen[which] = true;
            bool read = false;
            switch (which) {
                case 0: read = ScanNumbers(scan, 3, position); break;
                case 1: read = ScanNumbers(scan, 3, normal); break;
                case 2: read = ScanNumbers(scan, 2, uv); break;
                case 3: read = ScanNumbers(scan, 3, index); break;
                case 4:
                    // Like the tree reader, this refuses levels inside a level, so the recursion
                    // goes one step deep.
                    if (isLod || !scan.Next('[')) return false;
                    hasLods = true;
                    read = true;
                    if (!scan.Next(']')) {
                        do {
                            MeshLod lod;
                            Mesh mesh;
                            if (!ScanMesh(scan, ctx, true, &lod.screenHeight, mesh)) return false;
                            lod.mesh = std::make_shared<const Mesh>(std::move(mesh));
                            lods.push_back(std::move(lod));
                        } while (scan.Next(','));
                        read = scan.Next(']');
                    }
                    break;
                case 5: {
                    Json h;
                    if (!isLod || !scan.Number(h) || !(h.get<double>() > 0.0) || !(h.get<double>() <= 1.0)) return false;
                    *screenHeight = h.get<float>();
                    hasScreenHeight = read = true;
                    break;
                }
                case 6: {
                    std::string name;
                    // Read only to move the scanner past the value.
                    read = scan.String(name);
                    break;
                }
            }
            if (!read) return false;
        } while (scan.Next(','));
        if (!scan.Next('}')) return false;
    }
    if (isLod && !hasScreenHeight) return false;
    try {
        out = MeshFromArrays(position, normal, uv, std::move(index), ctx);
    } catch (const LoadError&) {
        return false;
    }
    // The same strictly falling order as in the tree reader, checked once all the levels are in.
    for (size_t k = 1; k < lods.size(); ++k)
        if (!(lods[k].screenHeight < lods[k - 1].screenHeight)) return false;
    // Has to follow the assignment of out above, which replaces the whole mesh, levels included.
    if (hasLods) out.lods = std::move(lods);
    return true;
}

}  // namespace

Mesh Mesh::Read(const Json& json, BindContext& ctx) { return ReadMesh(json, ctx, false, nullptr); }

bool Mesh::ReadText(std::string_view text, BindContext& ctx, Mesh& out) {
    JsonScanner scan(text);
    Mesh mesh;
    // Text left over after the closing brace also counts as not taken. The result goes to out only
    // on success, so a refusal leaves the caller's mesh unchanged.
    if (!ScanMesh(scan, ctx, false, nullptr, mesh) || !scan.AtEnd()) return false;
    out = std::move(mesh);
    return true;
}

std::shared_ptr<const Mesh> Mesh::Load(std::string_view name) {
    // Two readers are handed over: one for a JSON tree and one for the raw text, where null means
    // that the text was not taken.
    return LoadCachedAsset<const Mesh>(
        "meshes", name, "Mesh",
        [](const Json& json, BindContext& ctx) { return std::make_shared<const Mesh>(Mesh::Read(json, ctx)); },
        [](std::string_view text, BindContext& ctx) -> std::shared_ptr<const Mesh> {
            Mesh mesh;
            if (!Mesh::ReadText(text, ctx, mesh)) return nullptr;
            return std::make_shared<const Mesh>(std::move(mesh));
        });
}

std::shared_ptr<const Mesh> MeshSource::Build() const {
    // A named asset wins over the primitive and its sizes, which are then ignored.
    if (!asset.empty()) return Mesh::Load(asset);
    // One mesh per distinct shape for as long as something uses it.
    using Key = std::tuple<int, float, float, float, float, float>;
    // Weak pointers let a mesh go with its last user. Its entry stays behind with an expired
    // pointer and is filled again when that shape is next built.
    static std::map<Key, std::weak_ptr<const Mesh>> shared;
    // All the sizes take part, even those a shape does not use, so two spheres that differ only in
    // size get separate meshes.
    const Key key{static_cast<int>(primitive), size.x, size.y, size.z, radius, height};
    if (auto it = shared.find(key); it != shared.end())
        if (auto mesh = it->second.lock()) return mesh;
    // Round shapes seen small are drawn with fewer segments: 24 round at
    // full size, 14 below 8% of the view's height, 10 below 3.2%, 6 below
    // 1.2% (a dozen pixels or so).
    constexpr int kLevels = 3;
    // Kept in falling order, the same rule that file meshes have to meet. The arrays below are
    // parallel to this one: at 0.032 a sphere has 10 segments and 7 rings, a capsule 10 segments
    // and 4 rings per cap.
    constexpr float kScreenHeights[kLevels] = {0.08f, 0.032f, 0.012f};
    constexpr int kSegments[kLevels] = {14, 10, 6}, kRings[kLevels] = {10, 7, 4}, kCapRings[kLevels] = {5, 4, 2};
    Mesh built;
    switch (primitive) {
        case PrimitiveType::Box: built = Mesh::Box(size); break;
        case PrimitiveType::Plane: built = Mesh::Plane(size.x, size.z); break;
        case PrimitiveType::Sphere:
            built = Mesh::Sphere(radius);
            // The levels are owned by the full mesh and get no entry of their own in the shared
            // map.
            for (int i = 0; i < kLevels; ++i)
                built.lods.push_back(
                    {kScreenHeights[i], std::make_shared<const Mesh>(Mesh::Sphere(radius, kSegments[i], kRings[i]))});
            break;
        case PrimitiveType::Capsule:
            built = Mesh::Capsule(radius, height);
            for (int i = 0; i < kLevels; ++i)
                built.lods.push_back({kScreenHeights[i], std::make_shared<const Mesh>(
                                                             Mesh::Capsule(radius, height, kSegments[i], kCapRings[i]))});
            break;
        case PrimitiveType::Cylinder:
            built = Mesh::Cylinder(radius, height);
            for (int i = 0; i < kLevels; ++i)
                built.lods.push_back(
                    {kScreenHeights[i], std::make_shared<const Mesh>(Mesh::Cylinder(radius, height, kSegments[i]))});
            break;
        default: built = Mesh::Box(size); break;
    }
    auto mesh = std::make_shared<const Mesh>(std::move(built));
    // Replaces an expired entry as well as adding a new one.
    shared[key] = mesh;
    return mesh;
}

namespace {
bool ParsePrimitive(const std::string& name, PrimitiveType& out) {
    // "Cube" is a second name for Box, and the comparison is case-sensitive.
    static const std::pair<const char*, PrimitiveType> kNames[] = {{"Box", PrimitiveType::Box},
                                                                    {"Cube", PrimitiveType::Box},
                                                                    {"Sphere", PrimitiveType::Sphere},
                                                                    {"Capsule", PrimitiveType::Capsule},
                                                                    {"Cylinder", PrimitiveType::Cylinder},
                                                                    {"Plane", PrimitiveType::Plane}};
    for (const auto& [n, t] : kNames)
        if (name == n) {
            out = t;
            return true;
        }
    return false;
}
}  // namespace

void FieldCodec<MeshSource>::Read(const Json& v, MeshSource& out, BindContext& ctx) {
    // Starts from the defaults, so nothing from an earlier value of the field survives.
    out = MeshSource{};
    if (v.is_object() && v.contains("asset")) {
        BindContext::Scope scope(ctx, "asset");
        // An empty name must be refused because Build takes an empty asset to mean a primitive.
        if (v.size() != 1 || !v["asset"].is_string() || v["asset"].get<std::string>().empty())
            ctx.Fail("a mesh asset is {\"asset\": \"Name\"} and nothing else");
        out.asset = v["asset"].get<std::string>();
        if (!Assets::IsSafeName(out.asset)) ctx.Fail("unsafe mesh name \"" + out.asset + "\"");
        return;
    }
    // Accepts "Sphere" as well as {"primitive": "Sphere", "radius": 2}; both lead to the same kind
    // check.
    const Json* kind = v.is_string() ? &v : (v.is_object() && v.contains("primitive") ? &v["primitive"] : nullptr);
    if (!kind || !kind->is_string()) ctx.Fail("expected a primitive name or {\"primitive\": ...}");
    if (!ParsePrimitive(kind->get<std::string>(), out.primitive))
        ctx.Fail("unknown primitive \"" + kind->get<std::string>() +
                 "\" (Box, Sphere, Capsule, Cylinder or Plane)");
    // Set before the other keys are read, so an authored "size" still overrides it. Build uses
    // only x and z of it for a plane.
    if (out.primitive == PrimitiveType::Plane) out.size = {10, 0, 10};
    // A bare name is complete at this point and keeps the default measures.
    if (!v.is_object()) return;
    for (auto it = v.begin(); it != v.end(); ++it) {
        BindContext::Scope scope(ctx, it.key());
        if (it.key() == "primitive") continue;
        if (it.key() == "size") FieldCodec<Vector3>::Read(it.value(), out.size, ctx);
        else if (it.key() == "radius") out.radius = detail::ReadFloat(it.value(), ctx);
        else if (it.key() == "height") out.height = detail::ReadFloat(it.value(), ctx);
        else ctx.Fail("unknown mesh field \"" + it.key() + "\"");
    }
    // Applies to all primitives given as an object, including those that do not use these values,
    // and the negated form refuses a NaN too.
    if (!(out.radius > 0.0f) || !(out.height > 0.0f)) ctx.Fail("radius and height must be above 0");
}

}  // namespace engine
