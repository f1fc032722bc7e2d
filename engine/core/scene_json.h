#pragma once
// Reading a scene file with the children of inactive objects left as text
// (see PreparedScene in scene_loader.h).
#include <nlohmann/json.hpp>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/json_reader.h"

namespace engine {

// A scene file's "children" list left as text: an object entry authored
// "active": false with no "template" before its "children". Its text was
// checked to be plain JSON; the strings it gives certain keys are kept
// (views into the text) for callers that must know what it may hold.
struct SkippedChildren {
    std::string_view text;  // the list, "[" to "]"
    // The string values of these keys anywhere in it.
    std::vector<std::string_view> ids, names, tags, templates, references /* "ref" */, types;

    // Points every view at the same place in another copy of the text.
    void Rebase(const char* from, const char* to) {
        const auto rebase = [from, to](std::string_view& view) {
            view = std::string_view(to + (view.data() - from), view.size());
        };
        rebase(text);
        for (auto* list : {&ids, &names, &tags, &templates, &references, &types})
            for (std::string_view& view : *list) rebase(view);
    }
};
// Keyed by the entry's member map, which keeps its address as the value moves.
using SkippedChildrenMap = std::unordered_map<const Json::object_t*, SkippedChildren>;

// Reads a scene file ({"objects": [entry, ...]}, entries nesting through
// "children"), leaving the children of inactive entries unread. False,
// with nothing read, for text the plain reader does not take or where an
// entry repeats a key; the caller reads it with ReadJson then. The text
// of a read ahead (scene_read_ahead.h) gets the reading made ahead.
bool ReadSceneJson(std::string_view text, Json& out, SkippedChildrenMap& skipped);

}  // namespace engine
