#pragma once
// Scenes: the build list (assets/build.json) names scene files under
// assets/scenes/. Loading a scene replaces every object of the active scene
// except those marked to survive loads; the load happens at the end of the
// frame in which it was asked for.
#include <string>
#include <string_view>

#include "engine/core/event.h"

namespace engine {

class GameObject;

struct Scene {
    int handle = 0;       // 0: no scene
    int buildIndex = -1;
    std::string name;
    bool isValid() const { return handle != 0; }
    bool operator==(const Scene& o) const { return handle == o.handle; }
};

namespace SceneManager {
void LoadScene(int buildIndex);
void LoadScene(std::string_view name);
Scene GetActiveScene();
int sceneCountInBuildSettings();
// Fires after a load, with the scene that was active and the new one.
Event<const Scene&, const Scene&>& activeSceneChanged();
}  // namespace SceneManager

// Moves a root object (or the root of the given object) out of the scene
// so it survives scene loads.
void DontDestroyOnLoad(GameObject* object);

}  // namespace engine
