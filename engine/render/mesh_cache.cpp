#include "engine/render/mesh_cache.h"

#include <algorithm>
#include <cmath>

#include "engine/render/gl.h"

#include <cstring>

#include "engine/graphics/mesh.h"

namespace engine {

namespace {
constexpr int kFloatsPerVertex = 8;  // position, normal, uv

uint64_t Mix(uint64_t h, const void* data, size_t bytes) {
    // 64-bit FNV-1a over 8-byte words: fast enough to run on every mesh
    // every frame.
    const auto* p = static_cast<const unsigned char*>(data);
    size_t i = 0;
    for (; i + 8 <= bytes; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        h = (h ^ w) * 1099511628211ull;
    }
    for (; i < bytes; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}
}  // namespace

MeshCache::~MeshCache() {
    for (auto& [mesh, entry] : entries_) Release(entry);
}

void MeshCache::Release(Entry& entry) {
    if (entry.gpu.vbo) glDeleteBuffers(1, &entry.gpu.vbo);
    if (entry.gpu.ibo) glDeleteBuffers(1, &entry.gpu.ibo);
    if (entry.gpu.vao) glDeleteVertexArrays(1, &entry.gpu.vao);
    entry.gpu = GpuMesh{};
}

uint64_t MeshCache::Hash(const Mesh& mesh) {
    uint64_t h = 14695981039346656037ull;
    h = Mix(h, mesh.vertices.data(), mesh.vertices.size() * sizeof(Vector3));
    h = Mix(h, mesh.normals.data(), mesh.normals.size() * sizeof(Vector3));
    h = Mix(h, mesh.uv.data(), mesh.uv.size() * sizeof(Vector2));
    h = Mix(h, mesh.indices.data(), mesh.indices.size() * sizeof(uint32_t));
    return h;
}

const GpuMesh* MeshCache::Get(const Mesh& mesh) {
    if (mesh.indices.empty() || mesh.vertices.empty()) return nullptr;
    auto found = entries_.find(&mesh);
    if (found == entries_.end()) {
        if (!mesh.IsValid()) return nullptr;
        found = entries_.emplace(&mesh, Entry{}).first;
        Upload(mesh, found->second);
    } else if (Entry& e = found->second; e.checkedFrame != frame_) {
        const bool sameArrays = e.vertexData == mesh.vertices.data() && e.indexData == mesh.indices.data() &&
                                e.vertexCount == mesh.vertices.size() && e.indexCount == mesh.indices.size();
        if (!sameArrays || Hash(mesh) != e.hash) {
            if (!mesh.IsValid()) return nullptr;
            Upload(mesh, e);
        }
        e.checkedFrame = frame_;
    }
    found->second.lastUsed = frame_;
    return &found->second.gpu;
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
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, e.gpu.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.indices.size() * sizeof(uint32_t)),
                 mesh.indices.data(), GL_STATIC_DRAW);
    const GLsizei stride = kFloatsPerVertex * sizeof(float);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(6 * sizeof(float)));
    glBindVertexArray(0);
    e.gpu.indexCount = static_cast<int>(mesh.indices.size());
    Vector3 low = mesh.vertices.empty() ? Vector3{} : mesh.vertices[0], high = low;
    for (const Vector3& p : mesh.vertices) {
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
    const Vector3 centre = (low + high) * 0.5f;
    float radius = 0.0f;
    for (const Vector3& p : mesh.vertices) radius = std::max(radius, (p - centre).sqrMagnitude());
    e.gpu.centre[0] = centre.x, e.gpu.centre[1] = centre.y, e.gpu.centre[2] = centre.z;
    e.gpu.radius = std::sqrt(radius);
    e.vertexData = mesh.vertices.data();
    e.indexData = mesh.indices.data();
    e.vertexCount = mesh.vertices.size();
    e.indexCount = mesh.indices.size();
    e.hash = Hash(mesh);
    e.checkedFrame = frame_;
}

void MeshCache::EndFrame(int frames) {
    ++frame_;
    if (frame_ % 60 != 0) return;
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (frame_ - it->second.lastUsed > frames) {
            Release(it->second);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace engine
