#pragma once
// A multicast callback: subscribers are called in subscription order. A
// subscriber may unsubscribe itself (or any other) while being called;
// subscribers added during a call are first called on the next Invoke.
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace engine {

template <class... Args>
class Event {
public:
    using Callback = std::function<void(Args...)>;
    using Token = uint32_t;

    Token Subscribe(Callback callback) {
        const Token token = ++lastToken_;
        // While invoking, the running callbacks must not move in memory.
        (invoking_ ? added_ : subscribers_).push_back({token, std::move(callback)});
        return token;
    }
    void Unsubscribe(Token token) {
        for (auto& s : subscribers_)
            if (s.token == token) s.token = 0;  // removed after the current Invoke
        for (auto& s : added_)
            if (s.token == token) s.token = 0;
        if (invoking_ == 0) Compact();
    }
    void Clear() {
        for (auto& s : subscribers_) s.token = 0;
        for (auto& s : added_) s.token = 0;
        if (invoking_ == 0) Compact();
    }
    bool empty() const {
        for (const auto& s : subscribers_)
            if (s.token) return false;
        for (const auto& s : added_)
            if (s.token) return false;
        return true;
    }

    // A subscriber that throws ends this Invoke; the exception reaches the
    // caller and the event stays usable.
    void Invoke(Args... args) {
        struct Running {
            Event& event;
            explicit Running(Event& e) : event(e) { ++event.invoking_; }
            ~Running() {
                if (--event.invoking_ == 0) event.Compact();
            }
        } running(*this);
        const size_t count = subscribers_.size();
        for (size_t i = 0; i < count; ++i) {
            if (subscribers_[i].token == 0) continue;
            subscribers_[i].callback(args...);
        }
    }

private:
    struct Subscriber {
        Token token;
        Callback callback;
    };
    void Compact() {
        std::erase_if(subscribers_, [](const Subscriber& s) { return s.token == 0; });
        for (auto& s : added_)
            if (s.token) subscribers_.push_back(std::move(s));
        added_.clear();
    }

    std::vector<Subscriber> subscribers_;
    std::vector<Subscriber> added_;
    Token lastToken_ = 0;
    int invoking_ = 0;
};

}  // namespace engine
