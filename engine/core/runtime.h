#pragma once
// The runtime owns the scene objects, the clocks, input, routines and the
// engine services, and runs the frame loop. One runtime is current at a
// time (the newest alive); the static accessors (Time::, Input::,
// SceneManager::) read it. Tests build their own and step it with a
// virtual clock: runtime.Tick(1.0 / 60).
//
// One frame, in order:
//   input; fixed steps while the accumulator holds one (FixedUpdate hooks,
//   then each service's PhysicsStep, which delivers contacts); Start of new
//   components; Update; routines; services' AfterRoutines (tweens);
//   LateUpdate; services' Render; end-of-frame destruction; scene load and
//   the active-scene-changed notification.
#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/event.h"
#include "engine/core/input.h"
#include "engine/core/routine_runner.h"
#include "engine/core/runtime_service.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/math/quaternion.h"

namespace engine {

class ChildrenAhead;
class Collider;
class Component;
class GameObject;
class Template;
class Transform;
struct Collision;

class Runtime {
public:
    Runtime();
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    static Runtime& Current();
    static bool HasCurrent();

    // Advances one frame by `realSeconds` of real (or virtual) time.
    void Tick(double realSeconds);

    TimeState& time() { return time_; }
    const TimeState& time() const { return time_; }
    InputState& input() { return input_; }
    RoutineRunner& routines() { return routines_; }

    // Services: created on first use, destroyed with the runtime (after
    // every object).
    template <class S>
    S& Service() {
        if (S* s = FindService<S>()) return *s;
        auto owned = std::make_unique<S>();
        S* raw = owned.get();
        services_.push_back({TypeKey<S>(), std::move(owned)});
        return *raw;
    }
    template <class S>
    S* FindService() const {
        for (const auto& entry : services_)
            if (entry.key == TypeKey<S>()) return static_cast<S*>(entry.service.get());
        return nullptr;
    }
    // Whether a service of type S is there, without needing S's definition
    // linked in (a host can ask about a service that only another host has).
    template <class S>
    bool HasService() const {
        for (const auto& entry : services_)
            if (entry.key == TypeKey<S>()) return true;
        return false;
    }

    // Objects.
    GameObject* CreateObject(std::string_view name, Transform* parent = nullptr);
    // Builds the template's objects under `parent` (or at the root of the
    // active scene) and activates them. Null when the template is unusable.
    GameObject* Instantiate(const Template& source, Transform* parent = nullptr);
    GameObject* Instantiate(const Template& source, Vector3 position, Quaternion rotation,
                            Transform* parent = nullptr);
    // Destroys at the end of the frame (a whole object with its children,
    // or a single component). Transforms go only with their object.
    void Destroy(Object* object);
    // Destroys now; for loaders and teardown, not for game code mid-frame.
    void DestroyImmediate(GameObject* object);
    void DontDestroyOnLoad(GameObject* object);
    // Every object, in creation order (deferred children are built first).
    const std::vector<std::unique_ptr<GameObject>>& objects() const;
    // Root objects of a scene, in creation order.
    void RootsOf(int sceneHandle, std::vector<GameObject*>& out) const;

    // Scenes.
    const std::vector<std::string>& buildList();
    void LoadScene(int buildIndex);
    void LoadScene(std::string_view name);
    // Loads at once, outside the frame loop (start-up and tests). Returns
    // false, keeping the current scene, when the file is unusable.
    bool LoadSceneNow(int buildIndex);
    bool LoadSceneNow(std::string_view name);
    const Scene& activeScene() const { return activeScene_; }
    int persistentSceneHandle() const { return kPersistentScene; }
    Event<const Scene&, const Scene&>& activeSceneChanged() { return activeSceneChanged_; }

    // Loader side: an object that stays silent (no hooks, not active)
    // until Activate is called on its root.
    GameObject* CreateStaged(std::string_view name, Transform* parent, int sceneHandle);
    void Activate(GameObject& root);
    // Builds the authored children an inactive object still holds as their
    // description (scene_loader.h); nothing when it holds none.
    void BuildDeferredChildren(GameObject& owner);
    // Starts preparing those children on the background worker
    // (children_ahead.h), so that building them later (the object becoming
    // active, in this scene or a reload of the same file) finds the costly
    // parts done. False when there is nothing to prepare or no worker; what
    // is built is the same either way. The last two preparations are kept.
    bool PrepareAhead(GameObject& owner);

    // Hook plumbing used by GameObject and Component.
    void OnAwake(Component& component);
    void Dispatch(void (Component::*hook)(), Component& component);

    // Called by the physics layer to deliver contact hooks.
    static void SendTriggerEnter(Component& to, Collider& other);
    static void SendTriggerExit(Component& to, Collider& other);
    static void SendCollisionEnter(Component& to, const Collision& collision);

private:
    friend class GameObject;
    static constexpr int kPersistentScene = -1;
    template <class S>
    static const void* TypeKey() {
        static const char key = 0;
        return &key;
    }
    struct ServiceEntry {
        const void* key;
        std::unique_ptr<RuntimeService> service;
    };
    struct PendingLoad {
        int buildIndex = -1;
        std::string name;
    };

    void RunFixedSteps();
    void RunStarts();
    void RunHook(void (Component::*hook)(), int list);
    void ForgetAwake(Component& component);
    void ProcessDestroyQueue();
    void DestroyNow(GameObject& object);
    static void CollectSubtree(GameObject& root, std::vector<GameObject*>& out);
    void DestroyComponentNow(Component& component);
    void CompactComponents();
    bool PerformLoad(int buildIndex, const std::string& name);
    void SubmitAhead();
    int ResolveBuildIndex(std::string_view name);

    TimeState time_;
    InputState input_;
    RoutineRunner routines_;
    double fixedAccumulator_ = 0.0;

    std::vector<std::unique_ptr<GameObject>> objects_;
    // Awake components declaring each frame hook, in wake order; a
    // destroyed one leaves a null until the end of the frame.
    std::array<std::vector<Component*>, 3> hookLists_;
    std::vector<Component*> pendingStart_;  // awake, Start not yet run
    std::vector<Object*> destroyQueue_;
    bool componentsRemoved_ = false;

    std::vector<ServiceEntry> services_;

    std::optional<std::vector<std::string>> buildList_;
    Scene activeScene_;
    int nextSceneHandle_ = 1;
    std::optional<PendingLoad> pendingLoad_;
    // The last text and description of each scene file loaded.
    struct ParsedScene;
    std::vector<std::unique_ptr<ParsedScene>> parsedScenes_;
    std::vector<std::unique_ptr<ChildrenAhead>> ahead_;  // oldest first
    static constexpr int kAheadHeldFrames = 2;
    int aheadHeldFrames_ = 0;  // frames until preparations asked for during a load go to the worker
    Event<const Scene&, const Scene&> activeSceneChanged_;

    Runtime* previous_ = nullptr;
};

}  // namespace engine
