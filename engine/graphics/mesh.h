#pragma once
// Triangle mesh as plain arrays, plus builders for the primitive shapes.
// Triangles wind clockwise seen from the front (left-handed, y up), and
// every builder fills normals and uvs to match its vertices.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/fields.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"

namespace engine {

// A number that is new whenever a mesh may hold other contents: each mesh
// object gets its own (a copy too, and both sides of a move), and
// Mesh::MarkChanged takes a new one. The drawing layer keeps its copy on
// the GPU while the number stays the same, instead of reading the arrays.
class MeshVersion {
public:
    MeshVersion() : value_(Next()) {}
    MeshVersion(const MeshVersion&) : value_(Next()) {}
    MeshVersion(MeshVersion&& other) noexcept : value_(Next()) { other.value_ = Next(); }
    MeshVersion& operator=(const MeshVersion&) {
        value_ = Next();
        return *this;
    }
    MeshVersion& operator=(MeshVersion&& other) noexcept {
        value_ = Next();
        other.value_ = Next();
        return *this;
    }
    uint64_t value() const { return value_; }
    void Renew() { value_ = Next(); }

private:
    static uint64_t Next();
    uint64_t value_;
};

struct Mesh;

// A simpler stand-in for a mesh seen small: drawn instead of it once the
// mesh's bounding sphere spans less than `screenHeight` of the view's
// height (of the shadow map's side, for shadows).
struct MeshLod {
    float screenHeight = 0.0f;
    std::shared_ptr<const Mesh> mesh;
};

struct Mesh {
    std::vector<Vector3> vertices;
    std::vector<Vector3> normals;
    std::vector<Vector2> uv;
    std::vector<uint32_t> indices;  // three per triangle
    MeshVersion version;
    // Coarser levels of detail, largest screenHeight first; their own lods
    // are not looked at.
    std::vector<MeshLod> lods;

    // After editing the arrays of a mesh that has been drawn: the next
    // frame uploads it again.
    void MarkChanged() { version.Renew(); }

    int triangleCount() const { return static_cast<int>(indices.size() / 3); }
    // True when the arrays agree and every index is in range.
    bool IsValid() const;
    void RecalculateNormals();

    static Mesh Box(Vector3 size = {1, 1, 1});
    static Mesh Sphere(float radius = 0.5f, int longitudeSegments = 24, int latitudeSegments = 16);
    // Height is end to end, caps included (at least 2 × radius).
    static Mesh Capsule(float radius = 0.5f, float height = 2.0f, int segments = 24, int capRings = 8);
    static Mesh Cylinder(float radius = 0.5f, float height = 2.0f, int segments = 24);
    // Flat on xz, facing up.
    static Mesh Plane(float width = 10.0f, float depth = 10.0f, int subdivisions = 1);
    // A flat strip of `width` centred on the polyline, lying across `up`.
    static Mesh Ribbon(std::span<const Vector3> polyline, float width, Vector3 up = Vector3::up());

    // Loads assets/meshes/NAME.json once per process: flat arrays
    // {"vertices": [x, y, z, ...], "normals": [...], "uv": [u, v, ...],
    // "indices": [...]}; normals may be left out and are then computed.
    // "lods": [{"screenHeight": 0.1, "vertices": ...}, ...] adds levels of
    // detail in the same form, largest screenHeight first.
    // Null (logged, naming the file and what is wrong) when it is missing
    // or malformed.
    static std::shared_ptr<const Mesh> Load(std::string_view name);
    // Reads the asset format; throws LoadError through `ctx` when malformed.
    static Mesh Read(const Json& json, BindContext& ctx);
    // The same straight from a file's text, without a JSON tree: false, and
    // nothing thrown, for text it does not take (any fault among it), which
    // Read then reports.
    static bool ReadText(std::string_view text, BindContext& ctx, Mesh& out);
};

enum class PrimitiveType : int32_t { Box = 0, Sphere = 1, Capsule = 2, Cylinder = 3, Plane = 4 };

// An authored mesh: "Box", {"primitive": "Cylinder", "radius": 0.3,
// "height": 1, "size": [1, 2, 1]}, or a mesh asset {"asset": "Name"}.
// Renderers with the same shape share one mesh, so the drawing layer can
// draw them together.
struct MeshSource {
    PrimitiveType primitive = PrimitiveType::Box;
    Vector3 size{1, 1, 1};
    float radius = 0.5f;
    float height = 2.0f;
    std::string asset;
    // Null only for a mesh asset that cannot be loaded.
    std::shared_ptr<const Mesh> Build() const;
};
template <>
struct FieldCodec<MeshSource> {
    static void Read(const Json& v, MeshSource& out, BindContext& ctx);
};

}  // namespace engine
