/*
 * Turns JSON scene, object and template descriptions into staged game objects, and decides which
 * children of inactive objects can wait. PreparedScene runs DeferralAnalysis over a description to
 * pick the entries whose children may be held back. Builder then walks the entries depth first,
 * while a FileScope per file gathers ids, references and warnings. References are resolved only
 * after the file's objects exist, so an entry can point at one further down. Held-back children
 * stay on their owner as DeferredChildren until BuildDeferred builds them, and a failed build
 * drops the objects it made and returns an error text.
 */
#include "engine/core/scene_loader.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <unordered_map>
#include <unordered_set>

#include "engine/core/component_registry.h"
#include "engine/core/deferred_children.h"
#include "engine/core/field_codecs.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/template.h"

namespace engine {

namespace {

// Shared by Builder, TemplateName and CollectEntryLabels, so that a template which contains itself
// ends the recursion in each of them. It counts template inside template; plain children do not
// add to it.
constexpr int kMaxTemplateDepth = 16;

// The ids and deferred references of one file (a scene or a template).
class FileScope final : public BindContext {
public:
    explicit FileScope(std::string file) : file_(std::move(file)) {}

    const std::string& file() const { return file_; }

    // Collects instead of logging at once, so a file that fails to build reports its error without
    // the warnings gathered before it. The method is const, which is why warnings_ is mutable.
    void Warn(const std::string& message) const override { warnings_.push_back(file_ + ": " + message); }

    void DeferReference(std::string reference, std::function<void(GameObject*)> resolve) override {
        // The current path is copied now because the walk has moved on by the time ResolveAll
        // runs, and the warning must still name the field that held the reference.
        deferred_.push_back({std::move(reference), path_, std::move(resolve)});
    }

    // Within one file the first object of a name keeps it, and an explicit id takes the key over
    // from a name. If an object named "Door" comes first and another has the id "Door", the key
    // ends up at the second; a later object merely named "Door" changes nothing. Two explicit ids
    // that are equal fail the file.
    void Name(const std::string& id, GameObject* object, bool explicitId) {
        auto [it, inserted] = ids_.try_emplace(id, object);
        if (!inserted && explicitId) {
            if (explicitIds_.count(id)) Fail("the id \"" + id + "\" is used twice");
            it->second = object;  // an explicit id beats a same-named object
        }
        if (explicitId) explicitIds_.insert({id, true});
    }

    // Must run after the file's last object is registered, or references to later entries would
    // come out empty. The callback also runs with null when nothing was found. A callback must not
    // defer another reference, since growing deferred_ would invalidate the loop over it.
    void ResolveAll() {
        for (Deferred& d : deferred_) {
            GameObject* target = Lookup(d.reference);
            if (!target) Warn(d.path + ": reference \"" + d.reference + "\" does not resolve; the field stays empty");
            d.resolve(target);
        }
        deferred_.clear();
    }

    void FlushWarnings() const {
        for (const std::string& w : warnings_) Log::Warning(w);
        warnings_.clear();
    }

    // Lets a build that starts in the middle of a file, as BuildDeferred does, report paths from
    // the file's root.
    void SetPath(std::string path) { path_ = std::move(path); }

private:
    // Only the part before the first slash is looked up among the file's ids and names; the rest
    // is a path below that object. "Door/Hinge/Pin" finds "Door" and then asks its transform for
    // "Hinge/Pin". Without a slash, substr takes the whole string and the object itself is the
    // answer.
    GameObject* Lookup(const std::string& reference) const {
        const size_t slash = reference.find('/');
        auto it = ids_.find(reference.substr(0, slash));
        if (it == ids_.end()) return nullptr;
        if (slash == std::string::npos) return it->second;
        Transform* t = it->second->transform()->Find(std::string_view(reference).substr(slash + 1));
        return t ? t->gameObject() : nullptr;
    }

    struct Deferred {
        std::string reference;
        std::string path;
        std::function<void(GameObject*)> resolve;
    };
    std::string file_;
    // Holds ids and names in one key space. Objects inside a template instance are not here, since
    // they register in the template's own scope; just the instance's root is added, by the entry
    // that uses it.
    std::unordered_map<std::string, GameObject*> ids_;
    std::unordered_map<std::string, bool> explicitIds_;
    std::vector<Deferred> deferred_;
    mutable std::vector<std::string> warnings_;
};

struct EntryMembers;

// Builds entries recursively for one call of the loader. The FileScope is passed along rather than
// stored, because each template is built with a scope of its own while the builder and its list of
// built objects stay the same.
class Builder {
public:
    Builder(Runtime& runtime, int sceneHandle, std::shared_ptr<const PreparedScene> prepared = nullptr)
        : runtime_(runtime), sceneHandle_(sceneHandle), prepared_(std::move(prepared)) {}

    GameObject* Build(const Json& j, Transform* parent, FileScope& scope, int depth);
    std::vector<GameObject*>& built() { return built_; }

private:
    // A prepared scene may have left the list as text, in which case the entry has no "children"
    // member and only PreparedScene can supply it, reading the text on demand.
    const Json* ChildrenOf(const Json& j) const {
        if (prepared_) return prepared_->ChildrenOf(j);
        auto it = j.find("children");
        return it == j.end() ? nullptr : &*it;
    }
    GameObject* FromTemplate(const Json& source, Transform* parent, FileScope& scope, int depth);
    void ApplyObjectFields(const EntryMembers& m, GameObject& object, FileScope& scope);
    void AddComponents(const Json& list, GameObject& object, FileScope& scope);
    void ApplyOverrides(const Json& list, GameObject& object, FileScope& scope);

    Runtime& runtime_;
    int sceneHandle_;
    std::shared_ptr<const PreparedScene> prepared_;  // null: build everything now
    // In creation order, so a parent stands before its children. The failure paths walk it
    // backwards to reach children first. Objects that came from templates are in it too.
    std::vector<GameObject*> built_;
};

// The keys a scene object may have.
enum class ObjectKey { kName, kId, kTag, kLayer, kActive, kPosition, kRotation, kScale, kTemplate, kComponents,
                       kOverrides, kChildren, kComment, kUnknown };

// Switching on the length first leaves at most four string comparisons, for keys of eight
// characters. A new key must go under the case of its own length, or it counts as unknown and
// fails the file. The builder and DeferralAnalysis both classify through here, so they agree on
// which keys exist.
ObjectKey ClassifyKey(std::string_view k) {
    using K = ObjectKey;
    switch (k.size()) {
        case 2: return k == "id" ? K::kId : K::kUnknown;
        case 3: return k == "tag" ? K::kTag : K::kUnknown;
        case 4: return k == "name" ? K::kName : K::kUnknown;
        case 5: return k == "layer" ? K::kLayer : k == "scale" ? K::kScale : K::kUnknown;
        case 6: return k == "active" ? K::kActive : K::kUnknown;
        case 7: return k == "comment" ? K::kComment : K::kUnknown;
        case 8:
            return k == "position" ? K::kPosition
                   : k == "rotation" ? K::kRotation
                   : k == "template" ? K::kTemplate
                   : k == "children" ? K::kChildren
                                     : K::kUnknown;
        case 9: return k == "overrides" ? K::kOverrides : K::kUnknown;
        case 10: return k == "components" ? K::kComponents : K::kUnknown;
        default: return K::kUnknown;
    }
}

// The members of one scene object entry, found in one pass. An unknown key
// fails at the first one in key order.
struct EntryMembers {
    // These point into the entry's JSON, so the entry must outlive them and stay unchanged. Null
    // means the key is absent, which leaves the object's present value alone.
    const Json *name = nullptr, *id = nullptr, *tag = nullptr, *layer = nullptr, *active = nullptr,
               *position = nullptr, *rotation = nullptr, *scale = nullptr, *source = nullptr,
               *components = nullptr, *overrides = nullptr;

    EntryMembers(const Json& j, BindContext& ctx) {
        for (const auto& [key, value] : j.get_ref<const Json::object_t&>()) {
            switch (ClassifyKey(key)) {
                case ObjectKey::kName: name = &value; break;
                case ObjectKey::kId: id = &value; break;
                case ObjectKey::kTag: tag = &value; break;
                case ObjectKey::kLayer: layer = &value; break;
                case ObjectKey::kActive: active = &value; break;
                case ObjectKey::kPosition: position = &value; break;
                case ObjectKey::kRotation: rotation = &value; break;
                case ObjectKey::kScale: scale = &value; break;
                case ObjectKey::kTemplate: source = &value; break;
                case ObjectKey::kComponents: components = &value; break;
                case ObjectKey::kOverrides: overrides = &value; break;
                // Not stored: Build gets the list through ChildrenOf, since it may exist only as
                // text.
                case ObjectKey::kChildren:
                case ObjectKey::kComment: break;
                case ObjectKey::kUnknown: {
                    BindContext::Scope s(ctx, key);
                    ctx.Fail("unknown key \"" + key + "\" on a scene object");
                }
            }
        }
    }
};

// The order of steps matters. A template is built in full first, so the entry's own fields and
// components land on top of it; children follow, and overrides come last because their paths may
// lead to children built just before. Fail has to leave by exception, as the code after each check
// relies on the condition it tested.
GameObject* Builder::Build(const Json& j, Transform* parent, FileScope& scope, int depth) {
    if (!j.is_object()) scope.Fail("expected a scene object");
    const EntryMembers m(j, scope);
    GameObject* object;
    if (m.source) {
        object = FromTemplate(*m.source, parent, scope, depth);
    } else {
        // DeferralAnalysis and CollectEntryLabels assume the same default name. Change it in all
        // of them together, or the analysis would track names that differ from the ones built.
        std::string name = "GameObject";
        if (m.name) {
            BindContext::Scope s(scope, "name");
            FieldCodec<std::string>::Read(*m.name, name, scope);
        }
        object = runtime_.CreateStaged(name, parent, sceneHandle_);
        built_.push_back(object);
    }
    ApplyObjectFields(m, *object, scope);
    if (m.components) {
        BindContext::Scope s(scope, "components");
        AddComponents(*m.components, *object, scope);
    }
    // Defers compares addresses, so it holds just for entries inside the prepared description; a
    // template's entries are never deferred. Sharing ownership of the scene keeps the entry
    // pointer valid for as long as the children wait, and the file and path are saved for later
    // error messages.
    if (prepared_ && prepared_->Defers(j)) {
        auto deferred = std::make_unique<DeferredChildren>();
        deferred->scene = prepared_;
        deferred->entry = &j;
        deferred->file = scope.file();
        deferred->path = scope.path();
        DeferredChildren::Hold(*object, std::move(deferred));
    } else if (const Json* list = ChildrenOf(j)) {
        BindContext::Scope s(scope, "children");
        const Json& children = *list;
        if (!children.is_array()) scope.Fail("expected a list of scene objects");
        for (size_t i = 0; i < children.size(); ++i) {
            BindContext::Scope c(scope, i);
            // The depth is passed on unchanged, as it counts templates and not levels of children.
            Build(children[i], object->transform(), scope, depth);
        }
    }
    if (m.overrides) {
        BindContext::Scope s(scope, "overrides");
        ApplyOverrides(*m.overrides, *object, scope);
    }
    return object;
}

// Builds the template's description with a scope of its own and returns its root. Ids therefore
// stay private to each instance: two instances of a template with the id "lamp" do not clash, and
// the file using them cannot refer to "lamp" directly.
GameObject* Builder::FromTemplate(const Json& source, Transform* parent, FileScope& scope, int depth) {
    BindContext::Scope s(scope, "template");
    std::string name;
    FieldCodec<std::string>::Read(source, name, scope);
    // The scene's entries have depth 0 and each template adds one, so depths 0 to 15 pass and a
    // seventeenth nested template fails. Checking before the load ends a template that contains
    // itself with an error instead of a stack overflow.
    if (depth >= kMaxTemplateDepth) scope.Fail("templates nest too deeply (a template that contains itself?)");
    const Template* t = Template::Load(name);
    if (!t) scope.Fail("the template \"" + name + "\" cannot be loaded");
    FileScope inner("templates/" + name + ".json");
    GameObject* object = Build(t->description(), parent, inner, depth + 1);
    // Resolved before the caller applies its own name to the root, so references inside the
    // template still find the names the template itself gives.
    inner.ResolveAll();
    inner.FlushWarnings();
    return object;
}

// Applies only the keys that are present, so for a template instance whatever the entry leaves out
// keeps the template's value.
void Builder::ApplyObjectFields(const EntryMembers& m, GameObject& object, FileScope& scope) {
    if (m.name) object.SetName(m.name->get<std::string>());
    // The transform carries its own copy of the name, so it is set again after each possible
    // rename.
    object.transform()->SetName(object.name());
    if (m.id) {
        BindContext::Scope s(scope, "id");
        std::string id;
        FieldCodec<std::string>::Read(*m.id, id, scope);
        scope.Name(id, &object, true);
    }
    // Registers the final name, which for an unnamed template instance is the one the template
    // gave. It comes after the id, and DeferralAnalysis::Walk registers in the same order; the two
    // must stay in step.
    scope.Name(std::string(object.name()), &object, false);
    if (m.tag) {
        BindContext::Scope s(scope, "tag");
        std::string tag;
        FieldCodec<std::string>::Read(*m.tag, tag, scope);
        object.SetTag(tag);
    }
    if (m.layer) {
        BindContext::Scope s(scope, "layer");
        int layer = 0;
        FieldCodec<int>::Read(*m.layer, layer, scope);
        if (layer < 0 || layer > 31) scope.Fail("a layer is 0 to 31");
        object.SetLayer(layer);
    }
    if (m.active) {
        BindContext::Scope s(scope, "active");
        bool active = true;
        FieldCodec<bool>::Read(*m.active, active, scope);
        object.SetActive(active);
    }
    Transform& t = *object.transform();
    if (m.position) {
        BindContext::Scope s(scope, "position");
        Vector3 p;
        FieldCodec<Vector3>::Read(*m.position, p, scope);
        t.SetLocalPosition(p);
    }
    if (m.rotation) {
        BindContext::Scope s(scope, "rotation");
        Quaternion q;
        FieldCodec<Quaternion>::Read(*m.rotation, q, scope);
        t.SetLocalRotation(q);
    }
    if (m.scale) {
        BindContext::Scope s(scope, "scale");
        Vector3 v;
        // A single number scales evenly: 2 becomes (2, 2, 2). Anything else is read as a vector.
        if (m.scale->is_number()) {
            const float k = detail::ReadFloat(*m.scale, scope);
            v = {k, k, k};
        } else {
            FieldCodec<Vector3>::Read(*m.scale, v, scope);
        }
        t.SetLocalScale(v);
    }
}

// Adds each listed component to whatever the object already has, so components listed beside a
// template join those the template brought. To change an existing one, a file uses overrides
// instead.
void Builder::AddComponents(const Json& list, GameObject& object, FileScope& scope) {
    if (!list.is_array()) scope.Fail("expected a list of components");
    for (size_t i = 0; i < list.size(); ++i) {
        BindContext::Scope s(scope, i);
        const Json& c = list[i];
        // The contains test has to come before the index: on a const Json, operator[] with a
        // missing key is undefined behaviour, not an exception.
        if (!c.is_object() || !c.contains("type") || !c["type"].is_string())
            scope.Fail("a component needs a \"type\"");
        const std::string type = c["type"].get<std::string>();
        const ComponentType* info = ComponentRegistry::Find(type);
        if (!info) scope.Fail("unknown component type \"" + type + "\"");
        Component* component = object.AddComponent(info->create());
        if (c.contains("enabled")) {
            BindContext::Scope e(scope, "enabled");
            bool enabled = true;
            FieldCodec<bool>::Read(c["enabled"], enabled, scope);
            component->SetEnabled(enabled);
        }
        // The listed keys are handled here or are free text, so they are exempt from matching a
        // field of the component. CheckComponents skips the same three and must be changed along
        // with this list.
        BindFields(info->fields, info->name, component, c, scope, {"type", "enabled", "comment"});
    }
}

// Changes fields of components that already exist, on the object itself or, through "path", on one
// below it. It never adds a component; a missing child or component fails the file.
void Builder::ApplyOverrides(const Json& list, GameObject& object, FileScope& scope) {
    if (!list.is_array()) scope.Fail("expected a list of overrides");
    for (size_t i = 0; i < list.size(); ++i) {
        BindContext::Scope s(scope, i);
        const Json& o = list[i];
        if (!o.is_object() || !o.contains("type") || !o["type"].is_string())
            scope.Fail("an override needs a \"type\"");
        std::string path;
        if (o.contains("path")) {
            BindContext::Scope p(scope, "path");
            FieldCodec<std::string>::Read(o["path"], path, scope);
        }
        Transform* at = path.empty() ? object.transform() : object.transform()->Find(path);
        if (!at) scope.Fail("no child \"" + path + "\" under \"" + std::string(object.name()) + "\"");
        const std::string type = o["type"].get<std::string>();
        const ComponentType* info = ComponentRegistry::Find(type);
        if (!info) scope.Fail("unknown component type \"" + type + "\"");
        Component* target = nullptr;
        // The first component of the type wins. On an object with two of the same type, the second
        // cannot be reached by an override.
        for (const auto& c : at->gameObject()->components())
            if (c->typeName() == type) {
                target = c.get();
                break;
            }
        if (!target) scope.Fail("\"" + std::string(at->gameObject()->name()) + "\" has no " + type);
        BindFields(info->fields, info->name, target, o, scope, {"type", "path", "comment"});
    }
}

// Called inside the callers' try blocks, so an exception thrown while a reference resolves still
// takes the failure path and drops the built objects.
LoadResult Finish(FileScope& scope, std::vector<GameObject*> roots) {
    LoadResult result;
    scope.ResolveAll();
    scope.FlushWarnings();
    result.roots = std::move(roots);
    return result;
}

// Produces a result with no roots and an error made of file, place and message. An empty place is
// shown as "/": file "a.json" with message "m" gives "a.json: /: m". Going backwards through the
// built list reaches children before their parents.
LoadResult Fail(Runtime& runtime, Builder& builder, const FileScope& scope, const std::string& where,
                const std::string& message) {
    // Nothing of a broken file is kept. The objects never woke, so no hook runs.
    for (auto it = builder.built().rbegin(); it != builder.built().rend(); ++it) {
        GameObject* o = *it;
        if (Object::IsAlive(o->id()) && (!o->transform()->parent() || !o->transform()->parent()->gameObject()->live()))
            runtime.DestroyImmediate(o);
    }
    LoadResult result;
    result.error = scope.file() + ": " + (where.empty() ? "/" : where) + ": " + message;
    return result;
}

LoadResult BuildFile(Runtime& runtime, const Json& scene, std::string_view fileName, int sceneHandle,
                 std::shared_ptr<const PreparedScene> prepared) {
    // Builder and scope live outside the try block because the handlers still need the list of
    // built objects and the file name.
    Builder builder(runtime, sceneHandle, std::move(prepared));
    FileScope scope{std::string(fileName)};
    try {
        if (!scene.is_object() || !scene.contains("objects")) scope.Fail("a scene needs a list of \"objects\"");
        const Json& objects = scene["objects"];
        if (!objects.is_array()) {
            BindContext::Scope s(scope, "objects");
            scope.Fail("expected a list of scene objects");
        }
        std::vector<GameObject*> roots;
        BindContext::Scope s(scope, "objects");
        for (size_t i = 0; i < objects.size(); ++i) {
            BindContext::Scope o(scope, i);
            roots.push_back(builder.Build(objects[i], nullptr, scope, 0));
        }
        return Finish(scope, std::move(roots));
    } catch (const LoadError& e) {
        // A LoadError brings the place where it was raised. Other exceptions, such as a type error
        // from the JSON library, carry none, so the next handler takes the scope's path.
        return Fail(runtime, builder, scope, e.where(), e.what());
    } catch (const std::exception& e) {
        return Fail(runtime, builder, scope, scope.path(), e.what());
    }
}

}  // namespace

LoadResult SceneLoader::BuildScene(Runtime& runtime, const std::shared_ptr<const PreparedScene>& scene,
                                   std::string_view fileName, int sceneHandle) {
    return BuildFile(runtime, scene->description(), fileName, sceneHandle, scene);
}

// Without a prepared scene nothing is deferred: all children are built now.
LoadResult SceneLoader::BuildScene(Runtime& runtime, const Json& scene, std::string_view fileName, int sceneHandle) {
    return BuildFile(runtime, scene, fileName, sceneHandle, nullptr);
}

// Builds a single entry, optionally under a parent, with a scope of its own. Its references can
// thus reach only objects of this description, not others already in the scene.
LoadResult SceneLoader::BuildObject(Runtime& runtime, const Json& object, std::string_view fileName, Transform* parent,
                                    int sceneHandle) {
    Builder builder(runtime, sceneHandle);
    FileScope scope{std::string(fileName)};
    try {
        GameObject* root = builder.Build(object, parent, scope, 0);
        return Finish(scope, {root});
    } catch (const LoadError& e) {
        return Fail(runtime, builder, scope, e.where(), e.what());
    } catch (const std::exception& e) {
        return Fail(runtime, builder, scope, scope.path(), e.what());
    }
}

// Returns an empty string on success and the error text otherwise. The fresh scope knows only
// these children, which is enough because DeferralAnalysis keeps a subtree eager when a reference
// crosses its edge. Deferrable entries nested in the list are held back again by Build. On failure
// only direct children of the owner are destroyed explicitly, and the owner itself stays.
std::string SceneLoader::BuildDeferred(Runtime& runtime, GameObject& owner, const DeferredChildren& children) {
    Builder builder(runtime, owner.sceneHandle(), children.scene);
    FileScope scope(children.file);
    scope.SetPath(children.path);
    std::string where, message;
    try {
        BindContext::Scope s(scope, "children");
        // Not null for a deferred entry: the analysis accepts an entry only if it has a non-empty
        // list or children left as text.
        const Json& list = *children.scene->ChildrenOf(*children.entry);
        for (size_t i = 0; i < list.size(); ++i) {
            BindContext::Scope c(scope, i);
            builder.Build(list[i], owner.transform(), scope, 0);
        }
        scope.ResolveAll();
        scope.FlushWarnings();
        return {};
    } catch (const LoadError& e) {
        where = e.where();
        message = e.what();
    } catch (const std::exception& e) {
        where = scope.path();
        message = e.what();
    }
    // The children never woke: dropping them runs no hook.
    for (auto it = builder.built().rbegin(); it != builder.built().rend(); ++it)
        if (Object::IsAlive((*it)->id()) && (*it)->transform()->parent() == owner.transform())
            runtime.DestroyImmediate(*it);
    return children.file + ": " + where + ": " + message + " (the children of \"" + std::string(owner.name()) +
           "\" are not built)";
}

// ------------------------------------------------------ deferred children

namespace {

// Reads a scene description the way the builder walks it, tracking only
// which object names and ids the file's own scope would hold, where the
// references point, and which inactive objects' children could wait. Any
// malformed structure makes the whole file eager, so the builder reports
// it as it always did.
class DeferralAnalysis {
public:
    explicit DeferralAnalysis(const SkippedChildrenMap* skipped = nullptr) : skipped_(skipped) {}

    // False when children left as text hold what only reading them could
    // settle (a malformed file, a template after the children): read the
    // whole file then.
    bool usable() const { return sound_; }

    // References are judged after the whole walk, since a target may be registered later than the
    // reference to it. A head that nothing holds marks nothing. The result points into the given
    // scene, so the scene must not change afterwards.
    std::vector<const Json*> Run(const Json& scene) {
        if (!scene.is_object() || !scene.contains("objects") || !scene["objects"].is_array()) return {};
        for (const Json& entry : scene["objects"]) Walk(entry, -1);
        if (!sound_) return {};
        for (const auto& [head, source] : references_) {
            if (auto it = holders_.find(head); it != holders_.end()) MarkCrossing(source, it->second);
            if (auto it = mayHold_.find(head); it != mayHold_.end())
                for (int holder : it->second) MarkCrossing(source, holder);
        }
        std::vector<const Json*> deferrable;
        for (const Subtree& s : subtrees_)
            if (!s.eager) deferrable.push_back(s.entry);
        // Sorted by address because PreparedScene::Defers does a binary search over it.
        std::sort(deferrable.begin(), deferrable.end());
        return deferrable;
    }

private:
    struct Subtree {
        // The object that owns the children, not one of them. It lies outside this subtree itself,
        // since it is built even when its children wait.
        const Json* entry;
        int parent;  // the subtree this one lies in, or -1
        bool eager = false;
    };

    static const Json* Member(const Json& j, const char* key) {
        auto it = j.find(key);
        return it == j.end() ? nullptr : &*it;
    }

    // The subtree is the innermost group of deferrable children the entry lies in, or -1 for none.
    // Take A, inactive, with an inactive child B that has a child C: A is in -1, B in subtree 0,
    // and C in subtree 1, whose parent is 0. Entries are visited parent first and in list order,
    // as Build does, so the first holder of a name is the same in both.
    void Walk(const Json& entry, int subtree) {
        if (!sound_ || !entry.is_object()) return Unsound();
        const Json *name = nullptr, *id = nullptr, *source = nullptr, *active = nullptr, *children = nullptr,
                   *components = nullptr, *overrides = nullptr;
        for (const auto& [key, value] : entry.get_ref<const Json::object_t&>()) {
            switch (ClassifyKey(key)) {
                case ObjectKey::kName: name = &value; break;
                case ObjectKey::kId: id = &value; break;
                case ObjectKey::kTemplate: source = &value; break;
                case ObjectKey::kActive: active = &value; break;
                case ObjectKey::kChildren: children = &value; break;
                case ObjectKey::kComponents: components = &value; break;
                case ObjectKey::kOverrides: overrides = &value; break;
                case ObjectKey::kUnknown: return Unsound();
                default: break;
            }
        }
        if ((name && !name->is_string()) || (id && !id->is_string()) || (source && !source->is_string()) ||
            (active && !active->is_boolean()) || (children && !children->is_array()))
            return Unsound();
        // The file's scope names each object by its id, then by its name.
        if (id) Register(id->get_ref<const std::string&>(), subtree, true);
        if (name) {
            Register(name->get_ref<const std::string&>(), subtree, false);
        } else {
            std::string effective = "GameObject";
            if (source && !TemplateName(source->get<std::string>(), effective, 0)) return Unsound();
            Register(effective, subtree, false);
        }
        if (components) CheckComponents(*components, subtree, false);
        if (overrides) CheckComponents(*overrides, subtree, true);
        if (const SkippedChildren* text = SkippedOf(entry)) return Skipped(*text, entry, subtree, source || children);
        if (!children) return;
        int inner = subtree;
        // Only an explicit false on an entry without a template opens a subtree. An absent
        // "active" counts as active here, and an empty list leaves nothing to put off.
        if (!source && active && !active->get<bool>() && !children->empty()) {
            inner = static_cast<int>(subtrees_.size());
            subtrees_.push_back({&entry, subtree});
        }
        for (const Json& child : children->get_ref<const Json::array_t&>()) Walk(child, inner);
    }

    const SkippedChildren* SkippedOf(const Json& entry) const {
        if (!skipped_) return nullptr;
        // The key is the address of the map inside the Json value. The JSON library keeps that map
        // on the heap, so the address survives a move of the value around it, which the address of
        // the value would not.
        auto it = skipped_->find(&entry.get_ref<const Json::object_t&>());
        return it == skipped_->end() ? nullptr : &it->second;
    }

    // Children left as text: a subtree of its own, known by its strings. A
    // name there may or may not be an object's, so a reference to it from
    // outside keeps the subtree eager, as does one from it to anything a
    // name outside could stand for.
    void Skipped(const SkippedChildren& text, const Json& entry, int subtree, bool alsoRead) {
        if (alsoRead) return Unsound();
        const int inner = static_cast<int>(subtrees_.size());
        subtrees_.push_back({&entry, subtree});
        // An unregistered type would fail the build. Giving up here makes the file get read in
        // full, so the error shows at load and not when the children are built at last.
        for (std::string_view type : text.types)
            if (!ComponentRegistry::Find(type)) return Unsound();
        for (std::string_view id : text.ids) Register(std::string(id), inner, true);
        for (std::string_view name : text.names) mayHold_[std::string(name)].push_back(inner);
        for (std::string_view ref : text.references)
            references_.push_back({std::string(ref.substr(0, ref.find('/'))), inner});
    }

    // The name an instance of the template gets when the entry names none.
    bool TemplateName(const std::string& templateName, std::string& out, int depth) {
        if (depth >= kMaxTemplateDepth) return false;
        const Template* t = Template::Load(templateName);
        if (!t || !t->description().is_object()) return false;
        const Json& d = t->description();
        if (const Json* n = Member(d, "name")) {
            if (!n->is_string()) return false;
            out = n->get<std::string>();
            return true;
        }
        if (const Json* inner = Member(d, "template")) return inner->is_string() && TemplateName(*inner, out, depth + 1);
        out = "GameObject";
        return true;
    }

    // Checks what AddComponents and ApplyOverrides would reject by structure, type or key, and
    // scans field values for references. Overrides exempt "path" where components exempt
    // "enabled", matching the lists those two pass to BindFields.
    void CheckComponents(const Json& list, int subtree, bool overrides) {
        if (!list.is_array()) return Unsound();
        for (const Json& c : list.get_ref<const Json::array_t&>()) {
            if (!c.is_object()) return Unsound();
            const auto& members = c.get_ref<const Json::object_t&>();
            const auto type = members.find("type");
            if (type == members.end() || !type->second.is_string()) return Unsound();
            const std::string& typeName = type->second.get_ref<const std::string&>();
            if (!lastType_ || lastType_->name != typeName) lastType_ = ComponentRegistry::Find(typeName);
            if (!lastType_) return Unsound();
            for (const auto& [key, value] : members) {
                if (key == "type" || key == "comment") continue;
                if (!overrides && key == "enabled") {
                    if (!value.is_boolean()) return Unsound();
                    continue;
                }
                if (overrides && key == "path") {
                    if (!value.is_string()) return Unsound();
                    continue;
                }
                if (!lastType_->fields.Find(key)) return Unsound();
                ScanReferences(value, subtree);
            }
        }
    }

    // An object whose sole member is a string "ref" counts as a reference, at whatever depth it
    // sits in a field's value. Only its head is kept, the part FileScope::Lookup searches for:
    // "Door/Hinge" is stored as "Door".
    void ScanReferences(const Json& value, int subtree) {
        if (value.is_object()) {
            const auto& members = value.get_ref<const Json::object_t&>();
            if (members.size() == 1 && members.begin()->first == "ref" && members.begin()->second.is_string()) {
                const std::string& ref = members.begin()->second.get_ref<const std::string&>();
                references_.push_back({ref.substr(0, ref.find('/')), subtree});
                return;
            }
            for (const auto& [key, v] : members) ScanReferences(v, subtree);
        } else if (value.is_array()) {
            for (const Json& v : value.get_ref<const Json::array_t&>())
                if (v.is_structured()) ScanReferences(v, subtree);
        }
    }

    // As the file's scope does: an explicit id beats a same-named object,
    // the first object of a name wins, an id used twice fails the file.
    void Register(const std::string& key, int subtree, bool explicitId) {
        auto [it, inserted] = holders_.try_emplace(key, subtree);
        if (!inserted && explicitId) {
            if (explicitIds_.count(key)) return Unsound();
            it->second = subtree;
        }
        if (explicitId) explicitIds_.insert(key);
    }

    // Climbs from the subtree through its parents, and a subtree lies within itself. From -1 the
    // loop does not start, so the file's top level is within no subtree.
    bool Within(int subtree, int outer) const {
        for (int s = subtree; s >= 0; s = subtrees_[static_cast<size_t>(s)].parent)
            if (s == outer) return true;
        return false;
    }

    // A subtree holding one end of a reference but not the other is built
    // with the file.
    void MarkCrossing(int source, int target) {
        for (int s = source; s >= 0; s = subtrees_[static_cast<size_t>(s)].parent)
            if (!Within(target, s)) subtrees_[static_cast<size_t>(s)].eager = true;
        for (int s = target; s >= 0; s = subtrees_[static_cast<size_t>(s)].parent)
            if (!Within(source, s)) subtrees_[static_cast<size_t>(s)].eager = true;
    }

    void Unsound() { sound_ = false; }

    std::vector<Subtree> subtrees_;
    std::unordered_map<std::string, int> holders_;  // name or id -> innermost subtree holding it
    std::unordered_set<std::string> explicitIds_;
    std::vector<std::pair<std::string, int>> references_;  // head of the reference, subtree it is in
    std::unordered_map<std::string, std::vector<int>> mayHold_;  // names in children left as text
    const ComponentType* lastType_ = nullptr;  // components of a type tend to come in runs
    const SkippedChildrenMap* skipped_;
    // Goes from true to false and never back, so one unsound entry settles the whole file; Walk
    // gives up on every entry after that.
    bool sound_ = true;
};

// Gathers every name and tag the entry could produce, rather than the exact ones. An entry named
// "Lamp" whose template is named "Crate" adds both, though the object ends up as "Lamp". The
// surplus costs a needless look at worst, while a label left out would hide an object.
void CollectEntryLabels(const Json& entry, std::unordered_set<std::string>& names, std::unordered_set<std::string>& tags,
                   int depth) {
    if (!entry.is_object() || depth > kMaxTemplateDepth) return;
    auto name = entry.find("name");
    names.insert(name != entry.end() && name->is_string() ? name->get<std::string>() : "GameObject");
    auto tag = entry.find("tag");
    tags.insert(tag != entry.end() && tag->is_string() ? tag->get<std::string>() : "Untagged");
    if (auto source = entry.find("template"); source != entry.end() && source->is_string())
        if (const Template* t = Template::Load(source->get<std::string>())) CollectEntryLabels(t->description(), names, tags, depth + 1);
    if (auto children = entry.find("children"); children != entry.end() && children->is_array())
        for (const Json& child : *children) CollectEntryLabels(child, names, tags, depth);
}

}  // namespace

PreparedScene::PreparedScene(Json description) : description_(std::move(description)) {
    deferrable_ = DeferralAnalysis().Run(description_);
}

// First tries to leave some children as text. If the analysis cannot judge them, the text is read
// again in full and analysed anew, so text_ has to be kept.
PreparedScene::PreparedScene(std::string text) : text_(std::move(text)) {
    if (ReadSceneJson(text_, description_, skipped_)) {
        DeferralAnalysis analysis(&skipped_);
        deferrable_ = analysis.Run(description_);
        if (analysis.usable()) return;
        // Both hold addresses inside the description about to be replaced, so they must be emptied
        // before it goes.
        skipped_.clear();
        deferrable_.clear();
    }
    description_ = ReadJson(text_);
    deferrable_ = DeferralAnalysis().Run(description_);
}

// Identity decides, not content: an equal copy of an entry is not found.
bool PreparedScene::Defers(const Json& entry) const {
    return std::binary_search(deferrable_.begin(), deferrable_.end(), &entry);
}

const SkippedChildren* PreparedScene::Skipped(const Json& entry) const {
    if (!entry.is_object()) return nullptr;
    auto it = skipped_.find(&entry.get_ref<const Json::object_t&>());
    return it == skipped_.end() ? nullptr : &it->second;
}

// Reads children left as text on the first request and keeps the result, so repeated calls return
// the same pointer. The list sits behind a unique_ptr, so its address holds even when read_ grows.
// Null means the entry has no children in either form.
const Json* PreparedScene::ChildrenOf(const Json& entry) const {
    if (!entry.is_object()) return nullptr;
    if (auto it = entry.find("children"); it != entry.end()) return &*it;
    const auto* members = &entry.get_ref<const Json::object_t&>();
    auto text = skipped_.find(members);
    if (text == skipped_.end()) return nullptr;
    std::unique_ptr<const Json>& read = read_[members];
    if (!read) read = std::make_unique<const Json>(ReadJson(text->second.text));
    return read.get();
}

// Takes a list that was already read elsewhere, sparing ChildrenOf the work. It is dropped if the
// entry has no children left as text, or if a list is already kept, because pointers into that one
// may be in use.
void PreparedScene::AdoptChildren(const Json& entry, std::unique_ptr<const Json> children) const {
    if (!children || !Skipped(entry)) return;
    std::unique_ptr<const Json>& read = read_[&entry.get_ref<const Json::object_t&>()];
    if (!read) read = std::move(children);
}

void DeferredChildren::Hold(GameObject& owner, std::unique_ptr<DeferredChildren> children) {
    owner.deferred_ = std::move(children);
}

// Runs once, on the first question about a name or tag. The scene is const, so the labels cannot
// go stale.
void DeferredChildren::CollectLabels() const {
    if (collected_) return;
    collected_ = true;
    if (const SkippedChildren* text = scene->Skipped(*entry)) {
        // Every object name and tag is among these strings, with the
        // defaults and whatever their templates hold.
        names_.insert("GameObject");
        tags_.insert("Untagged");
        for (std::string_view name : text->names) names_.emplace(name);
        for (std::string_view tag : text->tags) tags_.emplace(tag);
        // Starts at depth 1 because these descriptions are already one template down from the
        // children's entries.
        for (std::string_view source : text->templates)
            if (const Template* t = Template::Load(source)) CollectEntryLabels(t->description(), names_, tags_, 1);
        return;
    }
    // Here the children were read with the file, so their entries are walked directly; the list is
    // present because the analysis saw it.
    for (const Json& child : *scene->ChildrenOf(*entry)) CollectEntryLabels(child, names_, tags_, 0);
}

// False rules the name out. True is only a maybe, since the set can hold labels that an entry
// replaces on its template's root.
bool DeferredChildren::MayHoldName(std::string_view name) const {
    CollectLabels();
    return names_.count(std::string(name)) != 0;
}

bool DeferredChildren::MayHoldTag(std::string_view tag) const {
    CollectLabels();
    return tags_.count(std::string(tag)) != 0;
}

}  // namespace engine
