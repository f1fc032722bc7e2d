#include "engine/core/object.h"

#include <vector>

namespace engine {

namespace {

struct Slot {
    Object* object = nullptr;
    uint32_t generation = 1;
};

// Slot 0 stays empty so a default ObjectId never matches a live object.
struct ObjectTable {
    std::vector<Slot> slots{1};
    std::vector<uint32_t> freeSlots;
    int live = 0;
};

ObjectTable& Table() {
    static ObjectTable table;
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

bool Object::IsAlive(ObjectId id) {
    const ObjectTable& t = Table();
    return id.index != 0 && id.index < t.slots.size() && t.slots[id.index].generation == id.generation &&
           t.slots[id.index].object != nullptr;
}

Object* Object::Find(ObjectId id) { return IsAlive(id) ? Table().slots[id.index].object : nullptr; }

int Object::LiveCount() { return Table().live; }

}  // namespace engine
