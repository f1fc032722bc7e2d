#pragma once
// The host's handlers of the gallery's play button. Each is asked to play
// the chosen level and answers whether it is starting it; the last
// handler's answer counts. Handlers are called in subscription order; one
// may unsubscribe itself (or another) while being called; handlers added
// during a call are first called on the next one.
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "shell/gallery/gallery_configuration.h"

namespace MorvaneNamespace {

class PlayButtonClickedDelegate {
public:
    using Handler = std::function<bool(const GalleryConfiguration::LevelHolder& level)>;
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

    // The last handler's answer; false when there is none. A handler that
    // throws ends the call and the exception reaches the caller.
    bool Invoke(const GalleryConfiguration::LevelHolder& level) {
        struct Running {
            PlayButtonClickedDelegate& d;
            explicit Running(PlayButtonClickedDelegate& delegate) : d(delegate) { ++d.invoking_; }
            ~Running() {
                if (--d.invoking_ == 0) d.Compact();
            }
        } running(*this);
        bool accepted = false;
        const size_t count = handlers_.size();
        for (size_t i = 0; i < count; ++i) {
            if (handlers_[i].token == 0) continue;
            accepted = handlers_[i].handler(level);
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
