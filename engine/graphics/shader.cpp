/*
 * Interns property names: the map turns a name into its id, and the vector turns an id back into
 * the name.
 */
#include "engine/graphics/shader.h"

#include <map>
#include <vector>

namespace engine::Shader {

namespace {
struct Table {
    std::map<std::string, int, std::less<>> ids;
    std::vector<const std::string*> names{nullptr};
};
Table& table() {
    static Table t;
    return t;
}
}  // namespace

int PropertyToID(std::string_view name) {
    Table& t = table();
    if (auto it = t.ids.find(name); it != t.ids.end()) return it->second;
    const int id = static_cast<int>(t.names.size());
    auto [it, inserted] = t.ids.emplace(std::string(name), id);
    // Map nodes stay put as others are added, so this pointer to the key remains good while the
    // table grows.
    t.names.push_back(&it->first);
    return id;
}

const std::string& PropertyName(int id) {
    static const std::string empty;
    const Table& t = table();
    if (id <= 0 || static_cast<size_t>(id) >= t.names.size()) return empty;
    return *t.names[static_cast<size_t>(id)];
}

}  // namespace engine::Shader
