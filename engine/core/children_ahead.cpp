/*
 * Walks the description of an object's children inside a background job, deriving each child's
 * world pose from its parent's and calling the builder registered for each component type. The job
 * writes only to a Work object that it shares with ChildrenAhead, so either side may go first.
 * Install() then hands the results over on the runtime's thread, once the job has ended. The
 * builder table has no lock, so registration has to be over before the first job runs.
 */
#include "engine/core/children_ahead.h"

#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>

#include "engine/core/background_worker.h"
#include "engine/core/field_codecs.h"
#include "engine/core/json_reader.h"
#include "engine/core/scene_loader.h"

namespace engine {

namespace {

// An axis with zero scale gives 0 instead of infinity or NaN: {4, 6, 1} divided by {2, 0, 1} is
// {2, 0, 1}.
Vector3 SafeDivide(Vector3 v, Vector3 s) {
    return {s.x != 0 ? v.x / s.x : 0.0f, s.y != 0 ? v.y / s.y : 0.0f, s.z != 0 ? v.z / s.z : 0.0f};
}

// Builders by component type; filled while the program starts, read after.
std::unordered_map<std::string, AheadBuilder>& Builders() {
    static std::unordered_map<std::string, AheadBuilder> builders;
    return builders;
}

const Json* Member(const Json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

constexpr int kMaxDepth = 64;

}  // namespace

// Scales the local position, rotates it, then adds the parent's position. Under an unrotated
// parent at (10, 0, 0) with scale 2, a child at local (1, 0, 0) lands at (12, 0, 0). The order of
// operations matters, as the floats must equal those of Transform.
AheadPose AheadPose::Child(Vector3 localPosition, Quaternion localRotation, Vector3 localScale) const {
    AheadPose child;
    child.position = position + rotation * Vector3::Scale(scale, localPosition);
    child.rotation = (rotation * localRotation).normalized();
    child.scale = Vector3::Scale(scale, localScale);
    return child;
}

Vector3 AheadPose::TransformPoint(Vector3 local) const { return position + rotation * Vector3::Scale(scale, local); }

// Undoes TransformPoint in reverse order: position, rotation, then scale. A point cannot be
// recovered along an axis whose scale is zero.
Vector3 AheadPose::InverseTransformPoint(Vector3 world) const {
    return SafeDivide(Quaternion::Inverse(rotation) * (world - position), scale);
}

// Registering a type a second time replaces its earlier builder.
void RegisterAheadBuilder(std::string_view componentType, AheadBuilder builder) {
    Builders()[std::string(componentType)] = builder;
}

struct ChildrenAhead::Work {
    // Shared ownership keeps the parsed scene alive, and with it the entry that `owner` points
    // into, for as long as the job may read it.
    std::shared_ptr<const PreparedScene> scene;
    const Json* owner = nullptr;
    AheadPose ownerPose;
    // Filled only when the children were left as unparsed text; `built` may come from entries in
    // here, so it has to outlive the walk.
    std::unique_ptr<const Json> children;
    std::vector<std::unique_ptr<AheadResult>> built;

    void Run() {
        const Json* list = nullptr;
        if (const SkippedChildren* text = scene->Skipped(*owner)) {
            try {
                children = std::make_unique<const Json>(ReadJson(text->text));
            } catch (const std::exception&) {
                return;  // the load reads it again and reports where
            }
            list = children.get();
        } else {
            list = Member(*owner, "children");
        }
        if (!list || !list->is_array()) return;
        // The owner's direct children start at depth 0, so entries are visited down to depth 64
        // and anything deeper is left to be built in place.
        for (const Json& child : list->get_ref<const Json::array_t&>()) Walk(child, ownerPose, 0);
    }

    void Walk(const Json& entry, const AheadPose& parent, int depth) {
        // A template's objects and an inactive object's components are not
        // woken by the build, so nothing of theirs is needed.
        if (depth > kMaxDepth || !entry.is_object() || Member(entry, "template")) return;
        // A missing "active" counts as active, while any value other than a true boolean skips the
        // entry together with its descendants.
        if (const Json* active = Member(entry, "active"); active && !(active->is_boolean() && active->get<bool>()))
            return;
        AheadPose pose;
        // The values are read in full before the pose is used. A fault in any of them abandons
        // this entry and everything below it, because the descendants' poses would be derived from
        // a wrong one.
        try {
            AheadBindContext ctx;
            Vector3 position{};
            Quaternion rotation{};
            Vector3 scale{1, 1, 1};
            if (const Json* p = Member(entry, "position")) FieldCodec<Vector3>::Read(*p, position, ctx);
            if (const Json* r = Member(entry, "rotation")) {
                FieldCodec<Quaternion>::Read(*r, rotation, ctx);
                rotation = rotation.normalized();
            }
            if (const Json* s = Member(entry, "scale")) {
                // A single number is a uniform scale: 2 becomes {2, 2, 2}.
                if (s->is_number()) {
                    const float k = detail::ReadFloat(*s, ctx);
                    scale = {k, k, k};
                } else {
                    FieldCodec<Vector3>::Read(*s, scale, ctx);
                }
            }
            // Child() normalizes the product only; a root keeps its values as set.
            pose = parent.Child(position, rotation, scale);
        } catch (const std::exception&) {
            return;
        }
        if (const Json* components = Member(entry, "components"); components && components->is_array()) {
            const auto& builders = Builders();
            for (const Json& component : components->get_ref<const Json::array_t&>()) {
                const Json* type = component.is_object() ? Member(component, "type") : nullptr;
                if (!type || !type->is_string()) continue;
                auto builder = builders.find(type->get_ref<const std::string&>());
                if (builder == builders.end()) continue;
                // Caught for each component separately, so one failed builder costs only its own
                // result and the walk goes on to the siblings and children.
                try {
                    if (auto result = builder->second(AheadEntry{entry, component, pose}))
                        built.push_back(std::move(result));
                } catch (const std::exception&) {
                    // Built in place when the component wakes, faults reported there.
                }
            }
        }
        if (const Json* list = Member(entry, "children"); list && list->is_array())
            for (const Json& child : list->get_ref<const Json::array_t&>()) Walk(child, pose, depth + 1);
    }
};

ChildrenAhead::ChildrenAhead(std::shared_ptr<const PreparedScene> scene, const Json& owner, AheadPose ownerPose)
    : work_(std::make_shared<Work>()) {
    work_->scene = std::move(scene);
    work_->owner = &owner;
    work_->ownerPose = ownerPose;
    // The closure holds its own reference to Work and not `this`, so the job can finish filling it
    // after this object is destroyed.
    job_ = std::make_shared<BackgroundJob>([work = work_] { work->Run(); });
}

ChildrenAhead::~ChildrenAhead() {
    // Not needed after all: a job not started is dropped; one under way
    // ends on the worker, which keeps what it fills.
    job_->Drop();
}

const PreparedScene* ChildrenAhead::scene() const { return work_->scene.get(); }
const Json* ChildrenAhead::owner() const { return work_->owner; }

// Does nothing for a job that was dropped or has not ended, so the caller finishes the job first.
// Reading ran() takes the job lock, which makes the worker's writes visible to this thread.
void ChildrenAhead::Install(Runtime& runtime) {
    if (!job_->ran()) return;
    if (work_->children) work_->scene->AdoptChildren(*work_->owner, std::move(work_->children));
    // Results go in by the order of the walk: an object's components as listed, then those of its
    // children.
    for (auto& result : work_->built) result->Install(runtime);
    // Emptied so that a second call does not install the same results again.
    work_->built.clear();
}

}  // namespace engine
