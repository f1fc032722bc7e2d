#pragma once
// Which objects carry a component of one type. Parent walks ask it first,
// so that the objects carrying none (most of a tree) cost a lookup rather
// than a GetComponent, which casts every component on the object. The
// lookup is by the object's table slot, so a walk up a deep interface
// tree costs a load per level. A
// component joins in its constructor and leaves in its destructor, so the
// index can never miss one, whatever happens to the hierarchy in between.
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/game_object.h"

namespace engine {

class HostIndex {
public:
    void Add(const Component& member);
    void Remove(const Component& member);
    // False only when no member is on the object; true means "look".
    bool MayHost(const GameObject& object) const;
    // The member on the object when it carries exactly one, else null (none,
    // several, or owners not known yet).
    const Component* SoleMemberOn(const GameObject& object) const;
    // GetComponent<T>, quicker, for a final T whose members join this index.
    template <class T>
    T* Find(const GameObject& object) const;

private:
    std::vector<const Component*> members_;
    struct Host {
        const Component* member;
        uint32_t slot;  // its object's
    };
    // Rebuilds the lookup; false when some member's owner is not known yet.
    bool Refresh() const;
    bool Current() const { return !stale_ || Refresh(); }
    std::pair<const Host*, const Host*> HostsOf(const GameObject& object) const;

    // The members by owner, rebuilt on the first ask after a change, and
    // where each owner's run of them begins, by the owner's table slot.
    struct Run {
        uint32_t first = 0;
        uint32_t count = 0;
    };
    mutable std::vector<Host> hosts_;
    mutable std::vector<Run> runsBySlot_;
    mutable bool stale_ = false;
};

inline std::pair<const HostIndex::Host*, const HostIndex::Host*> HostIndex::HostsOf(const GameObject& object) const {
    const uint32_t slot = object.id().index;
    if (slot >= runsBySlot_.size()) return {nullptr, nullptr};
    const Run run = runsBySlot_[slot];
    const Host* first = hosts_.data() + run.first;
    return {first, first + run.count};
}

inline bool HostIndex::MayHost(const GameObject& object) const {
    if (!Current()) return true;
    const auto [first, last] = HostsOf(object);
    return first != last;
}

inline const Component* HostIndex::SoleMemberOn(const GameObject& object) const {
    if (!Current()) return nullptr;
    const auto [first, last] = HostsOf(object);
    return last - first == 1 ? first->member : nullptr;
}

template <class T>
T* HostIndex::Find(const GameObject& object) const {
    // Final, so no subclass hook can run while a destroyed member is still
    // listed. Such a member lingers only on an object on its way out (then
    // inactive), and an object may carry several: GetComponent decides then.
    static_assert(std::is_final_v<T>);
    if (!Current()) return object.GetComponent<T>();
    const auto [first, last] = HostsOf(object);
    if (first == last) return nullptr;
    if (last - first == 1 && object.activeInHierarchy()) return static_cast<T*>(const_cast<Component*>(first->member));
    return object.GetComponent<T>();
}

}  // namespace engine
