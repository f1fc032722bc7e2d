#pragma once
// Sends contact hooks to the components of a scene object: every awake,
// live component of an object active in the hierarchy, in component order,
// whether or not the component is enabled. Components added by a hook are
// reached in the same pass.
namespace engine {

class Collider;
class Component;
class GameObject;
struct Collision;

class ContactDispatch {
public:
    static void TriggerEnter(GameObject& to, Collider& other);
    static void TriggerExit(GameObject& to, Collider& other);
    static void CollisionEnter(GameObject& to, const Collision& collision);

private:
    static bool Receives(const Component& component);
};

}  // namespace engine
