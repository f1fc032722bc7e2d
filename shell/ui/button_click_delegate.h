#pragma once
// The host's handlers of a level button. The interface asks them to carry
// out a level action; the action counts as accepted when the last handler
// returns true. With no handler the click has no effect at all.
//
// Handlers are called in subscription order; one may unsubscribe itself
// (or another) while being called; handlers added during a call are first
// called on the next one.
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace MorvaneNamespace {

class ButtonClickDelegate {
public:
    using Handler = std::function<bool()>;
    using Token = uint32_t;

    Token Subscribe(Handler handler) {
        const Token token = ++lastToken_;
        (invoking_ ? added_ : handlers_).push_back({token, std::move(handler)});
        return token;
    }
    void Unsubscribe(Token token) {
        for (auto& h : handlers_)
            if (h.token == token) h.token = 0;
        for (auto& h : added_)
            if (h.token == token) h.token = 0;
        if (invoking_ == 0) Compact();
    }
    bool empty() const {
        for (const auto& h : handlers_)
            if (h.token) return false;
        for (const auto& h : added_)
            if (h.token) return false;
        return true;
    }

    // The last handler's answer; false when there is none.
    bool Invoke() {
        ++invoking_;
        bool accepted = false;
        const size_t count = handlers_.size();
        for (size_t i = 0; i < count; ++i) {
            if (handlers_[i].token == 0) continue;
            accepted = handlers_[i].handler();
        }
        if (--invoking_ == 0) Compact();
        return accepted;
    }

private:
    struct Entry {
        Token token;
        Handler handler;
    };
    void Compact() {
        std::erase_if(handlers_, [](const Entry& h) { return h.token == 0; });
        for (auto& h : added_)
            if (h.token) handlers_.push_back(std::move(h));
        added_.clear();
    }

    std::vector<Entry> handlers_;
    std::vector<Entry> added_;
    Token lastToken_ = 0;
    int invoking_ = 0;
};

}  // namespace MorvaneNamespace
