#pragma once
// Meshes on the GPU, uploaded once and reused while the mesh lives. A mesh
// is known by its address, and confirmed by its arrays and a hash of its
// contents, so a new mesh that happens to reuse a freed one's memory is
// uploaded afresh rather than drawn with stale geometry. Entries not drawn
// for a while are released.
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace engine {

struct Mesh;

struct GpuMesh {
    unsigned vao = 0;
    unsigned vbo = 0;
    unsigned ibo = 0;
    int indexCount = 0;
    // A sphere around the vertices, in the mesh's own space, for culling.
    float centre[3] = {0, 0, 0};
    float radius = 0.0f;
};

class MeshCache {
public:
    MeshCache() = default;
    ~MeshCache();
    MeshCache(const MeshCache&) = delete;
    MeshCache& operator=(const MeshCache&) = delete;

    // Null for an invalid or empty mesh.
    const GpuMesh* Get(const Mesh& mesh);
    void EndFrame(int frames = 300);

    long long uploads() const { return uploads_; }
    size_t size() const { return entries_.size(); }

private:
    struct Entry {
        GpuMesh gpu;
        const void* vertexData = nullptr;
        const void* indexData = nullptr;
        size_t vertexCount = 0;
        size_t indexCount = 0;
        uint64_t hash = 0;
        long long checkedFrame = -1;
        long long lastUsed = 0;
    };
    static uint64_t Hash(const Mesh& mesh);
    void Upload(const Mesh& mesh, Entry& entry);
    static void Release(Entry& entry);

    std::unordered_map<const Mesh*, Entry> entries_;
    std::vector<float> interleaved_;
    long long frame_ = 0;
    long long uploads_ = 0;
};

}  // namespace engine
