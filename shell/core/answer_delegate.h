#pragma once
// Handlers asked whether to carry out an action: each answers, and the last
// handler's answer counts; with no handler the answer is no.
//
// Handlers are called in subscription order; one may unsubscribe itself
// (or another) while being called; handlers added during a call are first
// called on the next one. A handler that throws ends the call, the
// exception reaches the caller, and the delegate stays usable.
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace MorvaneNamespace {

template <class... Args>
class AnswerDelegate {
public:
    using Handler = std::function<bool(Args...)>;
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
    bool Invoke(Args... args) {
        struct Running {
            AnswerDelegate& d;
            explicit Running(AnswerDelegate& delegate) : d(delegate) { ++d.invoking_; }
            ~Running() {
                if (--d.invoking_ == 0) d.Compact();
            }
        } running(*this);
        bool accepted = false;
        const size_t count = handlers_.size();
        for (size_t i = 0; i < count; ++i) {
            if (handlers_[i].token == 0) continue;
            accepted = handlers_[i].handler(args...);
        }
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
