#include "engine/render/mesh_cache.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "engine/render/gl.h"

#include "engine/graphics/mesh.h"

namespace engine {

namespace {
constexpr int kFloatsPerVertex = 8;  // position, normal, uv

// A sphere around the points that `each` visits: centred on their box.
template <class Each>
void SphereAround(Each each, float centre[3], float& radius) {
    bool first = true;
    Vector3 low, high;
    each([&](Vector3 p) {
        low = first ? p : Vector3{std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = first ? p : Vector3{std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
        first = false;
    });
    const Vector3 c = (low + high) * 0.5f;
    float farthest = 0.0f;
    each([&](Vector3 p) { farthest = std::max(farthest, (p - c).sqrMagnitude()); });
    centre[0] = c.x, centre[1] = c.y, centre[2] = c.z;
    radius = std::sqrt(farthest);
}

}  // namespace

// Whether the mesh is a closed surface wound one way throughout: every
// edge (vertices at one place taken as one) met once in each direction.
// Openings that add up to under 1% of the way round its bounds (the
// pinched ends of a rounded shape) are allowed; a sheet, a strip or a
// shell open on one side is not closed.
bool MeshCache::IsClosed(const Mesh& mesh, float radius) {
    // Vertices within a hundred-thousandth of the size of each other are one
    // place (the two ends of a seam worked out by sine and cosine differ in
    // their last bits). Sorted scratch lists, not maps: a mesh first seen
    // mid-level is uploaded inside a frame.
    const float cell = std::max(radius, 1e-3f) * 1e-5f;
    auto place = [cell](Vector3 p) {
        const auto q = [cell](float v) { return static_cast<int64_t>(std::llround(v / cell)); };
        return std::array<int64_t, 3>{q(p.x), q(p.y), q(p.z)};
    };
    const size_t n = mesh.vertices.size();
    places_.resize(n);
    for (size_t i = 0; i < n; ++i) places_[i] = {place(mesh.vertices[i]), static_cast<uint32_t>(i)};
    std::sort(places_.begin(), places_.end());
    welded_.resize(n);
    for (size_t i = 0; i < n; ++i) {
        // A place's first vertex stands for all of it.
        const bool first = i == 0 || places_[i].first != places_[i - 1].first;
        welded_[places_[i].second] = first ? places_[i].second : welded_[places_[i - 1].second];
    }
    edges_.clear();  // directed edges
    for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3)
        for (int k = 0; k < 3; ++k) {
            const uint32_t a = welded_[mesh.indices[t + static_cast<size_t>(k)]];
            const uint32_t b = welded_[mesh.indices[t + static_cast<size_t>((k + 1) % 3)]];
            if (a != b) edges_.push_back(static_cast<uint64_t>(a) << 32 | b);
        }
    std::sort(edges_.begin(), edges_.end());
    if (std::adjacent_find(edges_.begin(), edges_.end()) != edges_.end()) return false;  // wound both ways, or not a surface
    float open = 0.0f;
    for (const uint64_t edge : edges_) {
        const auto a = static_cast<uint32_t>(edge >> 32), b = static_cast<uint32_t>(edge);
        if (std::binary_search(edges_.begin(), edges_.end(), static_cast<uint64_t>(b) << 32 | a)) continue;
        open += (mesh.vertices[a] - mesh.vertices[b]).magnitude();
    }
    return open <= 0.01f * 6.2831853f * radius;
}

MeshCache::~MeshCache() {
    for (auto& [mesh, entry] : entries_) Release(entry);
}

void MeshCache::Release(Entry& entry) {
    if (entry.gpu.vbo) glDeleteBuffers(1, &entry.gpu.vbo);
    if (entry.gpu.ibo) glDeleteBuffers(1, &entry.gpu.ibo);
    if (entry.gpu.vao) glDeleteVertexArrays(1, &entry.gpu.vao);
    entry.gpu = GpuMesh{};
}

MeshCache::Entry& MeshCache::Find(const Mesh& mesh) {
    auto [found, added] = entries_.try_emplace(&mesh);
    Entry& e = found->second;
    if (added || e.version != mesh.version.value()) {
        e.version = mesh.version.value();
        if (mesh.IsValid())
            Upload(mesh, e);
        else
            Release(e);  // not drawn until mended
        e.lods.clear();
        for (const MeshLod& lod : mesh.lods)
            if (lod.mesh && !lod.mesh->indices.empty() && !lod.mesh->vertices.empty())
                e.lods.push_back(&Find(*lod.mesh));
        for (Entry* lod : e.lods) lod->prepared = lod->prepared || e.prepared;
    }
    e.lastUsed = frame_;
    for (Entry* lod : e.lods) lod->lastUsed = frame_;
    return e;
}

const GpuMesh* MeshCache::Get(const Mesh& mesh) {
    if (mesh.indices.empty() || mesh.vertices.empty()) return nullptr;
    const Entry& e = Find(mesh);
    return e.gpu.vao ? &e.gpu : nullptr;
}

void MeshCache::Prepare(const Mesh& mesh) {
    if (mesh.indices.empty() || mesh.vertices.empty()) return;
    Entry& e = Find(mesh);
    e.prepared = true;
    for (Entry* lod : e.lods) lod->prepared = true;
}

void MeshCache::ForgetPrepared() {
    for (auto& [mesh, entry] : entries_) entry.prepared = false;
}

void MeshCache::Upload(const Mesh& mesh, Entry& e) {
    ++uploads_;
    Release(e);
    const size_t n = mesh.vertices.size();
    interleaved_.resize(n * kFloatsPerVertex);
    for (size_t i = 0; i < n; ++i) {
        float* v = &interleaved_[i * kFloatsPerVertex];
        const Vector3 p = mesh.vertices[i];
        const Vector3 nrm = i < mesh.normals.size() ? mesh.normals[i] : Vector3{0, 1, 0};
        const Vector2 uv = i < mesh.uv.size() ? mesh.uv[i] : Vector2{};
        v[0] = p.x, v[1] = p.y, v[2] = p.z;
        v[3] = nrm.x, v[4] = nrm.y, v[5] = nrm.z;
        v[6] = uv.x, v[7] = uv.y;
    }
    glGenVertexArrays(1, &e.gpu.vao);
    glGenBuffers(1, &e.gpu.vbo);
    glGenBuffers(1, &e.gpu.ibo);
    glBindVertexArray(e.gpu.vao);
    glBindBuffer(GL_ARRAY_BUFFER, e.gpu.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(interleaved_.size() * sizeof(float)), interleaved_.data(),
                 GL_STATIC_DRAW);
    SphereAround([&](auto visit) {
        for (const Vector3& p : mesh.vertices) visit(p);
    }, e.gpu.centre, e.gpu.radius);
    e.gpu.closed = IsClosed(mesh, e.gpu.radius);
    const bool clustered = e.gpu.radius > kClusteredRadius && mesh.triangleCount() > kClusterTriangles;
    const std::vector<uint32_t>& indices = clustered ? Cluster(mesh, e.gpu) : mesh.indices;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, e.gpu.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)), indices.data(),
                 GL_STATIC_DRAW);
    const GLsizei stride = kFloatsPerVertex * sizeof(float);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(6 * sizeof(float)));
    glBindVertexArray(0);
    e.gpu.indexCount = static_cast<int>(mesh.indices.size());
}

const std::vector<uint32_t>& MeshCache::Cluster(const Mesh& mesh, GpuMesh& gpu) {
    // Halve the triangles at the middle of their longest spread, over and
    // over, until each part is small enough: compact parts whatever order
    // the mesh lists its triangles in.
    const auto triangles = static_cast<uint32_t>(mesh.triangleCount());
    auto corner = [&](uint32_t t, int k) { return mesh.vertices[mesh.indices[t * 3 + static_cast<uint32_t>(k)]]; };
    centroids_.resize(triangles);
    order_.resize(triangles);
    for (uint32_t t = 0; t < triangles; ++t) {
        centroids_[t] = (corner(t, 0) + corner(t, 1) + corner(t, 2)) * (1.0f / 3.0f);
        order_[t] = t;
    }
    clustered_.clear();
    gpu.clusters.reserve(2 * (triangles / static_cast<uint32_t>(kClusterTriangles) + 1));
    auto split = [&](auto& self, uint32_t begin, uint32_t end) -> void {
        if (end - begin > static_cast<uint32_t>(kClusterTriangles)) {
            Vector3 low = centroids_[order_[begin]], high = low;
            for (uint32_t i = begin; i < end; ++i) {
                const Vector3 c = centroids_[order_[i]];
                low = {std::min(low.x, c.x), std::min(low.y, c.y), std::min(low.z, c.z)};
                high = {std::max(high.x, c.x), std::max(high.y, c.y), std::max(high.z, c.z)};
            }
            const Vector3 spread = high - low;
            const int axis = spread.x >= spread.y && spread.x >= spread.z ? 0 : spread.y >= spread.z ? 1 : 2;
            auto along = [&](uint32_t t) { return axis == 0 ? centroids_[t].x : axis == 1 ? centroids_[t].y : centroids_[t].z; };
            const uint32_t middle = begin + (end - begin) / 2;
            std::nth_element(order_.begin() + begin, order_.begin() + middle, order_.begin() + end,
                             [&](uint32_t a, uint32_t b) { return along(a) != along(b) ? along(a) < along(b) : a < b; });
            // Each half keeps its triangles in the mesh's own order.
            std::sort(order_.begin() + begin, order_.begin() + middle);
            std::sort(order_.begin() + middle, order_.begin() + end);
            self(self, begin, middle);
            self(self, middle, end);
            return;
        }
        GpuMesh::Cluster c;
        c.firstIndex = static_cast<int>(clustered_.size());
        c.indexCount = static_cast<int>(end - begin) * 3;
        for (uint32_t i = begin; i < end; ++i)
            for (int k = 0; k < 3; ++k) clustered_.push_back(mesh.indices[order_[i] * 3 + static_cast<uint32_t>(k)]);
        SphereAround([&](auto visit) {
            for (uint32_t i = begin; i < end; ++i)
                for (int k = 0; k < 3; ++k) visit(corner(order_[i], k));
        }, c.centre, c.radius);
        gpu.clusters.push_back(c);
    };
    split(split, 0, triangles);
    return clustered_;
}

void MeshCache::EndFrame(int frames) {
    ++frame_;
    if (frame_ % 60 != 0) return;
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (!it->second.prepared && frame_ - it->second.lastUsed > frames) {
            Release(it->second);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace engine
