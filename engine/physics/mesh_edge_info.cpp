#include "engine/physics/mesh_edge_info.h"

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

namespace engine {

namespace {

// Vertices closer than this are taken to be one. Well above the distance
// at which Bullet calls two vertices shared, so no pair it would join is
// missed; Bullet itself then decides.
constexpr float kNear = 1e-3f;

struct Mesh {
    const float* vertices;
    int vertexCount;
    const int* indices;
    int triangleCount;

    btVector3 Vertex(int triangle, int corner) const {
        const float* p = vertices + 3 * indices[3 * triangle + corner];
        return btVector3(p[0], p[1], p[2]);
    }
};

bool Near(const float* a, const float* b) {
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz < kNear * kNear;
}

// Compressed lists: the entries of list i are items[start[i] .. start[i + 1]).
struct Lists {
    std::vector<int> start;
    std::vector<int> items;
    std::span<const int> operator[](int i) const {
        return {items.data() + start[static_cast<size_t>(i)],
                static_cast<size_t>(start[static_cast<size_t>(i) + 1] - start[static_cast<size_t>(i)])};
    }
};

int Find(std::vector<int>& parent, int v) {
    while (parent[static_cast<size_t>(v)] != v) {
        parent[static_cast<size_t>(v)] = parent[static_cast<size_t>(parent[static_cast<size_t>(v)])];
        v = parent[static_cast<size_t>(v)];
    }
    return v;
}

// Groups the vertices into classes of positions chained closer than kNear
// (every pair Bullet would call shared lands in one class): the class of
// each vertex, found through a hashed grid of cells twice kNear wide.
std::vector<int> PositionClasses(const Mesh& mesh) {
    constexpr float kCell = 2.0f * kNear;
    constexpr float kShift = 0.000731f;  // keeps round coordinates off the cell borders
    auto cellOf = [](float v) { return static_cast<int64_t>(std::floor((v + kShift) / kCell)); };
    auto hash = [](int64_t x, int64_t y, int64_t z) {
        return static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(y) * 0xC2B2AE3D27D4EB4Full ^
               static_cast<uint64_t>(z) * 0x165667B19E3779F9ull;
    };
    const size_t n = static_cast<size_t>(mesh.vertexCount);
    const size_t size = std::bit_ceil(2 * n + 2);
    std::vector<int> head(size, -1), next(n, -1);  // chains of vertices by hashed cell
    for (int v = 0; v < mesh.vertexCount; ++v) {
        const float* p = mesh.vertices + 3 * v;
        int& h = head[hash(cellOf(p[0]), cellOf(p[1]), cellOf(p[2])) & (size - 1)];
        next[static_cast<size_t>(v)] = h;
        h = v;
    }
    std::vector<int> parent(n);
    for (int v = 0; v < mesh.vertexCount; ++v) parent[static_cast<size_t>(v)] = v;
    for (int v = 0; v < mesh.vertexCount; ++v) {
        const float* p = mesh.vertices + 3 * v;
        for (int64_t x = cellOf(p[0] - kNear); x <= cellOf(p[0] + kNear); ++x)
            for (int64_t y = cellOf(p[1] - kNear); y <= cellOf(p[1] + kNear); ++y)
                for (int64_t z = cellOf(p[2] - kNear); z <= cellOf(p[2] + kNear); ++z)
                    for (int u = head[hash(x, y, z) & (size - 1)]; u >= 0; u = next[static_cast<size_t>(u)])
                        if (u < v && Near(p, mesh.vertices + 3 * u)) parent[static_cast<size_t>(Find(parent, v))] = Find(parent, u);
    }
    for (int v = 0; v < mesh.vertexCount; ++v) parent[static_cast<size_t>(v)] = Find(parent, v);
    return parent;
}

// Per triangle, the triangles it shares an edge with (by position classes).
// False when some edge is shared by more than two triangles, or a triangle
// has two corners in one class.
bool EdgeNeighbours(const Mesh& mesh, Lists& out) {
    // Edges sort as (low class, high class, triangle) packed in one word.
    constexpr int kBits = 21;
    constexpr std::uint64_t kMask = (std::uint64_t{1} << kBits) - 1;
    if (mesh.vertexCount > static_cast<int>(kMask) || mesh.triangleCount > static_cast<int>(kMask)) return false;
    const std::vector<int> cls = PositionClasses(mesh);
    std::vector<std::uint64_t> keys;
    keys.reserve(static_cast<size_t>(3 * mesh.triangleCount));
    for (int t = 0; t < mesh.triangleCount; ++t) {
        const int c[3] = {cls[static_cast<size_t>(mesh.indices[3 * t])], cls[static_cast<size_t>(mesh.indices[3 * t + 1])],
                          cls[static_cast<size_t>(mesh.indices[3 * t + 2])]};
        if (c[0] == c[1] || c[1] == c[2] || c[2] == c[0]) return false;
        for (int e = 0; e < 3; ++e) {
            const auto low = static_cast<std::uint64_t>(std::min(c[e], c[(e + 1) % 3]));
            const auto high = static_cast<std::uint64_t>(std::max(c[e], c[(e + 1) % 3]));
            keys.push_back(low << (2 * kBits) | high << kBits | static_cast<std::uint64_t>(t));
        }
    }
    std::sort(keys.begin(), keys.end());
    // Each triangle has at most three neighbours, one per edge.
    std::vector<int> found(static_cast<size_t>(3 * mesh.triangleCount), -1);
    std::vector<int> count(static_cast<size_t>(mesh.triangleCount), 0);
    for (size_t i = 0; i < keys.size();) {
        size_t j = i + 1;
        while (j < keys.size() && keys[j] >> kBits == keys[i] >> kBits) ++j;
        if (j - i > 2) return false;
        if (j - i == 2) {
            const int a = static_cast<int>(keys[i] & kMask), b = static_cast<int>(keys[i + 1] & kMask);
            found[static_cast<size_t>(3 * a + count[static_cast<size_t>(a)]++)] = b;
            found[static_cast<size_t>(3 * b + count[static_cast<size_t>(b)]++)] = a;
        }
        i = j;
    }
    out.start.assign(1, 0);
    out.items.clear();
    out.start.reserve(static_cast<size_t>(mesh.triangleCount) + 1);
    out.items.reserve(found.size());
    for (int t = 0; t < mesh.triangleCount; ++t) {
        for (int k = 0; k < count[static_cast<size_t>(t)]; ++k) out.items.push_back(found[static_cast<size_t>(3 * t + k)]);
        out.start.push_back(static_cast<int>(out.items.size()));
    }
    return true;
}

// Stands in for the mesh's tree while Bullet's generator runs: the query it
// makes for triangle i (its i-th, in index order) is answered with that
// triangle's edge neighbours. Anything unexpected marks the run as lost.
class NeighbourFeed final : public btBvhTriangleMeshShape {
public:
    // Built over a one-triangle stand-in, so construction does not walk the
    // whole mesh for bounds nobody reads; the generator then reads the mesh.
    NeighbourFeed(btStridingMeshInterface* triangles, const Mesh& mesh, const Lists& neighbours)
        : btBvhTriangleMeshShape(&Placeholder(), true, false), mesh_(mesh), neighbours_(neighbours) {
        m_meshInterface = triangles;
    }

    void processAllTriangles(btTriangleCallback* callback, const btVector3& aabbMin,
                             const btVector3& aabbMax) const override {
        const int a = next_++;
        if (lost_ || a >= mesh_.triangleCount || !BoundsOf(a, aabbMin, aabbMax)) {
            lost_ = true;
            return;
        }
        for (int b : neighbours_[a]) {
            btVector3 triangle[3] = {mesh_.Vertex(b, 0), mesh_.Vertex(b, 1), mesh_.Vertex(b, 2)};
            callback->processTriangle(triangle, 0, b);
        }
    }

    bool complete() const { return !lost_ && next_ == mesh_.triangleCount; }

private:
    static btTriangleIndexVertexArray& Placeholder() {
        static const int indices[3] = {0, 1, 2};
        static btScalar vertices[9] = {0, 0, 0, 1, 0, 0, 0, 0, 1};
        static btTriangleIndexVertexArray placeholder(1, const_cast<int*>(indices), 3 * sizeof(int), 3, vertices,
                                                      3 * sizeof(btScalar));
        return placeholder;
    }

    bool BoundsOf(int t, const btVector3& aabbMin, const btVector3& aabbMax) const {
        btVector3 lo = mesh_.Vertex(t, 0), hi = lo;
        for (int c = 1; c < 3; ++c) {
            lo.setMin(mesh_.Vertex(t, c));
            hi.setMax(mesh_.Vertex(t, c));
        }
        return lo == aabbMin && hi == aabbMax;
    }

    Mesh mesh_;
    const Lists& neighbours_;
    mutable int next_ = 0;
    mutable bool lost_ = false;
};

}  // namespace

bool GenerateInternalEdgeInfo(btBvhTriangleMeshShape& shape, const float* vertices, int vertexCount,
                             const int* indices, int triangleCount, btTriangleInfoMap& map) {
    btStridingMeshInterface* triangles = shape.getMeshInterface();
    const Mesh mesh{vertices, vertexCount, indices, triangleCount};
    Lists neighbours;
    const bool plain = triangles->getNumSubParts() == 1 && triangles->getScaling() == btVector3(1, 1, 1);
    if (plain && triangleCount > 0 && EdgeNeighbours(mesh, neighbours)) {
        NeighbourFeed feed(triangles, mesh, neighbours);
        btGenerateInternalEdgeInfo(&feed, &map);
        if (feed.complete()) {
            shape.setTriangleInfoMap(&map);
            return true;
        }
        map.clear();
    }
    btGenerateInternalEdgeInfo(&shape, &map);
    return false;
}

}  // namespace engine
