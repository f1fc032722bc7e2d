#include "engine/core/object.h"

#include <vector>

namespace engine {

namespace object_table {
View view;
}  // namespace object_table

namespace {

using object_table::Slot;

// Slot 0 stays empty so a default ObjectId never matches a live object.
struct ObjectTable {
    std::vector<Slot> slots{1};
    std::vector<uint32_t> freeSlots;
    int live = 0;
};

// Never destroyed: objects that outlive main (statics of other files) still
// find it, and so does the view IsAlive reads.
ObjectTable& Table() {
    static ObjectTable& table = *new ObjectTable;
    return table;
}

ObjectId Register(Object* object) {
    ObjectTable& t = Table();
    uint32_t index;
    if (!t.freeSlots.empty()) {
        index = t.freeSlots.back();
        t.freeSlots.pop_back();
    } else {
        index = static_cast<uint32_t>(t.slots.size());
        t.slots.push_back({});
        object_table::view = {t.slots.data(), static_cast<uint32_t>(t.slots.size())};
    }
    t.slots[index].object = object;
    ++t.live;
    return {index, t.slots[index].generation};
}

}  // namespace

Object::Object() : id_(Register(this)) {}
Object::Object(std::string_view name) : id_(Register(this)), name_(name) {}

Object::~Object() {
    ObjectTable& t = Table();
    Slot& slot = t.slots[id_.index];
    slot.object = nullptr;
    ++slot.generation;
    t.freeSlots.push_back(id_.index);
    --t.live;
}

Object* Object::Find(ObjectId id) { return IsAlive(id) ? Table().slots[id.index].object : nullptr; }

int Object::LiveCount() { return Table().live; }

}  // namespace engine
