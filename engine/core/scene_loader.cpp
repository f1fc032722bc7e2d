#include "engine/core/scene_loader.h"

#include <nlohmann/json.hpp>
#include <unordered_map>

#include "engine/core/component_registry.h"
#include "engine/core/field_codecs.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/template.h"

namespace engine {

namespace {

constexpr int kMaxTemplateDepth = 16;

// The ids and deferred references of one file (a scene or a template).
class FileScope final : public BindContext {
public:
    explicit FileScope(std::string file) : file_(std::move(file)) {}

    const std::string& file() const { return file_; }

    void Warn(const std::string& message) const override { warnings_.push_back(file_ + ": " + message); }

    void DeferReference(std::string reference, std::function<void(GameObject*)> resolve) override {
        deferred_.push_back({std::move(reference), path_, std::move(resolve)});
    }

    void Name(const std::string& id, GameObject* object, bool explicitId) {
        auto [it, inserted] = ids_.try_emplace(id, object);
        if (!inserted && explicitId) {
            if (explicitIds_.count(id)) Fail("the id \"" + id + "\" is used twice");
            it->second = object;  // an explicit id beats a same-named object
        }
        if (explicitId) explicitIds_.insert({id, true});
    }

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

    void SetPath(std::string path) { path_ = std::move(path); }

private:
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
    std::unordered_map<std::string, GameObject*> ids_;
    std::unordered_map<std::string, bool> explicitIds_;
    std::vector<Deferred> deferred_;
    mutable std::vector<std::string> warnings_;
};

class Builder {
public:
    Builder(Runtime& runtime, int sceneHandle) : runtime_(runtime), sceneHandle_(sceneHandle) {}

    GameObject* Build(const Json& j, Transform* parent, FileScope& scope, int depth);
    std::vector<GameObject*>& built() { return built_; }

private:
    GameObject* FromTemplate(const Json& j, Transform* parent, FileScope& scope, int depth);
    void ApplyObjectFields(const Json& j, GameObject& object, FileScope& scope);
    void AddComponents(const Json& list, GameObject& object, FileScope& scope);
    void ApplyOverrides(const Json& list, GameObject& object, FileScope& scope);

    Runtime& runtime_;
    int sceneHandle_;
    std::vector<GameObject*> built_;
};

const std::initializer_list<std::string_view> kObjectKeys = {
    "name", "id", "tag", "layer", "active", "position", "rotation", "scale",
    "template", "components", "overrides", "children", "comment"};

void CheckKeys(const Json& j, BindContext& ctx) {
    for (auto it = j.begin(); it != j.end(); ++it) {
        bool known = false;
        for (std::string_view k : kObjectKeys) known = known || it.key() == k;
        if (!known) {
            BindContext::Scope s(ctx, it.key());
            ctx.Fail("unknown key \"" + it.key() + "\" on a scene object");
        }
    }
}

GameObject* Builder::Build(const Json& j, Transform* parent, FileScope& scope, int depth) {
    if (!j.is_object()) scope.Fail("expected a scene object");
    CheckKeys(j, scope);
    GameObject* object;
    if (j.contains("template")) {
        object = FromTemplate(j, parent, scope, depth);
    } else {
        std::string name = "GameObject";
        if (j.contains("name")) {
            BindContext::Scope s(scope, "name");
            FieldCodec<std::string>::Read(j["name"], name, scope);
        }
        object = runtime_.CreateStaged(name, parent, sceneHandle_);
        built_.push_back(object);
    }
    ApplyObjectFields(j, *object, scope);
    if (j.contains("components")) {
        BindContext::Scope s(scope, "components");
        AddComponents(j["components"], *object, scope);
    }
    if (j.contains("children")) {
        BindContext::Scope s(scope, "children");
        const Json& children = j["children"];
        if (!children.is_array()) scope.Fail("expected a list of scene objects");
        for (size_t i = 0; i < children.size(); ++i) {
            BindContext::Scope c(scope, i);
            Build(children[i], object->transform(), scope, depth);
        }
    }
    if (j.contains("overrides")) {
        BindContext::Scope s(scope, "overrides");
        ApplyOverrides(j["overrides"], *object, scope);
    }
    return object;
}

GameObject* Builder::FromTemplate(const Json& j, Transform* parent, FileScope& scope, int depth) {
    BindContext::Scope s(scope, "template");
    std::string name;
    FieldCodec<std::string>::Read(j["template"], name, scope);
    if (depth >= kMaxTemplateDepth) scope.Fail("templates nest too deeply (a template that contains itself?)");
    const Template* source = Template::Load(name);
    if (!source) scope.Fail("the template \"" + name + "\" cannot be loaded");
    FileScope inner("templates/" + name + ".json");
    GameObject* object = Build(source->description(), parent, inner, depth + 1);
    inner.ResolveAll();
    inner.FlushWarnings();
    return object;
}

void Builder::ApplyObjectFields(const Json& j, GameObject& object, FileScope& scope) {
    if (j.contains("name")) object.SetName(j["name"].get<std::string>());
    object.transform()->SetName(object.name());
    if (j.contains("id")) {
        BindContext::Scope s(scope, "id");
        std::string id;
        FieldCodec<std::string>::Read(j["id"], id, scope);
        scope.Name(id, &object, true);
    }
    scope.Name(std::string(object.name()), &object, false);
    if (j.contains("tag")) {
        BindContext::Scope s(scope, "tag");
        std::string tag;
        FieldCodec<std::string>::Read(j["tag"], tag, scope);
        object.SetTag(tag);
    }
    if (j.contains("layer")) {
        BindContext::Scope s(scope, "layer");
        int layer = 0;
        FieldCodec<int>::Read(j["layer"], layer, scope);
        if (layer < 0 || layer > 31) scope.Fail("a layer is 0 to 31");
        object.SetLayer(layer);
    }
    if (j.contains("active")) {
        BindContext::Scope s(scope, "active");
        bool active = true;
        FieldCodec<bool>::Read(j["active"], active, scope);
        object.SetActive(active);
    }
    Transform& t = *object.transform();
    if (j.contains("position")) {
        BindContext::Scope s(scope, "position");
        Vector3 p;
        FieldCodec<Vector3>::Read(j["position"], p, scope);
        t.SetLocalPosition(p);
    }
    if (j.contains("rotation")) {
        BindContext::Scope s(scope, "rotation");
        Quaternion q;
        FieldCodec<Quaternion>::Read(j["rotation"], q, scope);
        t.SetLocalRotation(q);
    }
    if (j.contains("scale")) {
        BindContext::Scope s(scope, "scale");
        Vector3 v;
        if (j["scale"].is_number()) {
            const float k = detail::ReadFloat(j["scale"], scope);
            v = {k, k, k};
        } else {
            FieldCodec<Vector3>::Read(j["scale"], v, scope);
        }
        t.SetLocalScale(v);
    }
}

void Builder::AddComponents(const Json& list, GameObject& object, FileScope& scope) {
    if (!list.is_array()) scope.Fail("expected a list of components");
    for (size_t i = 0; i < list.size(); ++i) {
        BindContext::Scope s(scope, i);
        const Json& c = list[i];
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
        BindFields(info->fields, info->name, component, c, scope, {"type", "enabled", "comment"});
    }
}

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
        for (const auto& c : at->gameObject()->components())
            if (c->typeName() == type) {
                target = c.get();
                break;
            }
        if (!target) scope.Fail("\"" + std::string(at->gameObject()->name()) + "\" has no " + type);
        BindFields(info->fields, info->name, target, o, scope, {"type", "path", "comment"});
    }
}

LoadResult Finish(FileScope& scope, std::vector<GameObject*> roots) {
    LoadResult result;
    scope.ResolveAll();
    scope.FlushWarnings();
    result.roots = std::move(roots);
    return result;
}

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

}  // namespace

LoadResult SceneLoader::BuildScene(Runtime& runtime, const Json& scene, std::string_view fileName, int sceneHandle) {
    Builder builder(runtime, sceneHandle);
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
        return Fail(runtime, builder, scope, e.where(), e.what());
    } catch (const std::exception& e) {
        return Fail(runtime, builder, scope, scope.path(), e.what());
    }
}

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

}  // namespace engine
