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
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/fields.h"

namespace engine {

class GameObject;
class Runtime;
class Transform;

struct LoadResult {
    std::vector<GameObject*> roots;
    std::string error;  // "file: /json/path: message"; empty on success
    bool ok() const { return error.empty(); }
};

class SceneLoader {
public:
    // Objects of a scene file, in scene `sceneHandle`.
    static LoadResult BuildScene(Runtime& runtime, const Json& scene, std::string_view fileName, int sceneHandle);
    // One object (a template) under `parent`.
    static LoadResult BuildObject(Runtime& runtime, const Json& object, std::string_view fileName,
                                  Transform* parent, int sceneHandle);
};

}  // namespace engine
