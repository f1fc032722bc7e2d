#include "engine/physics/mesh_bvh.h"

#include <cmath>
#include <utility>
#include <vector>

namespace engine {

// One triangle while the tree is split: Bullet's leaf node, with what the
// split reads of it worked out once.
struct MeshBvh::Leaf {
    btQuantizedBvhNode node;
    float centre[3];          // of the leaf's box, as unpacked from its quantized corners
    unsigned short low[3];    // the box as a parent's merge quantizes it again
    unsigned short high[3];
};

namespace {

constexpr int kMaxTriangles = 1 << (31 - MAX_NUM_PARTS_IN_BITS);

btVector3 Corner(const float* vertices, const int* indices, int triangle, int corner) {
    const float* p = vertices + 3 * indices[3 * triangle + corner];
    return btVector3(p[0], p[1], p[2]);
}

// The bounds btTriangleMeshShape::recalcLocalAabb finds by asking for the
// support vertex along each axis: the first corner, in triangle order,
// that lies strictly furthest; a margin of zero is then added.
MeshBounds BoundsOf(const float* vertices, const int* indices, int triangleCount) {
    float low[3], high[3];
    for (int axis = 0; axis < 3; ++axis) {
        low[axis] = BT_LARGE_FLOAT;
        high[axis] = -BT_LARGE_FLOAT;
    }
    for (int t = 0; t < triangleCount; ++t)
        for (int c = 0; c < 3; ++c) {
            const float* p = vertices + 3 * indices[3 * t + c];
            for (int axis = 0; axis < 3; ++axis) {
                if (p[axis] > high[axis]) high[axis] = p[axis];
                if (p[axis] < low[axis]) low[axis] = p[axis];
            }
        }
    const btScalar margin = 0.0f;  // a concave shape's
    MeshBounds bounds;
    bounds.min.setValue(low[0] - margin, low[1] - margin, low[2] - margin);
    bounds.max.setValue(high[0] + margin, high[1] + margin, high[2] + margin);
    return bounds;
}

}  // namespace

std::unique_ptr<MeshBvh> MeshBvh::Build(const float* vertices, const int* indices, int triangleCount,
                                        MeshBounds& bounds) {
    if (triangleCount <= 0 || triangleCount >= kMaxTriangles) return nullptr;
    for (int i = 0; i < 3 * triangleCount; ++i) {
        const float* p = vertices + 3 * indices[i];
        for (int axis = 0; axis < 3; ++axis)
            if (!(std::fabs(p[axis]) < BT_LARGE_FLOAT)) return nullptr;
    }
    bounds = BoundsOf(vertices, indices, triangleCount);

    std::unique_ptr<MeshBvh> bvh(new MeshBvh());
    bvh->m_useQuantization = true;
    bvh->setQuantizationValues(bounds.min, bounds.max);

    std::vector<Leaf> leaves(static_cast<size_t>(triangleCount));
    for (int t = 0; t < triangleCount; ++t) {
        Leaf& leaf = leaves[static_cast<size_t>(t)];
        btVector3 aabbMin(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT);
        btVector3 aabbMax(-BT_LARGE_FLOAT, -BT_LARGE_FLOAT, -BT_LARGE_FLOAT);
        for (int c = 0; c < 3; ++c) {
            const btVector3 corner = Corner(vertices, indices, t, c);
            aabbMin.setMin(corner);
            aabbMax.setMax(corner);
        }
        // Flat boxes are widened a little, as Bullet's leaves are.
        const btScalar minDimension = btScalar(0.002), minHalfDimension = btScalar(0.001);
        for (int axis = 0; axis < 3; ++axis) {
            if (aabbMax[axis] - aabbMin[axis] < minDimension) {
                aabbMax[axis] = aabbMax[axis] + minHalfDimension;
                aabbMin[axis] = aabbMin[axis] - minHalfDimension;
            }
        }
        bvh->quantize(leaf.node.m_quantizedAabbMin, aabbMin, 0);
        bvh->quantize(leaf.node.m_quantizedAabbMax, aabbMax, 1);
        leaf.node.m_escapeIndexOrTriangleIndex = t;  // part 0

        const btVector3 unpackedMin = bvh->unQuantize(leaf.node.m_quantizedAabbMin);
        const btVector3 unpackedMax = bvh->unQuantize(leaf.node.m_quantizedAabbMax);
        const btVector3 centre = btScalar(0.5) * (unpackedMax + unpackedMin);
        for (int axis = 0; axis < 3; ++axis) leaf.centre[axis] = centre[axis];
        bvh->quantize(leaf.low, unpackedMin, 0);
        bvh->quantize(leaf.high, unpackedMax, 1);
    }

    bvh->m_quantizedContiguousNodes.resize(2 * triangleCount);
    bvh->m_curNodeIndex = 0;
    bvh->Split(leaves.data(), 0, triangleCount);

    // A tree smaller than one subtree gets a header for the whole of it.
    if (bvh->m_SubtreeHeaders.size() == 0) {
        btBvhSubtreeInfo& subtree = bvh->m_SubtreeHeaders.expand();
        const btQuantizedBvhNode& root = bvh->m_quantizedContiguousNodes[0];
        subtree.setAabbFromQuantizeNode(root);
        subtree.m_rootNodeIndex = 0;
        subtree.m_subtreeSize = root.isLeafNode() ? 1 : root.getEscapeIndex();
    }
    bvh->m_subtreeHeaderCount = bvh->m_SubtreeHeaders.size();
    return bvh;
}

// Bullet's buildTree, calcSplittingAxis and sortAndCalcSplittingIndex in
// one: split along the axis of greatest variance of the centres, at their
// mean, or in the middle when that leaves either side under a third.
void MeshBvh::Split(Leaf* leaves, int start, int end) {
    const int count = end - start;
    const int nodeIndex = m_curNodeIndex;
    if (count == 1) {
        m_quantizedContiguousNodes[nodeIndex] = leaves[start].node;
        ++m_curNodeIndex;
        return;
    }

    float means[3] = {0.0f, 0.0f, 0.0f};
    for (int i = start; i < end; ++i)
        for (int axis = 0; axis < 3; ++axis) means[axis] += leaves[i].centre[axis];
    const float toMean = btScalar(1.) / static_cast<btScalar>(count);
    for (float& m : means) m *= toMean;
    float variance[3] = {0.0f, 0.0f, 0.0f};
    for (int i = start; i < end; ++i)
        for (int axis = 0; axis < 3; ++axis) {
            const float d = leaves[i].centre[axis] - means[axis];
            variance[axis] += d * d;
        }
    const float toVariance = btScalar(1.) / (static_cast<btScalar>(count) - 1);
    for (float& v : variance) v *= toVariance;
    const int axis = variance[0] < variance[1] ? (variance[1] < variance[2] ? 2 : 1) : (variance[0] < variance[2] ? 2 : 0);

    const float splitValue = means[axis];
    int splitIndex = start;
    for (int i = start; i < end; ++i) {
        if (leaves[i].centre[axis] > splitValue) {
            std::swap(leaves[i], leaves[splitIndex]);
            ++splitIndex;
        }
    }
    const int balanced = count / 3;
    if (splitIndex <= start + balanced || splitIndex >= end - 1 - balanced) splitIndex = start + (count >> 1);

    btQuantizedBvhNode& node = m_quantizedContiguousNodes[nodeIndex];
    quantize(node.m_quantizedAabbMin, m_bvhAabbMax, 0);
    quantize(node.m_quantizedAabbMax, m_bvhAabbMin, 1);
    for (int i = start; i < end; ++i)
        for (int k = 0; k < 3; ++k) {
            if (node.m_quantizedAabbMin[k] > leaves[i].low[k]) node.m_quantizedAabbMin[k] = leaves[i].low[k];
            if (node.m_quantizedAabbMax[k] < leaves[i].high[k]) node.m_quantizedAabbMax[k] = leaves[i].high[k];
        }
    ++m_curNodeIndex;

    const int left = m_curNodeIndex;
    Split(leaves, start, splitIndex);
    const int right = m_curNodeIndex;
    Split(leaves, splitIndex, end);

    const int escapeIndex = m_curNodeIndex - nodeIndex;
    if (escapeIndex * static_cast<int>(sizeof(btQuantizedBvhNode)) > MAX_SUBTREE_SIZE_IN_BYTES)
        updateSubtreeHeaders(left, right);
    setInternalNodeEscapeIndex(nodeIndex, escapeIndex);
}

}  // namespace engine
