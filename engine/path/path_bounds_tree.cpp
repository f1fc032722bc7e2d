#include "engine/path/path_bounds_tree.h"

#include <cassert>
#include <numeric>

namespace engine {

void PathBoundsTree::Build(std::span<const PathBox> pieceBoxes) {
    nodes_.clear();
    if (pieceBoxes.empty()) return;
    const int32_t pieceCount = static_cast<int32_t>(pieceBoxes.size());
    const int32_t leafCount = (pieceCount + kPiecesPerLeaf - 1) / kPiecesPerLeaf;

    // Consecutive pieces lie close together, so runs of them make compact
    // leaves; the tree above them is split by position.
    std::vector<PathBox> leafBoxes(static_cast<size_t>(leafCount));
    for (int32_t i = 0; i < pieceCount; ++i) leafBoxes[static_cast<size_t>(i / kPiecesPerLeaf)].Add(pieceBoxes[static_cast<size_t>(i)]);
    std::vector<int32_t> leaves(static_cast<size_t>(leafCount));
    std::iota(leaves.begin(), leaves.end(), 0);

    nodes_.reserve(static_cast<size_t>(2 * leafCount - 1));
    BuildRange(leaves, leafBoxes, 0);

    // Leaves hold piece ranges; the last leaf may be short.
    for (Node& node : nodes_) {
        if (node.count == 0) continue;
        const int32_t leaf = node.first;
        node.first = leaf * kPiecesPerLeaf;
        node.count = std::min(kPiecesPerLeaf, pieceCount - node.first);
    }
}

int32_t PathBoundsTree::BuildRange(std::span<int32_t> leaves, std::span<const PathBox> leafBoxes, int depth) {
    // Median splits keep the tree balanced, so its depth is about
    // log2(leaves) and the query's fixed stack always suffices.
    assert(depth < kMaxDepth);
    const int32_t index = static_cast<int32_t>(nodes_.size());
    nodes_.emplace_back();
    PathBox box;
    for (int32_t leaf : leaves) box.Add(leafBoxes[static_cast<size_t>(leaf)]);
    nodes_[static_cast<size_t>(index)].box = box;

    if (leaves.size() == 1) {
        nodes_[static_cast<size_t>(index)].first = leaves[0];
        nodes_[static_cast<size_t>(index)].count = 1;  // fixed up to a piece count by Build
        return index;
    }

    const Vector3 extent = box.max - box.min;
    const int axis = extent.x >= extent.y && extent.x >= extent.z ? 0 : (extent.y >= extent.z ? 1 : 2);
    const auto centerOn = [&](int32_t leaf) {
        const Vector3 c = leafBoxes[static_cast<size_t>(leaf)].Center();
        return axis == 0 ? c.x : (axis == 1 ? c.y : c.z);
    };
    const size_t half = leaves.size() / 2;
    std::nth_element(leaves.begin(), leaves.begin() + static_cast<std::ptrdiff_t>(half), leaves.end(),
                     [&](int32_t l, int32_t r) { return centerOn(l) < centerOn(r); });

    BuildRange(leaves.first(half), leafBoxes, depth + 1);
    const int32_t second = BuildRange(leaves.subspan(half), leafBoxes, depth + 1);
    nodes_[static_cast<size_t>(index)].second = second;
    return index;
}

}  // namespace engine
