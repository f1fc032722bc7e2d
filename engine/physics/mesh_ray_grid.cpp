/*
 * Answers ray casts against a Bullet triangle mesh from a flat grid of columns instead of walking
 * the mesh's quantized tree. Build copies the tree's leaves in tree order, lays columns across the
 * two widest axes and lists in each column the leaves whose boxes touch it. Cast quantizes the
 * ray's box with the same tree, merges the lists of the columns it covers by leaf index, and hands
 * the leaves that pass the box tests to the callback in tree order. Build gives null and Cast
 * gives false when the grid cannot serve, so a caller needs another search to turn to.
 */
#include "engine/physics/mesh_ray_grid.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// The grid aims for this many columns per leaf, so a column holds a
// handful of leaves; and coarsens while the leaves would fill more than
// kMostEntriesPerLeaf columns each on average.
constexpr double kColumnsPerLeaf = 1.0;
constexpr int kMaxColumnsPerAxis = 1024;
constexpr size_t kMostEntriesPerLeaf = 32;

// The widest power-of-two column, in quantized units, no wider than `quantizedWidth`.
int ShiftFor(double quantizedWidth) {
    // A width of 10 gives shift 3, since 8 fits and 16 does not. Widths below 2 give 0, and the
    // cap of 15 still leaves two columns across the 16-bit range.
    int shift = 0;
    while (shift < 15 && static_cast<double>(1 << (shift + 1)) <= quantizedWidth) ++shift;
    return shift;
}

// Reads a leaf's triangle as the tree walk's node callback does.
bool ReadTriangle(const btStridingMeshInterface& mesh, int part, int triangle, btVector3 out[3]) {
    const unsigned char* vertexBase = nullptr;
    const unsigned char* indexBase = nullptr;
    int vertexCount = 0, stride = 0, indexStride = 0, faceCount = 0;
    PHY_ScalarType vertexType, indexType;
    mesh.getLockedReadOnlyVertexIndexBase(&vertexBase, vertexCount, vertexType, stride, &indexBase, indexStride,
                                          faceCount, indexType, part);
    bool ok = (vertexType == PHY_FLOAT || vertexType == PHY_DOUBLE) &&
              (indexType == PHY_INTEGER || indexType == PHY_SHORT) && triangle >= 0 && triangle < faceCount;
    if (ok) {
        const auto* face = indexBase + static_cast<size_t>(triangle) * static_cast<size_t>(indexStride);
        const btVector3& scaling = mesh.getScaling();
        for (int j = 2; j >= 0; --j) {
            const unsigned index = indexType == PHY_SHORT ? reinterpret_cast<const unsigned short*>(face)[j]
                                                          : reinterpret_cast<const unsigned int*>(face)[j];
            // The index is read as unsigned, so a negative one turns into a huge value and is
            // refused here too.
            if (index >= static_cast<unsigned>(vertexCount)) {
                ok = false;
                break;
            }
            const unsigned char* at = vertexBase + static_cast<size_t>(index) * static_cast<size_t>(stride);
            if (vertexType == PHY_FLOAT) {
                const auto* v = reinterpret_cast<const float*>(at);
                out[j] = btVector3(v[0] * scaling.getX(), v[1] * scaling.getY(), v[2] * scaling.getZ());
            } else {
                const auto* v = reinterpret_cast<const double*>(at);
                out[j] = btVector3(btScalar(v[0]) * scaling.getX(), btScalar(v[1]) * scaling.getY(),
                                   btScalar(v[2]) * scaling.getZ());
            }
        }
    }
    // Reached on failure as well, because the loop breaks rather than returns: every lock is
    // paired with an unlock.
    mesh.unLockReadOnlyVertexBase(part);
    return ok;
}

}  // namespace

std::unique_ptr<MeshRayGrid> MeshRayGrid::Build(const btBvhTriangleMeshShape& constShape) {
    // Bullet's accessors are not const; nothing here changes the shape.
    auto& shape = const_cast<btBvhTriangleMeshShape&>(constShape);
    btOptimizedBvh* tree = shape.getOptimizedBvh();
    const btStridingMeshInterface* mesh = shape.getMeshInterface();
    if (!tree || !mesh || !tree->isQuantized()) return nullptr;
    const QuantizedNodeArray& nodes = tree->getQuantizedNodeArray();
    if (nodes.size() == 0) return nullptr;
    // The walk runs over the root's subtree: its escape index is its size.
    const int nodeCount = nodes[0].isLeafNode() ? 1 : nodes[0].getEscapeIndex();
    if (nodeCount <= 0 || nodeCount > nodes.size()) return nullptr;

    std::unique_ptr<MeshRayGrid> grid(new MeshRayGrid());
    // The tree is held by pointer and Cast quantizes with it, so it must outlive the grid. The
    // triangles are copied into the leaves, so later changes to the mesh's vertices do not reach
    // them.
    grid->tree_ = tree;
    grid->leaves_.reserve(static_cast<size_t>(nodeCount / 2 + 1));  // a binary tree of n leaves has 2n - 1 nodes
    unsigned short low[3] = {0xffff, 0xffff, 0xffff}, high[3] = {0, 0, 0};
    for (int i = 0; i < nodeCount; ++i) {
        const btQuantizedBvhNode& node = nodes[i];
        if (!node.isLeafNode()) continue;
        Leaf leaf;
        leaf.part = node.getPartId();
        leaf.triangle = node.getTriangleIndex();
        // One unreadable triangle gives up the whole grid, since a grid lacking a leaf would
        // silently miss hits.
        if (!ReadTriangle(*mesh, leaf.part, leaf.triangle, leaf.vertices)) return nullptr;
        for (int a = 0; a < 3; ++a) {
            leaf.quantizedMin[a] = node.m_quantizedAabbMin[a];
            leaf.quantizedMax[a] = node.m_quantizedAabbMax[a];
            low[a] = std::min(low[a], leaf.quantizedMin[a]);
            high[a] = std::max(high[a], leaf.quantizedMax[a]);
        }
        leaf.bounds[0] = tree->unQuantize(leaf.quantizedMin);
        leaf.bounds[1] = tree->unQuantize(leaf.quantizedMax);
        grid->leaves_.push_back(leaf);
    }
    if (grid->leaves_.empty()) return nullptr;

    // Columns across the two widest axes, about square in mesh units.
    const btVector3 extent = tree->unQuantize(high) - tree->unQuantize(low);
    int order[3] = {0, 1, 2};
    std::stable_sort(order, order + 3, [&](int a, int b) { return extent[a] > extent[b]; });
    // Extents of (100, 5, 80) sort as axes 0, 2, 1, so the columns run across axes 0 and 2. Taking
    // the lower axis first keeps the layout independent of which of the two is wider.
    grid->axes_[0] = std::min(order[0], order[1]);
    grid->axes_[1] = std::max(order[0], order[1]);
    const double targetColumns = std::max(1.0, kColumnsPerLeaf * static_cast<double>(grid->leaves_.size()));
    // The floor keeps a flat or single-point mesh from giving a zero side or a division by zero
    // below.
    const double e0 = std::max(static_cast<double>(extent[grid->axes_[0]]), 1e-6);
    const double e1 = std::max(static_cast<double>(extent[grid->axes_[1]]), 1e-6);
    // Extents of 100 by 80 with 2000 leaves give a side of sqrt(8000 / 2000) = 2 mesh units. At
    // 600 quantized units per mesh unit that is 1200, so the shift becomes 10 and the axis gets 64
    // columns.
    const double side = std::sqrt(e0 * e1 / targetColumns);
    for (int k = 0; k < 2; ++k) {
        const int a = grid->axes_[k];
        const double span = std::max(1, high[a] - low[a]);
        const double units = span / (k == 0 ? e0 : e1);  // quantized units per mesh unit
        int shift = ShiftFor(side * units);
        while (((0xffff >> shift) + 1) > kMaxColumnsPerAxis) ++shift;
        grid->shifts_[k] = shift;
    }
    // Many large leaves would each fill many columns: coarser columns then.
    auto entries = [&] {
        size_t total = 0;
        for (const Leaf& leaf : grid->leaves_) {
            // A box from 100 to 300 under shift 6 spans columns 1 to 4, so it counts 4 on that
            // axis; the two axes multiply.
            size_t count = 1;
            for (int k = 0; k < 2; ++k) {
                const int a = grid->axes_[k];
                count *= static_cast<size_t>((leaf.quantizedMax[a] >> grid->shifts_[k]) -
                                             (leaf.quantizedMin[a] >> grid->shifts_[k]) + 1);
            }
            total += count;
        }
        return total;
    };
    // The constant lets small meshes keep fine columns. The loop can always get under the limit:
    // at shift 15 both axes have two columns, so a leaf fills at most four.
    const size_t mostEntries = kMostEntriesPerLeaf * grid->leaves_.size() + 4096;
    while (entries() > mostEntries && (grid->shifts_[0] < 15 || grid->shifts_[1] < 15)) {
        grid->shifts_[0] = std::min(grid->shifts_[0] + 1, 15);
        grid->shifts_[1] = std::min(grid->shifts_[1] + 1, 15);
    }
    // Columns cover the full 16-bit range, not just the mesh's part of it, so any quantized query
    // maps to a valid column.
    for (int k = 0; k < 2; ++k) grid->columns_[k] = (0xffff >> grid->shifts_[k]) + 1;

    // Each leaf goes into every column its quantized box touches, so a
    // ray's columns hold every leaf whose box the ray's box overlaps.
    const auto& axes = grid->axes_;
    const auto& shifts = grid->shifts_;
    const int width = grid->columns_[0];
    // Counts go one slot late, so the running sum turns them into start offsets: counts 2, 0, 3
    // become 0, 2, 2, 5, and the last value is the total.
    grid->columnStart_.assign(static_cast<size_t>(grid->columnCount()) + 1, 0);
    auto forEachColumn = [&](const Leaf& leaf, auto visit) {
        for (int c1 = leaf.quantizedMin[axes[1]] >> shifts[1]; c1 <= leaf.quantizedMax[axes[1]] >> shifts[1]; ++c1)
            for (int c0 = leaf.quantizedMin[axes[0]] >> shifts[0]; c0 <= leaf.quantizedMax[axes[0]] >> shifts[0]; ++c0)
                visit(static_cast<size_t>(c1 * width + c0));
    };
    for (const Leaf& leaf : grid->leaves_) forEachColumn(leaf, [&](size_t column) { ++grid->columnStart_[column + 1]; });
    for (size_t c = 1; c < grid->columnStart_.size(); ++c) grid->columnStart_[c] += grid->columnStart_[c - 1];
    grid->columnLeaves_.resize(grid->columnStart_.back());
    // Write cursors, one per column. Leaves are placed by rising index, so each column's list
    // comes out sorted, which the merge in Cast depends on.
    std::vector<uint32_t> fill(grid->columnStart_.begin(), grid->columnStart_.end() - 1);
    for (uint32_t i = 0; i < grid->leaves_.size(); ++i)
        forEachColumn(grid->leaves_[i], [&](size_t column) { grid->columnLeaves_[fill[column]++] = i; });
    return grid;
}

// False comes back before the callback has been called, so the caller can run another search with
// the same callback. True means the search is done, whether or not anything was hit.
bool MeshRayGrid::Cast(btTriangleRaycastCallback& callback, const btVector3& raySource, const btVector3& rayTarget) const {
    // The walk's set-up, operation for operation: the same direction,
    // reach and quantized ray box give the same box tests.
    btVector3 rayDirection = rayTarget - raySource;
    rayDirection.safeNormalize();
    // With a unit direction this is the ray's length: from the origin to (3, 4, 0) it is 5. It
    // must be taken before the direction is replaced by its reciprocals.
    const btScalar lambdaMax = rayDirection.dot(rayTarget - raySource);
    for (int a = 0; a < 3; ++a)
        rayDirection[a] = rayDirection[a] == btScalar(0.0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1.0) / rayDirection[a];
    const unsigned int sign[3] = {rayDirection[0] < 0.0, rayDirection[1] < 0.0, rayDirection[2] < 0.0};
    btVector3 rayMin = raySource, rayMax = raySource;
    rayMin.setMin(rayTarget);
    rayMax.setMax(rayTarget);
    rayMin += btVector3(0, 0, 0);  // a ray casts no box
    rayMax += btVector3(0, 0, 0);
    unsigned short queryMin[3], queryMax[3];
    // The minimum rounds down and the maximum up, so the quantized box never comes out smaller
    // than the ray's own.
    tree_->quantizeWithClamp(queryMin, rayMin, 0);
    tree_->quantizeWithClamp(queryMax, rayMax, 1);

    const int c0 = queryMin[axes_[0]] >> shifts_[0], c0End = queryMax[axes_[0]] >> shifts_[0];
    const int c1 = queryMin[axes_[1]] >> shifts_[1], c1End = queryMax[axes_[1]] >> shifts_[1];
    // Counts the whole rectangle under the ray's box, not just the columns along its line: 3 to 5
    // by 7 to 8 is 6. The check must precede the fixed-size arrays below.
    const int crossed = (c0End - c0 + 1) * (c1End - c1 + 1);
    if (crossed > kMaxColumns) return false;

    // The leaves of the crossed columns, merged in tree order, each once.
    const uint32_t* next[kMaxColumns];
    const uint32_t* end[kMaxColumns];
    int lists = 0;
    for (int y = c1; y <= c1End; ++y) {
        for (int x = c0; x <= c0End; ++x) {
            const size_t column = static_cast<size_t>(y * columns_[0] + x);
            next[lists] = columnLeaves_.data() + columnStart_[column];
            end[lists] = columnLeaves_.data() + columnStart_[column + 1];
            if (next[lists] != end[lists]) ++lists;
        }
    }
    for (;;) {
        uint32_t leafIndex = UINT32_MAX;
        for (int k = 0; k < lists; ++k)
            if (next[k] != end[k]) leafIndex = std::min(leafIndex, *next[k]);
        if (leafIndex == UINT32_MAX) break;
        // Every list showing this leaf moves on, so a leaf lying in several columns is tested
        // once: lists {2, 5} and {2, 7} give 2, 5, 7.
        for (int k = 0; k < lists; ++k)
            if (next[k] != end[k] && *next[k] == leafIndex) ++next[k];

        const Leaf& leaf = leaves_[leafIndex];
        // Sharing a column does not mean overlapping, as columns are coarser than boxes and ignore
        // the third axis.
        if (!testQuantizedAabbAgainstQuantizedAabb(queryMin, queryMax, leaf.quantizedMin, leaf.quantizedMax)) continue;
        btScalar param = 1.0;
        if (!btRayAabb2(raySource, rayDirection, sign, leaf.bounds, param, 0.0f, lambdaMax)) continue;
        btVector3 triangle[3] = {leaf.vertices[0], leaf.vertices[1], leaf.vertices[2]};
        callback.processTriangle(triangle, leaf.part, leaf.triangle);
        if (callback.m_hitFraction == btScalar(0)) break;  // a hit ended the search
    }
    return true;
}

}  // namespace engine
