#pragma once
// Scene-code access to the current runtime's physics world: ray casts,
// gravity and the layer collision matrix.
#include <cstdint>
#include <limits>

#include "engine/core/object.h"
#include "engine/math/vector3.h"

namespace engine {

class Collider;
class Rigidbody;
class Transform;

struct RaycastHit {
    Vector3 point;
    Vector3 normal;         // surface normal at the hit, unit length
    float distance = 0.0f;  // from the ray's origin
    Ref<Collider> collider;
    int triangleIndex = -1;  // the triangle hit on a mesh collider, else -1

    Rigidbody* rigidbody() const;
    Transform* transform() const;
};

class Physics {
public:
    static constexpr uint32_t AllLayers = 0xFFFFFFFFu;
    static constexpr int IgnoreRaycastLayer = 2;
    static constexpr uint32_t DefaultRaycastLayers = AllLayers & ~(1u << IgnoreRaycastLayer);
    static constexpr float Infinity = std::numeric_limits<float>::infinity();

    // Closest hit along the ray within maxDistance on a collider whose
    // object's layer is in layerMask. Triggers are skipped unless asked
    // for; a ray starting inside a shape does not hit that shape. A zero
    // or non-finite direction or a negative distance hits nothing.
    static bool Raycast(Vector3 origin, Vector3 direction, float maxDistance, uint32_t layerMask, RaycastHit& hit,
                        bool hitTriggers = false);
    static bool Raycast(Vector3 origin, Vector3 direction, float maxDistance = Infinity,
                        uint32_t layerMask = DefaultRaycastLayers);

    static Vector3 gravity();
    static void SetGravity(Vector3 gravity);
    static void IgnoreLayerCollision(int layerA, int layerB, bool ignore = true);
    static bool GetIgnoreLayerCollision(int layerA, int layerB);
};

}  // namespace engine
