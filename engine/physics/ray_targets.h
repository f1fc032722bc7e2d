#pragma once
// What a physics world keeps so that a ray cast need not walk Bullet's
// whole broadphase, where every trigger and coin of a level sits: each
// Bullet object a ray can hit with the layers it answers on, the short
// lists of them for the last few layer masks asked for, and a ray grid for
// each triangle mesh on such a list.
//
// A mask's list is made again after a collider on one of its layers joins
// or leaves the world, after any body does, and after any object changes
// layer.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class btCollisionObject;
class btCollisionShape;

namespace engine {

class MeshRayGrid;

struct RayTargets {
    // More objects than this on a mask and the broadphase walk is cheaper.
    static constexpr int kMaxObjects = 8;
    static constexpr uint32_t kAllLayers = 0xFFFFFFFFu;

    struct Object {
        btCollisionObject* object = nullptr;
        const MeshRayGrid* grid = nullptr;  // its mesh's grid, if it is a triangle mesh
    };
    struct Query {
        uint32_t mask = 0;  // 0: not listed (no ray is cast on an empty mask)
        bool triggers = false;
        bool walk = true;  // too many objects: walk the broadphase
        uint64_t lastUse = 0;
        std::vector<Object> objects;
    };
    struct Mesh {
        std::weak_ptr<btCollisionShape> shape;
        const btCollisionShape* raw = nullptr;    // what `shape` pointed to
        std::shared_ptr<const MeshRayGrid> grid;  // null: the grid cannot answer for it
    };

    RayTargets() {
        for (Query& q : queries) q.objects.reserve(kMaxObjects);
    }

    // Something on these layers came, went or changed kind: the lists of
    // masks that include any of them are made again when next asked for.
    void Touch(uint32_t layers) {
        for (Query& q : queries)
            if (q.mask & layers) q.mask = 0;
    }

    uint64_t layerChanges = 0;  // GameObject::layerChanges() when the lists were last checked
    std::array<Query, 4> queries;
    uint64_t uses = 0;
    std::vector<Mesh> meshes;
    long long broadphaseWalks = 0;  // rays that went through the whole broadphase
    long long meshGridCasts = 0;    // rays a mesh's grid answered
};

}  // namespace engine
