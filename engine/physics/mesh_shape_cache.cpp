/*
 * Turns triangle lists into Bullet mesh shapes and hands a shape already held to later requests
 * with the same bytes, scale and seam flag. Get hashes the input, scans the held entries and
 * builds only on a miss; Build makes an entry apart from any cache, and Adopt files it for a later
 * Get. The pointers Get returns share ownership of the whole entry, and DropUnused reads that
 * count to tell which entries are still in use. The entry list has no lock, so calls that change
 * it must not overlap with others on the same cache.
 */
#include "engine/physics/mesh_shape_cache.h"

#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>
#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <cstring>

#include "engine/physics/mesh_bvh.h"
#include "engine/physics/mesh_edge_info.h"
#include "engine/physics/mesh_ray_grid.h"

namespace engine {

namespace {
// FNV-1a over the bytes, eight at a time: cheap next to building a tree
// (and a reload of a level hashes its road again), and any change of a
// vertex or index changes it almost surely. Equal keys are still compared
// in full.
std::uint64_t HashBytes(const void* data, size_t size, std::uint64_t hash) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    constexpr std::uint64_t kPrime = 1099511628211ull;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, sizeof word);
        hash = (hash ^ word) * kPrime;
        // Multiplication carries a change only towards higher bits; folding the high half down
        // lets it reach the low bits too.
        hash ^= hash >> 32;
    }
    // The tail goes in byte by byte: 20 bytes make two words and four single steps.
    for (; i < size; ++i) hash = (hash ^ bytes[i]) * kPrime;
    return hash;
}

template <class T>
bool SameBytes(const std::vector<T>& a, const std::vector<T>& b) {
    // An empty vector's data() may be null, which memcmp must not be given even for a length of
    // zero.
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}
}  // namespace

// Member order matters: members are destroyed last to first, so the shape goes before the tree,
// the triangle array and the vectors it points into.
struct MeshShapeCache::Entry {
    std::uint64_t hash = 0;
    Vector3 scale;
    bool smoothSeams = false;
    std::vector<Vector3> vertices;
    std::vector<int> indices;
    // What Bullet reads in place, alive as long as the shape.
    std::vector<float> packedVertices;
    std::unique_ptr<btTriangleIndexVertexArray> triangles;
    std::unique_ptr<MeshBvh> tree;  // the shape reads it and does not own it
    std::unique_ptr<btTriangleInfoMap> edgeInfo;
    std::unique_ptr<btBvhTriangleMeshShape> shape;
    std::shared_ptr<const MeshRayGrid> rayGrid;

    bool Matches(std::uint64_t h, const std::vector<Vector3>& v, const std::vector<int>& i, Vector3 s,
                 bool smooth) const {
        // The cheap tests come first. Floats are compared as bytes, so 0.0 and -0.0 count as
        // different, which costs a second build but never returns a wrong shape.
        return hash == h && smoothSeams == smooth && std::memcmp(&scale, &s, sizeof s) == 0 && SameBytes(vertices, v) &&
               SameBytes(indices, i);
    }
};

MeshShapeCache::MeshShapeCache() = default;
MeshShapeCache::~MeshShapeCache() = default;

namespace {
// Each call continues from the hash before it. The seam flag is left out, so smooth and plain
// versions of a mesh share a key and Matches tells them apart.
std::uint64_t KeyOf(const std::vector<Vector3>& vertices, const std::vector<int>& indices, Vector3 scale) {
    std::uint64_t hash = 14695981039346656037ull;
    hash = HashBytes(vertices.data(), vertices.size() * sizeof(Vector3), hash);
    hash = HashBytes(indices.data(), indices.size() * sizeof(int), hash);
    return HashBytes(&scale, sizeof scale, hash);
}
}  // namespace

std::shared_ptr<btCollisionShape> MeshShapeCache::Get(const std::vector<Vector3>& vertices,
                                                      const std::vector<int>& indices, Vector3 scale,
                                                      bool smoothSeams) {
    const std::uint64_t hash = KeyOf(vertices, indices, scale);
    for (const auto& entry : entries_)
        if (entry->Matches(hash, vertices, indices, scale, smoothSeams))
            return std::shared_ptr<btCollisionShape>(entry, entry->shape.get());
    std::shared_ptr<Entry> entry = Build(vertices, indices, scale, smoothSeams);
    ++builtByGet_;
    entries_.push_back(entry);
    // Points at the shape but owns the entry, so a collider holding it also keeps alive the arrays
    // and tree Bullet reads in place.
    return std::shared_ptr<btCollisionShape>(entry, entry->shape.get());
}

const btCollisionShape* MeshShapeCache::ShapeOf(const Entry& entry) { return entry.shape.get(); }

std::shared_ptr<const MeshRayGrid> MeshShapeCache::RayGridOf(const btCollisionShape& shape) const {
    for (const auto& entry : entries_)
        if (entry->shape.get() == &shape) return entry->rayGrid;
    return nullptr;
}

void MeshShapeCache::Adopt(std::shared_ptr<Entry> entry) {
    if (!entry) return;
    for (const auto& held : entries_)
        if (held->Matches(entry->hash, entry->vertices, entry->indices, entry->scale, entry->smoothSeams)) return;
    entries_.push_back(std::move(entry));
}

std::shared_ptr<MeshShapeCache::Entry> MeshShapeCache::Build(const std::vector<Vector3>& vertices,
                                                             const std::vector<int>& indices, Vector3 scale,
                                                             bool smoothSeams) {
    auto entry = std::make_shared<Entry>();
    entry->hash = KeyOf(vertices, indices, scale);
    entry->scale = scale;
    entry->smoothSeams = smoothSeams;
    entry->vertices = vertices;
    entry->indices = indices;
    // The scale is baked into the vertices here, so the shape needs no scaling of its own and each
    // scale needs its own entry.
    entry->packedVertices.reserve(vertices.size() * 3);
    for (const Vector3& v : vertices) {
        entry->packedVertices.push_back(v.x * scale.x);
        entry->packedVertices.push_back(v.y * scale.y);
        entry->packedVertices.push_back(v.z * scale.z);
    }
    // Bullet keeps these pointers and copies nothing, so they must lead to the entry's own
    // vectors, which may not be resized afterwards. Twelve indices give four triangles.
    btIndexedMesh mesh;
    mesh.m_numTriangles = static_cast<int>(entry->indices.size() / 3);
    mesh.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(entry->indices.data());
    mesh.m_triangleIndexStride = 3 * static_cast<int>(sizeof(int));
    mesh.m_numVertices = static_cast<int>(vertices.size());
    mesh.m_vertexBase = reinterpret_cast<const unsigned char*>(entry->packedVertices.data());
    mesh.m_vertexStride = 3 * static_cast<int>(sizeof(float));
    mesh.m_indexType = PHY_INTEGER;
    mesh.m_vertexType = PHY_FLOAT;
    entry->triangles = std::make_unique<btTriangleIndexVertexArray>();
    entry->triangles->addIndexedMesh(mesh, PHY_INTEGER);
    MeshBounds bounds;
    entry->tree = MeshBvh::Build(entry->packedVertices.data(), entry->indices.data(), mesh.m_numTriangles, bounds);
    if (entry->tree) {
        // The bounds must be set before the shape is constructed, because its constructor takes
        // them if present and otherwise walks the triangles to find them.
        entry->triangles->setPremadeAabb(bounds.min, bounds.max);
        entry->shape = std::make_unique<btBvhTriangleMeshShape>(entry->triangles.get(), true, false);
        entry->shape->setOptimizedBvh(entry->tree.get());
    } else {
        // Without a premade tree, Bullet builds and owns one itself.
        entry->shape = std::make_unique<btBvhTriangleMeshShape>(entry->triangles.get(), true);
    }
    if (smoothSeams) {
        entry->edgeInfo = std::make_unique<btTriangleInfoMap>();
        GenerateInternalEdgeInfo(*entry->shape, entry->packedVertices.data(), static_cast<int>(vertices.size()),
                                 entry->indices.data(), mesh.m_numTriangles, *entry->edgeInfo);
    }
    // Comes after both branches because the grid is made from the tree the shape ends up with.
    entry->rayGrid = MeshRayGrid::Build(*entry->shape);
    return entry;
}

void MeshShapeCache::DropUnused() {
    // A count of one is the list's own reference. An adopted entry that no Get has handed out yet
    // is dropped as well, unless its builder still holds it.
    std::erase_if(entries_, [](const std::shared_ptr<Entry>& entry) { return entry.use_count() == 1; });
}

}  // namespace engine
