#pragma once
// A static bounding-volume tree over the pieces of a path, for nearest-point
// queries. Each leaf holds a run of consecutive pieces; a box holds its whole
// run, so the distance to a box is a lower bound for anything inside it and
// whole branches can be skipped once a nearer piece is known.
#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/math/vector3.h"

namespace engine {

struct PathBox {
    Vector3 min{Mathf::Infinity, Mathf::Infinity, Mathf::Infinity};
    Vector3 max{-Mathf::Infinity, -Mathf::Infinity, -Mathf::Infinity};

    void Add(Vector3 p) {
        min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
        max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
    }
    void Add(const PathBox& b) {
        Add(b.min);
        Add(b.max);
    }
    Vector3 Center() const { return (min + max) * 0.5f; }
    // Squared distance from p to the box; 0 inside.
    float SqrDistance(Vector3 p) const {
        const float dx = std::max({min.x - p.x, 0.0f, p.x - max.x});
        const float dy = std::max({min.y - p.y, 0.0f, p.y - max.y});
        const float dz = std::max({min.z - p.z, 0.0f, p.z - max.z});
        return dx * dx + dy * dy + dz * dz;
    }
};

class PathBoundsTree {
public:
    // Pieces per leaf: small enough that a leaf is cheap to scan, large
    // enough to keep the tree shallow.
    static constexpr int kPiecesPerLeaf = 8;

    // pieceBoxes[i] must contain piece i entirely.
    void Build(std::span<const PathBox> pieceBoxes);

    // Calls visitLeaf(firstPiece, pieceCount, bestSqrDistance) for every leaf
    // that may hold a piece nearer than the best found so far, nearest box
    // first; visitLeaf returns the new best squared distance. Allocates
    // nothing.
    template <typename VisitLeaf>
    void Nearest(Vector3 point, float bestSqrDistance, VisitLeaf&& visitLeaf) const;

    bool empty() const { return nodes_.empty(); }

private:
    struct Node {
        PathBox box;
        // Inner node: children at index + 1 and `second`. Leaf: pieces
        // [first, first + count).
        int32_t first = 0;
        int32_t count = 0;  // 0 for an inner node
        int32_t second = 0;
    };
    static constexpr int kMaxDepth = 64;

    int32_t BuildRange(std::span<int32_t> leaves, std::span<const PathBox> leafBoxes, int depth);

    std::vector<Node> nodes_;
};

template <typename VisitLeaf>
void PathBoundsTree::Nearest(Vector3 point, float best, VisitLeaf&& visitLeaf) const {
    if (nodes_.empty()) return;
    struct Pending {
        int32_t node;
        float sqrDistance;
    };
    Pending stack[kMaxDepth + 1];
    int top = 0;
    stack[top++] = {0, nodes_[0].box.SqrDistance(point)};
    while (top > 0) {
        const Pending pending = stack[--top];
        if (pending.sqrDistance >= best) continue;
        const Node& node = nodes_[static_cast<size_t>(pending.node)];
        if (node.count > 0) {
            best = visitLeaf(node.first, node.count, best);
            continue;
        }
        const int32_t a = pending.node + 1;
        const int32_t b = node.second;
        const float da = nodes_[static_cast<size_t>(a)].box.SqrDistance(point);
        const float db = nodes_[static_cast<size_t>(b)].box.SqrDistance(point);
        // Push the farther child first so the nearer one is searched first.
        if (da <= db) {
            stack[top++] = {b, db};
            stack[top++] = {a, da};
        } else {
            stack[top++] = {a, da};
            stack[top++] = {b, db};
        }
    }
}

}  // namespace engine
