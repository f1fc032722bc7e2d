#pragma once
// Builds scene objects from their JSON description. The file format:
//
//   scene    { "objects": [ object, ... ] }
//   object   { "name": "Rider", "id": "rider", "tag": "Player", "layer": 8,
//              "active": true, "position": [x, y, z], "rotation": [ex, ey, ez],
//              "scale": [x, y, z] | s, "template": "Rider",
//              "components": [ { "type": "PathFollower", "enabled": true,
//                                "_speed": 2, ... }, ... ],
//              "overrides": [ { "path": "Model/Board", "type": "Renderer",
//                               "_color": [1, 0, 0] }, ... ],
//              "children": [ object, ... ] }
//
// "template" builds the named template first, then applies the entry's own
// name, transform, flags, components, overrides and children on top.
// References ({"ref": "id"}) resolve within the file; a template's own
// references resolve within the template. Built objects stay inactive and
// silent (no hooks) until the caller activates them; when anything is
// malformed nothing is kept.
//
// Deferred children. A scene load (Runtime::LoadScene, through
// PreparedScene) keeps the authored "children" of an object authored
// "active": false (not a template instance) as their description, and read
// from a file, as unread text: their components could not wake anyway.
// They are built, with the same names, values, references and creation
// order as an eager build, the first time anything could tell them apart:
//   - the object becomes active in the hierarchy (before any of its hooks);
//   - a child walk: childCount, GetChild, children(), Transform::Find (also
//     an override path or an "id/Child/Path" reference through it),
//     GetComponent(s)InChildren with includeInactive, SetParent onto it;
//   - GameObject::Find / FindWithTag for a name or tag they may hold;
//     Runtime::objects().
// A subtree stays eager when a reference crosses its border (from outside
// to an object it may hold, or from it to anything outside), and nothing
// is deferred in a file with a syntax error, a repeated id, an unknown
// component type or (read in full) a malformed object, so such a load
// fails as before. Destroying or unloading deferred children runs no hook,
// as for any object that never woke; Object::LiveCount counts them once
// built. Other faults inside deferred children (a bad field value, an
// unknown field or key) are reported, with the file and JSON path, when
// they are built; then none of them is kept.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/fields.h"
#include "engine/core/scene_json.h"

namespace engine {

class GameObject;
class Runtime;
class Transform;
struct DeferredChildren;

// A scene file's description with what a load needs to know of it once:
// which inactive subtrees may wait. Shared by every load of the same text.
class PreparedScene {
public:
    // A description read already: everything in it is values.
    explicit PreparedScene(Json description);
    // The text of a scene file. The children of inactive entries stay text
    // (checked, and scanned for the names, ids, tags, templates, component
    // types and references they hold) until something needs them. Throws
    // Json::exception as Json::parse would.
    explicit PreparedScene(std::string text);

    const std::string& text() const { return text_; }
    const Json& description() const { return description_; }
    // Whether the children of this object entry may be deferred.
    bool Defers(const Json& entry) const;
    // The entry's "children" list, read now if it was left as text; null
    // when it has none. Throws Json::exception for a number out of range.
    const Json* ChildrenOf(const Json& entry) const;
    // What the children left as text hold, or null when they were read.
    const SkippedChildren* Skipped(const Json& entry) const;
    // Takes the entry's children list as read elsewhere from that text
    // (ahead, on another thread), unless it has been read here already.
    void AdoptChildren(const Json& entry, std::unique_ptr<const Json> children) const;

private:
    std::string text_;
    Json description_;
    SkippedChildrenMap skipped_;
    mutable std::unordered_map<const Json::object_t*, std::unique_ptr<const Json>> read_;
    std::vector<const Json*> deferrable_;  // sorted
};

struct LoadResult {
    std::vector<GameObject*> roots;
    std::string error;  // "file: /json/path: message"; empty on success
    bool ok() const { return error.empty(); }
};

class SceneLoader {
public:
    // Objects of a scene file, in scene `sceneHandle`, all built now.
    static LoadResult BuildScene(Runtime& runtime, const Json& scene, std::string_view fileName, int sceneHandle);
    // The same, with the inactive subtrees `scene` allows deferred.
    static LoadResult BuildScene(Runtime& runtime, const std::shared_ptr<const PreparedScene>& scene,
                                 std::string_view fileName, int sceneHandle);
    // One object (a template) under `parent`.
    static LoadResult BuildObject(Runtime& runtime, const Json& object, std::string_view fileName,
                                  Transform* parent, int sceneHandle);
    // Builds `owner`'s deferred children under it (for the runtime). On a
    // bad value nothing of them is kept and the message is returned.
    static std::string BuildDeferred(Runtime& runtime, GameObject& owner, const DeferredChildren& children);
};

}  // namespace engine
