#pragma once
// Preparing an inactive object's deferred children (scene_loader.h) while
// the game goes on, so that building them later finds the costly parts
// done: Runtime::PrepareAhead.
//
// On the background worker the children's description is read from its
// text, and each component type that registered an AheadBuilder builds,
// from its entry and the world pose its object will have, what its Awake
// will look for (a road's geometry and collision shape). Just before the
// children are built, the runtime finishes the job (waiting for it if the
// worker has it, running it there and then if not) and installs the
// results, on its own thread, into caches keyed by their exact inputs: a
// result whose inputs no longer match what the children hold is never
// found, and a result missing for any reason means the work is done in
// place, with the faults reported as they always are.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/fields.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"

namespace engine {

class BackgroundJob;
class PreparedScene;
class Runtime;

// A world pose with Transform's arithmetic: derived from a parent's pose
// and local values, and applied to points, it gives the very floats the
// object's Transform would.
struct AheadPose {
    Vector3 position{};
    Quaternion rotation{};
    Vector3 scale{1, 1, 1};

    // The pose of a child with these local values (a local rotation as
    // Transform::SetLocalRotation keeps it: normalized).
    AheadPose Child(Vector3 localPosition, Quaternion localRotation, Vector3 localScale) const;
    Vector3 TransformPoint(Vector3 local) const;
    Vector3 InverseTransformPoint(Vector3 world) const;
    Vector3 TransformDirection(Vector3 local) const { return rotation * local; }
    Vector3 InverseTransformDirection(Vector3 world) const { return Quaternion::Inverse(rotation) * world; }
};

// Something built ahead, handed to the runtime on its own thread.
class AheadResult {
public:
    virtual ~AheadResult() = default;
    virtual void Install(Runtime& runtime) = 0;
};

// A component entry among the children, with its object's entry and the
// object's world pose once built.
struct AheadEntry {
    const Json& object;
    const Json& component;
    AheadPose pose;
};

// Reads values as the loader does, for builders: a fault throws LoadError
// (ending that prediction); warnings and references are passed over.
class AheadBindContext final : public BindContext {
public:
    void Warn(const std::string&) const override {}
    void DeferReference(std::string, std::function<void(GameObject*)>) override {}
};

// Runs on the worker: it may read its arguments and what never changes
// (registries filled at start-up), nothing else. Null when there is
// nothing to build or the inputs are unusable (the component reports that
// when it wakes, as it always does).
using AheadBuilder = std::unique_ptr<AheadResult> (*)(const AheadEntry& entry);
void RegisterAheadBuilder(std::string_view componentType, AheadBuilder builder);

// One preparation: the children of `owner` (an entry of `scene`) under an
// object at `ownerPose`.
class ChildrenAhead {
public:
    ChildrenAhead(std::shared_ptr<const PreparedScene> scene, const Json& owner, AheadPose ownerPose);
    ~ChildrenAhead();

    const PreparedScene* scene() const;
    const Json* owner() const;
    BackgroundJob& job() const { return *job_; }
    const std::shared_ptr<BackgroundJob>& sharedJob() const { return job_; }

    // On the runtime's thread, once the job has ended: hands over the
    // description read and everything built.
    void Install(Runtime& runtime);

private:
    struct Work;  // what the job reads and fills; the worker keeps it while it runs
    std::shared_ptr<Work> work_;
    std::shared_ptr<BackgroundJob> job_;
};

}  // namespace engine
