#include "engine/ui/host_index.h"

#include <algorithm>

#include "engine/core/component.h"

namespace engine {

void HostIndex::Add(const Component& member) {
    members_.push_back(&member);
    stale_ = true;
}

void HostIndex::Remove(const Component& member) {
    std::erase(members_, &member);
    stale_ = true;
}

bool HostIndex::Refresh() const {
    // Only the slots the last owners used are set: clearing those is
    // enough, however large the object table has grown.
    for (const Host& host : hosts_) runsBySlot_[host.slot] = Run{};
    hosts_.clear();
    for (const Component* m : members_) {
        if (!m->gameObject()) {  // built, not attached yet
            hosts_.clear();
            return false;
        }
        hosts_.push_back({m, m->gameObject()->id().index});
    }
    std::sort(hosts_.begin(), hosts_.end(), [](const Host& a, const Host& b) { return a.slot < b.slot; });
    for (size_t i = 0; i < hosts_.size(); ++i) {
        const uint32_t slot = hosts_[i].slot;
        if (slot >= runsBySlot_.size()) runsBySlot_.resize(slot + 1);
        Run& run = runsBySlot_[slot];
        if (run.count == 0) run.first = static_cast<uint32_t>(i);
        ++run.count;
    }
    stale_ = false;
    return true;
}

}  // namespace engine
