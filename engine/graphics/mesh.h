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

struct Mesh {
    std::vector<Vector3> vertices;
    std::vector<Vector3> normals;
    std::vector<Vector2> uv;
    std::vector<uint32_t> indices;  // three per triangle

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
    // Null (logged, naming the file and what is wrong) when it is missing
    // or malformed.
    static std::shared_ptr<const Mesh> Load(std::string_view name);
    // Reads the asset format; throws LoadError through `ctx` when malformed.
    static Mesh Read(const Json& json, BindContext& ctx);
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
