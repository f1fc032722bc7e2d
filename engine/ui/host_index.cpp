#include "engine/ui/host_index.h"

#include <algorithm>
#include <functional>

#include "engine/core/component.h"

namespace engine {

namespace {
struct ByObject {
    template <class A, class B>
    bool operator()(const A& a, const B& b) const { return std::less<>()(a.object, b.object); }
};
}  // namespace

void HostIndex::Add(const Component& member) {
    members_.push_back(&member);
    stale_ = true;
}

void HostIndex::Remove(const Component& member) {
    std::erase(members_, &member);
    stale_ = true;
}

bool HostIndex::Refresh() const {
    if (!stale_) return true;
    hosts_.clear();
    for (const Component* m : members_) {
        if (!m->gameObject()) return false;  // built, not attached yet
        hosts_.push_back({m->gameObject(), m});
    }
    std::sort(hosts_.begin(), hosts_.end(), ByObject());
    stale_ = false;
    return true;
}

std::pair<const HostIndex::Host*, const HostIndex::Host*> HostIndex::HostsOf(const GameObject& object) const {
    const auto range = std::equal_range(hosts_.begin(), hosts_.end(), Host{&object, nullptr}, ByObject());
    return {hosts_.data() + (range.first - hosts_.begin()), hosts_.data() + (range.second - hosts_.begin())};
}

bool HostIndex::MayHost(const GameObject& object) const {
    if (!Refresh()) return true;
    const auto [first, last] = HostsOf(object);
    return first != last;
}

const Component* HostIndex::SoleMemberOn(const GameObject& object) const {
    if (!Refresh()) return nullptr;
    const auto [first, last] = HostsOf(object);
    return last - first == 1 ? first->member : nullptr;
}

}  // namespace engine
