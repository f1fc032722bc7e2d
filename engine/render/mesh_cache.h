#pragma once
// Meshes on the GPU, uploaded once and reused while the mesh lives. A mesh
// is known by its address and confirmed by its version, which every new
// mesh object and every Mesh::MarkChanged renews: a new mesh that happens
// to reuse a freed one's memory is uploaded afresh rather than drawn with
// stale geometry, and nothing reads the arrays of an unchanged mesh.
// Entries not drawn for a while are released.
#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/math/vector3.h"

namespace engine {

struct Mesh;

struct GpuMesh {
    // A run of a large mesh's triangles that lie close together, with a
    // sphere around them in the mesh's own space, so that the part out of
    // view can be left out.
    struct Cluster {
        int firstIndex = 0;
        int indexCount = 0;
        float centre[3] = {0, 0, 0};
        float radius = 0.0f;
    };
    unsigned vao = 0;
    unsigned vbo = 0;
    unsigned ibo = 0;
    int indexCount = 0;
    // A sphere around the vertices, in the mesh's own space, for culling.
    float centre[3] = {0, 0, 0};
    float radius = 0.0f;
    // Empty for a mesh small enough to be drawn whole.
    std::vector<Cluster> clusters;
    // A closed surface with its fronts outward: nothing of its inside can
    // show, so its back faces may be left undrawn.
    bool closed = false;
};

class MeshCache {
public:
    MeshCache() = default;
    ~MeshCache();
    MeshCache(const MeshCache&) = delete;
    MeshCache& operator=(const MeshCache&) = delete;

    // Null for an invalid or empty mesh. A mesh's simpler levels of detail
    // are uploaded with it and kept while it is, so the first frame that
    // draws one uploads nothing.
    const GpuMesh* Get(const Mesh& mesh);
    // Uploads `mesh` (and its levels) ahead of its first draw and keeps it
    // until ForgetPrepared, drawn or not: for the meshes of a loaded scene,
    // so that what shows up mid-level was uploaded with the level.
    void Prepare(const Mesh& mesh);
    // The prepared meshes are released like the others from now on, once
    // not drawn for a while.
    void ForgetPrepared();
    // Meshes wider than this many units, with more triangles than one
    // cluster holds, are split into clusters of nearby triangles.
    static constexpr float kClusteredRadius = 24.0f;
    static constexpr int kClusterTriangles = 96;
    // Releases (every 60 frames) what was not drawn in the last `frames`
    // and is not prepared.
    void EndFrame(int frames = 300);

    long long uploads() const { return uploads_; }
    size_t size() const { return entries_.size(); }

private:
    struct Entry {
        GpuMesh gpu;
        uint64_t version = 0;
        long long lastUsed = 0;
        bool prepared = false;
        std::vector<Entry*> lods;  // kept in use while this one is
    };
    Entry& Find(const Mesh& mesh);
    void Upload(const Mesh& mesh, Entry& entry);
    // Fills `gpu`'s clusters; the mesh's indices in cluster order.
    const std::vector<uint32_t>& Cluster(const Mesh& mesh, GpuMesh& gpu);
    static void Release(Entry& entry);
    // Whether the mesh is a closed surface wound one way throughout.
    bool IsClosed(const Mesh& mesh, float radius);

    std::unordered_map<const Mesh*, Entry> entries_;
    std::vector<float> interleaved_;
    std::vector<Vector3> centroids_;
    std::vector<uint32_t> order_, clustered_;
    std::vector<std::pair<std::array<int64_t, 3>, uint32_t>> places_;  // IsClosed's scratch
    std::vector<uint32_t> welded_;
    std::vector<uint64_t> edges_;
    long long frame_ = 0;
    long long uploads_ = 0;
};

}  // namespace engine
