#pragma once
// The authored children of an inactive scene object, kept as their
// description until something needs them built (see scene_loader.h).
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>

#include "engine/core/fields.h"

namespace engine {

class GameObject;
class PreparedScene;

struct DeferredChildren {
    std::shared_ptr<const PreparedScene> scene;  // keeps `entry` alive
    const Json* entry = nullptr;                 // the owner's description
    std::string file;                            // for messages: file and JSON path
    std::string path;

    // Whether building the children could make an object with this name
    // or tag (a superset: templates and nested children included).
    bool MayHoldName(std::string_view name) const;
    bool MayHoldTag(std::string_view tag) const;

    // Gives `owner` its children to hold.
    static void Hold(GameObject& owner, std::unique_ptr<DeferredChildren> children);

private:
    void CollectLabels() const;
    mutable bool collected_ = false;
    mutable std::unordered_set<std::string> names_, tags_;
};

}  // namespace engine
