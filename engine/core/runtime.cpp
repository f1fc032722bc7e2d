/*
 * Runs the game world: the frame, component hooks, the life of objects, and scene loads. Tick
 * advances time and runs fixed steps, starts, updates, routines, late updates and rendering in
 * that order; queued destruction and a pending scene load come after these. Objects are owned by
 * objects_, while the hook lists and pendingStart_ hold plain pointers. Destroying a component
 * sets its entries there to null instead of erasing them, so loops in progress keep their indexes,
 * and the gaps are closed later. Hooks run through a catch that logs, so one that throws does not
 * end the frame.
 */
#include "engine/core/runtime.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "engine/core/assets.h"
#include "engine/core/background_worker.h"
#include "engine/core/children_ahead.h"
#include "engine/core/component.h"
#include "engine/core/deferred_children.h"
#include "engine/core/game_object.h"
#include "engine/core/json_reader.h"
#include "engine/core/log.h"
#include "engine/core/scene_loader.h"
#include "engine/core/template.h"

namespace engine {

namespace {
Runtime* g_current = nullptr;
}

// What a scene file looked like on disk when it was read. A stamp taken
// long enough after the file's last write is trusted to mean "unchanged"
// while its path, size and write time stay the same, so a reload need not
// read and compare the whole file again. A file written just before it was
// read may be written again within the same clock tick without its write
// time moving, so such a stamp is never trusted.
struct SceneFileStamp {
    std::filesystem::path path;
    std::uintmax_t size = 0;
    std::filesystem::file_time_type written{};
    bool trusted = false;

    // When the file's size or write time cannot be read, the stamp comes back untrusted, which
    // makes PerformLoad read the text.
    static SceneFileStamp Of(const std::filesystem::path& path) {
        SceneFileStamp stamp;
        std::error_code failed;
        stamp.size = std::filesystem::file_size(path, failed);
        if (failed) return stamp;
        stamp.written = std::filesystem::last_write_time(path, failed);
        if (failed) return stamp;
        stamp.path = path;
        // A file written 1 second ago gives an untrusted stamp, one written 3 seconds ago a
        // trusted one.
        stamp.trusted = std::filesystem::file_time_type::clock::now() - stamp.written > std::chrono::seconds(2);
        return stamp;
    }
    bool Unchanged(const SceneFileStamp& now) const {
        return trusted && now.trusted && path == now.path && size == now.size && written == now.written;
    }
};

// One cached scene file, found again by its name in parsedScenes_. The description is shared, so
// replacing it here leaves it intact for others that still hold it.
struct Runtime::ParsedScene {
    std::string file;
    std::shared_ptr<const PreparedScene> prepared;  // with the text it was read from
    SceneFileStamp stamp;                            // of the file that text came from
};

// Runtimes nest: the newest becomes current and the destructor restores the one before it, so they
// must be destroyed in reverse order of construction.
Runtime::Runtime() : previous_(g_current) {
    g_current = this;
    for (auto& list : hookLists_) list.reserve(256);
    pendingStart_.reserve(64);
    destroyQueue_.reserve(64);
}

Runtime::~Runtime() {
    // Preparations never used: work not started is dropped, work under way
    // keeps what it needs, and what was built is let go on the worker,
    // whose heap it came from, rather than here.
    bool worked = false;
    for (const auto& a : ahead_) {
        a->job().Drop();
        worked = worked || a->job().submitted();
    }
    if (worked) {
        auto unused = std::make_shared<std::vector<std::unique_ptr<ChildrenAhead>>>(std::move(ahead_));
        BackgroundWorker::Submit(std::make_shared<BackgroundJob>([unused = std::move(unused)] {}));
    }
    ahead_.clear();
    routines_.StopEverything();
    // Roots are gathered first because DestroyNow erases from objects_, which would upset a loop
    // over it. Children go with their root.
    std::vector<GameObject*> roots;
    for (const auto& o : objects_)
        if (!o->transform()->parent()) roots.push_back(o.get());
    for (GameObject* root : roots) DestroyNow(*root);
    objects_.clear();
    // Services go last: objects being destroyed still talk to them.
    while (!services_.empty()) services_.pop_back();
    g_current = previous_;
}

// Needs a live runtime, as does every function below that goes through it; HasCurrent tells
// whether there is one.
Runtime& Runtime::Current() { return *g_current; }
bool Runtime::HasCurrent() { return g_current != nullptr; }

namespace {
// Logs the exception being handled, which a hook of `component` threw.
[[gnu::noinline]] void LogHookException(Component& component) {
    try {
        throw;
    } catch (const std::exception& e) {
        Log::Exception(e, &component);
    } catch (...) {
        Log::Exception("unknown exception in a hook", &component);
    }
}
}  // namespace

void Runtime::Dispatch(void (Component::*hook)(), Component& component) {
    try {
        (component.*hook)();
    } catch (...) {
        LogHookException(component);
    }
}

namespace {
// Hook list index of each frame hook.
constexpr int kFixedUpdateList = 0, kUpdateList = 1, kLateUpdateList = 2;
}  // namespace

// Enters the component in the list of each frame hook it declares, then calls Awake. Bit n of
// frameHooks_ stands for list n, so 0b110 joins the Update and LateUpdate lists. The slot stored
// for each list lets ForgetAwake find the entry without a search.
void Runtime::OnAwake(Component& component) {
    component.awake_ = true;
    component.frameHooks_ = component.declaredFrameHooks();
    for (int list = 0; list < Component::kFrameHookCount; ++list) {
        if (!(component.frameHooks_ & (1u << list))) continue;
        auto& hooked = hookLists_[static_cast<size_t>(list)];
        component.hookSlots_[static_cast<size_t>(list)] = static_cast<int>(hooked.size());
        hooked.push_back(&component);
    }
    // Queued before Awake runs, so a component whose Awake throws still gets its Start.
    pendingStart_.push_back(&component);
    Dispatch(&Component::Awake, component);
}

// ---------------------------------------------------------------- frame

void Runtime::Tick(double realSeconds) {
    // The negated comparison also catches NaN, which fails every ordered comparison. Bad input
    // becomes a frame of zero length.
    if (!(realSeconds >= 0.0) || !std::isfinite(realSeconds)) realSeconds = 0.0;
    input_.BeginFrame();

    // The cap keeps a long stall from turning into one huge step. With a cap of 0.1, a stall of 2
    // seconds advances unscaledTime by 0.1 but realtimeSinceStartup by the full 2.
    const float unscaled = static_cast<float>(std::min(realSeconds, static_cast<double>(time_.maximumDeltaTime)));
    time_.realtimeSinceStartup += realSeconds;
    time_.unscaledDeltaTime = unscaled;
    time_.deltaTime = unscaled * time_.timeScale;
    // Moves a fifth of the way to the new value each frame: from 0.010 with a delta of 0.020 it
    // becomes 0.012. The first frame has nothing to smooth from, hence the test before frameCount
    // is raised.
    time_.smoothDeltaTime = time_.frameCount == 0 ? time_.deltaTime
                                                  : time_.smoothDeltaTime + (time_.deltaTime - time_.smoothDeltaTime) * 0.2f;
    time_.time += time_.deltaTime;
    time_.unscaledTime += unscaled;
    ++time_.frameCount;

    // RunHook skips components that have not started, so one whose Start runs in this Tick gets
    // its first FixedUpdate in a later Tick, but its first Update in this one.
    RunFixedSteps();
    RunStarts();
    RunHook(&Component::Update, kUpdateList);
    routines_.ResumeAll();
    for (size_t i = 0; i < services_.size(); ++i) services_[i].service->AfterRoutines(time_);
    RunHook(&Component::LateUpdate, kLateUpdateList);
    for (size_t i = 0; i < services_.size(); ++i) services_[i].service->Render();

    ProcessDestroyQueue();
    if (pendingLoad_) {
        // Taken out before the load runs, so a LoadScene call made by a hook during the load is
        // kept as a new request for the next frame.
        PendingLoad load = std::move(*pendingLoad_);
        pendingLoad_.reset();
        PerformLoad(load.buildIndex, load.name);
        // Hooks run by the load may have queued objects of their own; those still go in this
        // frame.
        ProcessDestroyQueue();
    }
    CompactComponents();
    // PerformLoad sets this count. A load made in this Tick is already counted down once here, so
    // a count of 2 hands the held work over at the end of the next Tick.
    if (aheadHeldFrames_ > 0 && --aheadHeldFrames_ == 0) SubmitAhead();
}

void Runtime::SubmitAhead() {
    for (auto it = ahead_.begin(); it != ahead_.end();) {
        if ((*it)->job().submitted() || BackgroundWorker::Submit((*it)->sharedJob()))
            ++it;
        else
            it = ahead_.erase(it);  // no worker after all: built in place when needed
    }
}

// Turns the scaled frame time into whole fixed steps and carries the rest over. With a step of
// 0.02, a frame of 0.05 runs two steps and leaves 0.01. A time scale of zero adds nothing, so
// fixed steps stop as well.
void Runtime::RunFixedSteps() {
    const double step = time_.fixedDeltaTime;
    fixedAccumulator_ += time_.deltaTime;
    // The small tolerance lets a step run when rounding left the sum a hair short of it. That can
    // push the remainder just below zero, which is why it is clamped after the loop. A step of
    // zero would never end the loop, so it is refused.
    while (step > 0.0 && fixedAccumulator_ + 1e-7 >= step) {
        fixedAccumulator_ -= step;
        // While this is set, Time::deltaTime and Time::time answer with the fixed step and the
        // fixed clock.
        time_.inFixedStep = true;
        time_.fixedTime += step;
        RunHook(&Component::FixedUpdate, kFixedUpdateList);
        for (size_t i = 0; i < services_.size(); ++i) services_[i].service->PhysicsStep(time_.fixedDeltaTime);
        time_.inFixedStep = false;
    }
    if (fixedAccumulator_ < 0.0) fixedAccumulator_ = 0.0;
}

void Runtime::RunStarts() {
    // Starts may wake more components; those start next frame.
    const size_t count = pendingStart_.size();
    // Components that cannot start yet are moved to the front of the same vector; kept never
    // passes i, so no unread entry is overwritten.
    size_t kept = 0;
    for (size_t i = 0; i < count; ++i) {
        // Read by index each time, because a Start hook may add components and reallocate the
        // vector. Entries of destroyed components are null.
        Component* c = pendingStart_[i];
        if (!c || c->destroyed_ || c->started_) continue;
        if (!c->isActiveAndEnabled()) {
            pendingStart_[kept++] = c;  // starts when first enabled
            continue;
        }
        // Set before the call, so a Start that throws is not tried again.
        c->started_ = true;
        Dispatch(&Component::Start, *c);
    }
    // Move entries added during the loop down behind the kept ones.
    std::move(pendingStart_.begin() + static_cast<long>(count), pendingStart_.end(),
              pendingStart_.begin() + static_cast<long>(kept));
    // With 5 entries at first, 2 of them kept and 1 added meanwhile, the added one moves to index
    // 2 and the size becomes 3.
    pendingStart_.resize(kept + (pendingStart_.size() - count));
}

void Runtime::RunHook(void (Component::*hook)(), int list) {
    // Components woken by a hook join the list behind the snapshot: their
    // first call is next frame.
    const std::vector<Component*>& hooked = hookLists_[static_cast<size_t>(list)];
    const size_t count = hooked.size();
    for (size_t i = 0; i < count; ++i) {
        Component* c = hooked[i];
        // Checked right before each call, so a component that an earlier hook of this pass
        // disabled or destroyed is left out.
        if (!c || !c->started_ || c->destroyed_ || !c->enabled_ || !c->gameObject_->activeInHierarchy()) continue;
        // Dispatch, in the loop: most of a frame's calls come this way.
        try {
            (c->*hook)();
        } catch (...) {
            LogHookException(*c);
        }
    }
}

// Closes the gaps ForgetAwake left, keeping the order of calls, and renumbers the slots: in a list
// of A, null, B, the slot of B goes from 2 to 1. Entries move, so it must not run while RunHook
// walks a list; Tick calls it after all hooks.
void Runtime::CompactComponents() {
    if (!componentsRemoved_) return;
    componentsRemoved_ = false;
    for (size_t list = 0; list < hookLists_.size(); ++list) {
        auto& hooked = hookLists_[list];
        size_t kept = 0;
        for (Component* c : hooked) {
            if (!c) continue;
            c->hookSlots_[list] = static_cast<int>(kept);
            hooked[kept++] = c;
        }
        hooked.resize(kept);
    }
}

// A negative slot means the component has no entry in that list, so calling this twice does no
// harm. The entry is set to null rather than erased, because erasing would shift the slots of all
// components behind it and the indexes of a running RunHook.
void Runtime::ForgetAwake(Component& c) {
    for (size_t list = 0; list < hookLists_.size(); ++list) {
        int& slot = c.hookSlots_[list];
        if (slot < 0) continue;
        hookLists_[list][static_cast<size_t>(slot)] = nullptr;
        slot = -1;
        componentsRemoved_ = true;
    }
}

// ------------------------------------------------------------ contacts

void Runtime::SendTriggerEnter(Component& to, Collider& other) {
    // A std::exception from the handler is logged with the receiver as context and goes no
    // further, so the caller can carry on with its other contacts.
    try {
        to.OnTriggerEnter(other);
    } catch (const std::exception& e) {
        Log::Exception(e, &to);
    }
}
void Runtime::SendTriggerExit(Component& to, Collider& other) {
    try {
        to.OnTriggerExit(other);
    } catch (const std::exception& e) {
        Log::Exception(e, &to);
    }
}
void Runtime::SendCollisionEnter(Component& to, const Collision& collision) {
    try {
        to.OnCollisionEnter(collision);
    } catch (const std::exception& e) {
        Log::Exception(e, &to);
    }
}

// ------------------------------------------------------------- objects

GameObject* Runtime::CreateObject(std::string_view name, Transform* parent) {
    // The object belongs to objects_; the pointer returned is only borrowed and ends with
    // DestroyNow.
    auto owned = std::unique_ptr<GameObject>(new GameObject(*this, name, activeScene_.handle));
    GameObject* object = owned.get();
    objects_.push_back(std::move(owned));
    if (parent) object->transform()->SetParent(parent, false);
    object->live_ = true;
    const GameObject* p = parent ? parent->gameObject() : nullptr;
    object->RefreshActive(p ? p->activeInHierarchy() : true);
    return object;
}

// Unlike CreateObject, leaves the object neither marked live nor refreshed. Activate does both
// once the whole tree stands, so hooks do not meet a half-built one.
GameObject* Runtime::CreateStaged(std::string_view name, Transform* parent, int sceneHandle) {
    auto owned = std::unique_ptr<GameObject>(new GameObject(*this, name, sceneHandle));
    GameObject* object = owned.get();
    objects_.push_back(std::move(owned));
    if (parent) object->transform()->SetParent(parent, false);
    object->sceneHandle_ = sceneHandle;
    return object;
}

void Runtime::Activate(GameObject& root) {
    // Mark the whole subtree live, then run the activation hooks.
    std::vector<GameObject*> stack{&root};
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        o->live_ = true;
        for (Transform* child : o->transform()->children_) stack.push_back(child->gameObject());
    }
    const Transform* parent = root.transform()->parent();
    // Under an inactive parent the root stays inactive in the hierarchy, whatever its own setting.
    root.RefreshActive(parent ? parent->gameObject()->activeInHierarchy() : true);
}

void Runtime::BuildDeferredChildren(GameObject& owner) {
    if (!owner.deferred_) return;
    // Taken from the owner first, so a nested call for the same owner during the build returns at
    // once instead of building the children twice.
    const std::unique_ptr<DeferredChildren> deferred = std::move(owner.deferred_);
    auto prepared = std::find_if(ahead_.begin(), ahead_.end(), [&deferred](const auto& a) {
        return a->scene() == deferred->scene.get() && a->owner() == deferred->entry;
    });
    if (prepared != ahead_.end()) {
        const std::unique_ptr<ChildrenAhead> ahead = std::move(*prepared);
        ahead_.erase(prepared);
        ahead->job().Finish();  // waits for the worker, or does the work here if it has not begun
        ahead->Install(*this);
    }
    // The build appends to objects_, so everything from this index on is new.
    const size_t first = objects_.size();
    const std::string error = SceneLoader::BuildDeferred(*this, owner, *deferred);
    if (!error.empty()) Log::Error(error);
    // An eager build makes an object's subtree right after the object, so
    // the new objects move up behind their owner: walks in creation order
    // (Find, FindWithTag, objects()) meet them where they would have.
    const auto begin = objects_.begin();
    const auto ownerAt = std::find_if(begin, begin + static_cast<long>(first),
                                      [&owner](const std::unique_ptr<GameObject>& o) { return o.get() == &owner; });
    if (ownerAt == begin + static_cast<long>(first)) return;  // not ours: cannot happen
    // With objects A, owner, B, X, Y, where X and Y are new, the result is A, owner, X, Y, B, and
    // builtEnd points at B.
    const auto builtEnd = std::rotate(ownerAt + 1, begin + static_cast<long>(first), objects_.end());
    // Activate may have walked the tree before these objects existed, so they take over the
    // owner's live state here.
    if (owner.live_)
        for (auto it = ownerAt + 1; it != builtEnd; ++it) (*it)->live_ = true;
}

// Returns true when a preparation for the owner's children exists or has been accepted, and false
// when there is nothing deferred or no worker to take it. False costs only time:
// BuildDeferredChildren then does all the work itself.
bool Runtime::PrepareAhead(GameObject& owner) {
    const DeferredChildren* deferred = owner.deferred_.get();
    if (!deferred || !BackgroundWorker::Available()) return false;
    for (const auto& a : ahead_)
        if (a->scene() == deferred->scene.get() && a->owner() == deferred->entry) return true;
    constexpr size_t kKept = 2;
    // New entries go to the back, so the one dropped is the oldest.
    if (ahead_.size() >= kKept) ahead_.erase(ahead_.begin());
    const Transform& frame = *owner.transform();
    const AheadPose pose{frame.position(), frame.rotation(), frame.lossyScale()};
    ahead_.push_back(std::make_unique<ChildrenAhead>(deferred->scene, *deferred->entry, pose));
    if (aheadHeldFrames_ > 0) return true;  // handed over once the load is done
    if (BackgroundWorker::Submit(ahead_.back()->sharedJob())) return true;
    ahead_.pop_back();
    return false;
}

const std::vector<std::unique_ptr<GameObject>>& Runtime::objects() const {
    auto& self = const_cast<Runtime&>(*this);
    // Children just built are moved in right behind their owner, so this loop reaches them next
    // and builds their own deferred children too. Indexes are used because building reallocates
    // the vector.
    for (size_t i = 0; i < objects_.size(); ++i)
        if (objects_[i]->deferred_) self.BuildDeferredChildren(*objects_[i]);
    return objects_;
}

// Builds the copy staged and then activates it, in the parent's scene or, without a parent, in the
// active one. A template that fails to build is logged and gives null.
GameObject* Runtime::Instantiate(const Template& source, Transform* parent) {
    LoadResult result = SceneLoader::BuildObject(*this, source.description(), "templates/" + source.name() + ".json",
                                                 parent, parent ? parent->gameObject()->sceneHandle() : activeScene_.handle);
    if (!result.ok()) {
        Log::Error(result.error);
        return nullptr;
    }
    GameObject* root = result.roots.front();
    Activate(*root);
    return root;
}

GameObject* Runtime::Instantiate(const Template& source, Vector3 position, Quaternion rotation, Transform* parent) {
    LoadResult result = SceneLoader::BuildObject(*this, source.description(), "templates/" + source.name() + ".json",
                                                 parent, parent ? parent->gameObject()->sceneHandle() : activeScene_.handle);
    if (!result.ok()) {
        Log::Error(result.error);
        return nullptr;
    }
    GameObject* root = result.roots.front();
    // Placed before activation, so Awake already sees the final position.
    root->transform()->SetPositionAndRotation(position, rotation);
    Activate(*root);
    return root;
}

// Only marks and queues the object; ProcessDestroyQueue does the work at the end of the frame.
// Null and repeated requests are ignored, so an object is queued at most once.
void Runtime::Destroy(Object* object) {
    if (!object || object->destroyRequested_) return;
    if (auto* c = dynamic_cast<Component*>(object); c && c == c->transform()) {
        Log::Error("A transform cannot be destroyed on its own; destroy its object", c);
        return;
    }
    object->destroyRequested_ = true;
    destroyQueue_.push_back(object);
}

void Runtime::DestroyImmediate(GameObject* object) {
    if (object) DestroyNow(*object);
}

void Runtime::ProcessDestroyQueue() {
    // Destruction hooks may ask for more; keep going until none is left.
    while (!destroyQueue_.empty()) {
        Object* object = destroyQueue_.front();
        // Removed before the destruction starts, because DestroyNow edits this queue and hooks may
        // append to it.
        destroyQueue_.erase(destroyQueue_.begin());
        if (auto* go = dynamic_cast<GameObject*>(object)) {
            DestroyNow(*go);
        } else if (auto* c = dynamic_cast<Component*>(object)) {
            DestroyComponentNow(*c);
        }
    }
}

// Lists parents before their children. The vector is also the work queue and is read from index 0,
// so it must be passed in empty.
void Runtime::CollectSubtree(GameObject& root, std::vector<GameObject*>& out) {
    // Deferred children are never awake: they go with their owner unbuilt.
    out.push_back(&root);
    for (size_t i = 0; i < out.size(); ++i)
        for (Transform* child : out[i]->transform()->children_) out.push_back(child->gameObject());
}

// Destroys the object and everything below it in two passes. Every component is disabled and every
// routine stopped before the first OnDestroy runs, so OnDestroy hooks find the whole subtree
// already inactive. Memory is freed only at the end.
void Runtime::DestroyNow(GameObject& root) {
    std::vector<GameObject*> subtree;
    CollectSubtree(root, subtree);
    for (GameObject* o : subtree) {
        for (size_t i = 0; i < o->components_.size(); ++i) {
            Component& c = *o->components_[i];
            // OnDisable answers an earlier OnEnable. The flag is cleared before the call, so
            // nested destruction does not send it twice.
            if (c.enableCalled_) {
                c.enableCalled_ = false;
                Dispatch(&Component::OnDisable, c);
            }
        }
        routines_.StopAllOnObject(*o);
        o->activeInHierarchy_ = false;
    }
    for (GameObject* o : subtree) {
        for (size_t i = 0; i < o->components_.size(); ++i) {
            Component& c = *o->components_[i];
            if (c.destroyed_) continue;
            c.destroyed_ = true;
            // A component that was never awake gets no OnDestroy.
            if (c.awake_) Dispatch(&Component::OnDestroy, c);
            ForgetAwake(c);
        }
        o->live_ = false;
    }
    // What the queues still hold of the dead goes in one pass each, before
    // anything is freed: per component it made unloading a big scene
    // quadratic in the number of components waiting to start.
    for (Component*& c : pendingStart_)
        if (c && c->destroyed_) c = nullptr;
    std::erase_if(destroyQueue_, [](Object* p) {
        if (!p) return true;
        if (auto* c = dynamic_cast<Component*>(p)) return c->destroyed_;
        auto* o = dynamic_cast<GameObject*>(p);
        return o && !o->live_ && o->components_[0]->destroyed_;
    });
    // Done before the objects are freed, so a surviving parent does not keep a pointer to a dead
    // child.
    root.transform()->DetachFromParent();
    // Staged objects are not live either; the destroyed first component tells the dead from those
    // still being built.
    std::erase_if(objects_, [](const std::unique_ptr<GameObject>& o) { return !o->live_ && o->components_[0]->destroyed_; });
}

void Runtime::DestroyComponentNow(Component& c) {
    GameObject* owner = c.gameObject_;
    if (c.enableCalled_) {
        c.enableCalled_ = false;
        Dispatch(&Component::OnDisable, c);
    }
    routines_.StopAllOf(c);
    if (!c.destroyed_) {
        c.destroyed_ = true;
        if (c.awake_) Dispatch(&Component::OnDestroy, c);
    }
    ForgetAwake(c);
    // Set to null rather than erased, since this can happen while RunStarts is walking the vector
    // by index.
    std::replace(pendingStart_.begin(), pendingStart_.end(), &c, static_cast<Component*>(nullptr));
    // This frees the component, so it has to come last; c must not be used afterwards.
    std::erase_if(owner->components_, [&c](const std::unique_ptr<Component>& p) { return p.get() == &c; });
}

// Works on the whole tree from the root down, even when given a child. PerformLoad unloads only
// roots that carry the previous scene's handle, so the new handle is what keeps these objects.
void Runtime::DontDestroyOnLoad(GameObject* object) {
    if (!object) return;
    Transform* root = object->transform()->root();
    std::vector<GameObject*> subtree;
    CollectSubtree(*root->gameObject(), subtree);
    for (GameObject* o : subtree) o->sceneHandle_ = kPersistentScene;
}

void Runtime::RootsOf(int sceneHandle, std::vector<GameObject*>& out) const {
    // Staged objects are not live and so are left out, even if they carry the handle.
    for (const auto& o : objects_)
        if (o->live_ && o->sceneHandle_ == sceneHandle && !o->transform()->parent()) out.push_back(o.get());
}

// -------------------------------------------------------------- scenes

const std::vector<std::string>& Runtime::buildList() {
    if (buildList_) return *buildList_;
    // Filled in before reading, so a failed read leaves an empty list in place; the error is
    // logged once and the file is not tried again.
    buildList_.emplace();
    std::string error;
    std::optional<std::string> text = Assets::ReadText("build.json", &error);
    if (!text) {
        Log::Error("Cannot read the build list: " + error);
        return *buildList_;
    }
    try {
        const Json list = ReadJson(*text);
        for (const Json& name : list.at("scenes")) buildList_->push_back(name.get<std::string>());
    } catch (const std::exception& e) {
        // Drops names read before the error, so the list is either complete or empty.
        buildList_->clear();
        Log::Error(std::string("assets/build.json: malformed build list: ") + e.what());
    }
    return *buildList_;
}

int Runtime::ResolveBuildIndex(std::string_view name) {
    const auto& list = buildList();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == name) return static_cast<int>(i);
    return -1;
}

// Only noted here and carried out at the end of Tick, where a later request in the same frame
// replaces an earlier one. LoadSceneNow loads within the call instead.
void Runtime::LoadScene(int buildIndex) { pendingLoad_ = PendingLoad{buildIndex, {}}; }
void Runtime::LoadScene(std::string_view name) { pendingLoad_ = PendingLoad{-1, std::string(name)}; }
bool Runtime::LoadSceneNow(int buildIndex) { return PerformLoad(buildIndex, {}); }
bool Runtime::LoadSceneNow(std::string_view name) { return PerformLoad(-1, std::string(name)); }

// Loads by name, or by build index when the name is empty. The new scene is built in full, staged,
// before the old one is touched, so each failure returns false with the old scene still running.
bool Runtime::PerformLoad(int buildIndex, const std::string& requestedName) {
    // The worker would only contend with the load (and the Start hooks of
    // its first frame) for the allocator: work asked for now waits.
    aheadHeldFrames_ = kAheadHeldFrames;
    std::string name = requestedName;
    if (name.empty()) {
        const auto& list = buildList();
        if (buildIndex < 0 || buildIndex >= static_cast<int>(list.size())) {
            Log::Error("Scene with build index " + std::to_string(buildIndex) + " is not in the build list");
            return false;
        }
        name = list[static_cast<size_t>(buildIndex)];
    } else {
        // A scene missing from the build list can still be loaded by name; its index is then -1.
        buildIndex = ResolveBuildIndex(name);
    }
    const std::string file = "scenes/" + name + ".json";
    // Reloading an unchanged file builds from the description parsed last time.
    auto found = std::find_if(parsedScenes_.begin(), parsedScenes_.end(),
                              [&file](const auto& p) { return p->file == file; });
    ParsedScene* parsed = found == parsedScenes_.end() ? nullptr : found->get();
    const std::optional<std::filesystem::path> path = Assets::Resolve(file);
    // Taken before the text is read. If the file is written in between, the stored stamp is the
    // older one and the next load notices the difference.
    const SceneFileStamp stamp = path ? SceneFileStamp::Of(*path) : SceneFileStamp{};
    if (!parsed || !parsed->stamp.Unchanged(stamp)) {
        std::string error;
        std::optional<std::string> text = Assets::ReadText(file, &error);
        if (!text) {
            Log::Error("Cannot load scene \"" + name + "\": " + error);
            return false;
        }
        // Same text under a new stamp, as after saving without changes: the parsed description
        // stays and only the stamp is renewed.
        if (parsed && parsed->prepared->text() == *text) {
            parsed->stamp = stamp;
        } else {
            // Built in a local first, so text that fails to parse neither replaces the cached
            // description nor adds a cache entry.
            std::shared_ptr<const PreparedScene> prepared;
            try {
                prepared = std::make_shared<const PreparedScene>(std::move(*text));
            } catch (const Json::parse_error& e) {
                Log::Error(file + ": not valid JSON at byte " + std::to_string(e.byte) + ": " + e.what());
                return false;
            } catch (const Json::exception& e) {  // a number too large for a double
                Log::Error(file + ": not usable JSON: " + e.what());
                return false;
            }
            if (!parsed) parsed = parsedScenes_.emplace_back(std::make_unique<ParsedScene>(ParsedScene{file, {}, {}})).get();
            parsed->prepared = std::move(prepared);
            parsed->stamp = stamp;
        }
    }
    // Each load gets a fresh handle, which keeps old and new objects apart even when the same
    // scene is reloaded.
    const int handle = nextSceneHandle_++;
    LoadResult built = SceneLoader::BuildScene(*this, parsed->prepared, file, handle);
    if (!built.ok()) {
        Log::Error(built.error);
        return false;
    }

    // Services are told while the old scene's objects still exist.
    for (size_t i = 0; i < services_.size(); ++i) services_[i].service->BeforeSceneUnload();
    const Scene previous = activeScene_;
    std::vector<GameObject*> oldRoots;
    RootsOf(previous.handle, oldRoots);
    for (GameObject* root : oldRoots)
        if (Object::IsAlive(root->id())) DestroyNow(*root);

    // Switched before activation, so Awake hooks already see the new scene and objects they create
    // belong to it.
    activeScene_ = Scene{handle, buildIndex, name};
    for (GameObject* root : built.roots)
        if (Object::IsAlive(root->id())) Activate(*root);
    // Listeners run after the new objects are awake but before their Start, which waits for the
    // next RunStarts.
    activeSceneChanged_.Invoke(previous, activeScene_);
    return true;
}

// ------------------------------------------------------ static façades

namespace Time {
// Inside a fixed step this gives the fixed step length, so movement code works unchanged in
// FixedUpdate and Update.
float deltaTime() {
    const TimeState& t = Runtime::Current().time();
    return t.inFixedStep ? t.fixedDeltaTime : t.deltaTime;
}
float unscaledDeltaTime() {
    const TimeState& t = Runtime::Current().time();
    return t.inFixedStep ? t.fixedDeltaTime : t.unscaledDeltaTime;
}
float smoothDeltaTime() { return Runtime::Current().time().smoothDeltaTime; }
float fixedDeltaTime() { return Runtime::Current().time().fixedDeltaTime; }
void SetFixedDeltaTime(float seconds) {
    // Values of 0.0001 or less, infinity and NaN are ignored and the old step stays, which also
    // bounds the number of steps a frame can ask for.
    if (seconds > 0.0001f && std::isfinite(seconds)) Runtime::Current().time().fixedDeltaTime = seconds;
}
float timeScale() { return Runtime::Current().time().timeScale; }
void SetTimeScale(float scale) {
    // Negative, infinite and NaN scales become zero, which pauses scaled time.
    Runtime::Current().time().timeScale = (std::isfinite(scale) && scale > 0.0f) ? scale : 0.0f;
}
float time() {
    const TimeState& t = Runtime::Current().time();
    return static_cast<float>(t.inFixedStep ? t.fixedTime : t.time);
}
float unscaledTime() { return static_cast<float>(Runtime::Current().time().unscaledTime); }
float realtimeSinceStartup() { return static_cast<float>(Runtime::Current().time().realtimeSinceStartup); }
long long frameCount() { return Runtime::Current().time().frameCount; }
}  // namespace Time

namespace SceneManager {
void LoadScene(int buildIndex) { Runtime::Current().LoadScene(buildIndex); }
void LoadScene(std::string_view name) { Runtime::Current().LoadScene(name); }
Scene GetActiveScene() { return Runtime::Current().activeScene(); }
int sceneCountInBuildSettings() { return static_cast<int>(Runtime::Current().buildList().size()); }
Event<const Scene&, const Scene&>& activeSceneChanged() { return Runtime::Current().activeSceneChanged(); }
}  // namespace SceneManager

void DontDestroyOnLoad(GameObject* object) { Runtime::Current().DontDestroyOnLoad(object); }

}  // namespace engine
