/*
 * Turns the page's words into options in one pass from left to right, over a result that starts at
 * the defaults. A word or number it cannot use adds a line to the problems and leaves the options
 * as they were, and the pass goes on.
 */
#include "app/web/browser_options.h"

#include <charconv>
#include <cstdint>

namespace {
bool ParseNumber(const std::string& text, long long low, long long high, long long& out) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing text such as "5x"; empty text fails as no number. out is
    // written only on success.
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) return false;
    out = value;
    return true;
}
}  // namespace

BrowserOptions ParseBrowserOptions(const std::vector<std::string>& words) {
    BrowserOptions result;
    SessionOptions& options = result.session;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        const bool numeric = word == "--levels" || word == "--seed";
        if (word == "--autoplay") {
            options.autoplay = true;
        } else if (word == "--fast") {
            result.fast = true;
        } else if (word == "--tour") {
            options.tour = true;
        } else if (word == "--demo-adverts") {
            options.demoAdverts = true;
        } else if (numeric) {
            // The value is consumed even if refused, so it is not reported again as an unknown
            // word. A missing one reads as empty and is refused.
            const std::string value = i + 1 < words.size() ? words[++i] : std::string();
            long long n = 0;
            if (word == "--levels" && ParseNumber(value, 1, 100000, n)) options.levels = static_cast<int>(n);
            else if (word == "--seed" && ParseNumber(value, 0, UINT32_MAX, n)) options.seed = static_cast<uint32_t>(n);
            else result.problems.push_back(word.substr(2) + "=" + value + " is not a number the game takes; ignored");
        } else {
            result.problems.push_back("\"" + word + "\" is not an option of the game; ignored");
        }
    }
    return result;
}
