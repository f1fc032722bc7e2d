#include "engine/core/json_reader.h"

#include "engine/core/scene_json.h"

#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

namespace engine {

namespace {

constexpr int kMaxDepth = 256;

// Characters a string holds as they are: printable ASCII but '"' and '\\'.
constexpr auto kPlainCharacter = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x80; ++c) plain[static_cast<size_t>(c)] = c != '"' && c != '\\';
    return plain;
}();

// Where a value sits in a scene file, for the scene mode.
enum class Role { kPlain, kSceneFile, kObjectList, kEntry };

// A recursive descent over plain JSON; false hands the text to Json::parse.
class PlainReader {
public:
    explicit PlainReader(std::string_view text, SkippedChildrenMap* skipped = nullptr)
        : p_(text.data()), end_(text.data() + text.size()), skipped_(skipped) {}

    bool Read(Json& out) {
        SkipSpace();
        if (!Value(out, 0, skipped_ ? Role::kSceneFile : Role::kPlain)) return false;
        SkipSpace();
        return p_ == end_;
    }

private:
    void SkipSpace() {
        while (p_ != end_) {
            const auto c = static_cast<unsigned char>(*p_);
            if (c > ' ') return;  // most calls: the next token follows at once
            ++p_;
            if (c == ' ') {
                // Indentation comes in runs of spaces: eight bytes at a
                // time, stopping at the first that is not one.
                if constexpr (std::endian::native == std::endian::little) {
                    while (end_ - p_ >= 8) {
                        std::uint64_t word;
                        std::memcpy(&word, p_, sizeof word);
                        const std::uint64_t other = word ^ 0x2020202020202020ull;
                        if (other != 0) {
                            p_ += std::countr_zero(other) / 8;
                            break;
                        }
                        p_ += 8;
                    }
                }
            } else if (c != '\n' && c != '\r' && c != '\t') {
                --p_;
                return;
            }
        }
    }

    bool Value(Json& out, int depth, Role role = Role::kPlain) {
        if (p_ == end_) return false;
        switch (*p_) {
            case '{':
                return Object(out, depth, role);
            case '[':
                return Array(out, depth, role);
            case '"': {
                std::string s;
                if (!String(s)) return false;
                out = std::move(s);
                return true;
            }
            case 't':
                return Word("true") && (out = true, true);
            case 'f':
                return Word("false") && (out = false, true);
            case 'n':
                return Word("null") && (out = nullptr, true);
            default:
                return Number(out);
        }
    }

    bool Word(std::string_view word) {
        if (static_cast<size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) return false;
        p_ += word.size();
        return true;
    }

    bool Object(Json& out, int depth, Role role) {
        if (depth >= kMaxDepth) return false;
        ++p_;
        out = Json::object();
        auto& members = out.get_ref<Json::object_t&>();
        SkipSpace();
        if (p_ != end_ && *p_ == '}') {
            ++p_;
            return true;
        }
        bool inactive = false, fromTemplate = false;
        for (;;) {
            SkipSpace();
            std::string key;
            if (p_ == end_ || *p_ != '"' || !String(key)) return false;
            SkipSpace();
            if (p_ == end_ || *p_ != ':') return false;
            ++p_;
            SkipSpace();
            Role inner = Role::kPlain;
            if (role == Role::kSceneFile && key == "objects") inner = Role::kObjectList;
            if (role == Role::kEntry) {
                if (key == "template") fromTemplate = true;
                if (key == "children") {
                    if (inactive && !fromTemplate) {
                        if (members.count(key) || skipped_->count(&members) || !SkipChildren(members)) return false;
                    } else {
                        inner = Role::kObjectList;
                    }
                }
            }
            if (inner == Role::kPlain && role == Role::kEntry && key == "children") {
                // skipped: nothing of it goes into the value
            } else {
                auto [slot, inserted] = members.try_emplace(std::move(key));
                if (!inserted) {
                    if (role != Role::kPlain) return false;  // the scene mode needs each key once
                    slot->second = Json();                   // a repeated key: the last value wins
                }
                if (!Value(slot->second, depth + 1, inner)) return false;
                if (role == Role::kEntry && slot->first == "active")
                    inactive = slot->second.is_boolean() && !slot->second.get<bool>();
            }
            SkipSpace();
            if (p_ == end_) return false;
            if (*p_ == '}') {
                ++p_;
                return true;
            }
            if (*p_++ != ',') return false;
        }
    }

    bool Array(Json& out, int depth, Role role) {
        if (depth >= kMaxDepth) return false;
        const Role element = role == Role::kObjectList ? Role::kEntry : Role::kPlain;
        ++p_;
        out = Json::array();
        auto& items = out.get_ref<Json::array_t&>();
        SkipSpace();
        if (p_ != end_ && *p_ == ']') {
            ++p_;
            return true;
        }
        for (;;) {
            SkipSpace();
            if (!Value(items.emplace_back(), depth + 1, element)) return false;
            SkipSpace();
            if (p_ == end_) return false;
            if (*p_ == ']') {
                ++p_;
                return true;
            }
            if (*p_++ != ',') return false;
        }
    }

    // Printable ASCII and the short escapes only.
    bool String(std::string& out) {
        const char* start = ++p_;
        while (p_ != end_ && kPlainCharacter[static_cast<unsigned char>(*p_)]) ++p_;
        out.assign(start, p_);
        while (p_ != end_) {
            const auto c = static_cast<unsigned char>(*p_);
            if (c >= 0x80) {
                const size_t length = Utf8Length(p_, end_);
                if (length == 0) return false;
                out.append(p_, length);
                p_ += length;
                continue;
            }
            ++p_;
            if (c == '"') return true;
            if (c < 0x20) return false;
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (p_ == end_) return false;
            switch (*p_++) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u':
                    if (!Escaped(out)) return false;
                    break;
                default: return false;
            }
        }
        return false;
    }

    // The rest of a \uXXXX escape (a surrogate pair as two), as UTF-8.
    bool Escaped(std::string& out) {
        unsigned code = 0;
        if (!Hex4(code)) return false;
        if (code >= 0xDC00 && code <= 0xDFFF) return false;
        if (code >= 0xD800 && code <= 0xDBFF) {
            unsigned low = 0;
            if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
            p_ += 2;
            if (!Hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
        return true;
    }

    bool Hex4(unsigned& out) {
        if (end_ - p_ < 4) return false;
        out = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = *p_++;
            const int digit = c >= '0' && c <= '9' ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0) return false;
            out = out * 16 + static_cast<unsigned>(digit);
        }
        return true;
    }

    static bool Digit(const char* p, const char* end) { return p != end && *p >= '0' && *p <= '9'; }

    // The length of the well-formed UTF-8 sequence at p (2 to 4), or 0.
    static size_t Utf8Length(const char* p, const char* end) {
        const auto at = [p](int i) { return static_cast<unsigned char>(p[i]); };
        const auto continuation = [&](int i, unsigned char low = 0x80, unsigned char high = 0xBF) {
            return end - p > i && at(i) >= low && at(i) <= high;
        };
        const unsigned char c = at(0);
        if (c >= 0xC2 && c <= 0xDF) return continuation(1) ? 2 : 0;
        if (c == 0xE0) return continuation(1, 0xA0) && continuation(2) ? 3 : 0;
        if (c == 0xED) return continuation(1, 0x80, 0x9F) && continuation(2) ? 3 : 0;
        if (c >= 0xE1 && c <= 0xEF) return continuation(1) && continuation(2) ? 3 : 0;
        if (c == 0xF0) return continuation(1, 0x90) && continuation(2) && continuation(3) ? 4 : 0;
        if (c >= 0xF1 && c <= 0xF3) return continuation(1) && continuation(2) && continuation(3) ? 4 : 0;
        if (c == 0xF4) return continuation(1, 0x80, 0x8F) && continuation(2) && continuation(3) ? 4 : 0;
        return 0;
    }

    // Checks the list at p_ without reading it into values, noting the
    // strings of the keys callers ask about.
    bool SkipChildren(const Json::object_t& members) {
        SkippedChildren skipped;
        const char* start = p_;
        if (p_ == end_ || *p_ != '[' || !Skip(0, skipped, {})) return false;
        skipped.text = std::string_view(start, static_cast<size_t>(p_ - start));
        (*skipped_)[&members] = std::move(skipped);
        return true;
    }

    bool Skip(int depth, SkippedChildren& into, std::string_view key) {
        if (p_ == end_ || depth >= kMaxDepth) return false;
        const char c = *p_;
        if (c == '{' || c == '[') {
            const char close = c == '{' ? '}' : ']';
            ++p_;
            SkipSpace();
            if (p_ != end_ && *p_ == close) return ++p_, true;
            for (;;) {
                SkipSpace();
                std::string_view member;
                if (c == '{') {
                    if (!PlainString(member)) return false;
                    SkipSpace();
                    if (p_ == end_ || *p_++ != ':') return false;
                    SkipSpace();
                }
                if (!Skip(depth + 1, into, member)) return false;
                SkipSpace();
                if (p_ == end_) return false;
                if (*p_ == close) return ++p_, true;
                if (*p_++ != ',') return false;
            }
        }
        if (c == '"') {
            std::string_view value;
            if (!PlainString(value)) return false;
            switch (key.size()) {
                case 2: if (key == "id") into.ids.push_back(value); break;
                case 3:
                    if (key == "tag") into.tags.push_back(value);
                    else if (key == "ref") into.references.push_back(value);
                    break;
                case 4:
                    if (key == "name") into.names.push_back(value);
                    else if (key == "type") into.types.push_back(value);
                    break;
                case 8: if (key == "template") into.templates.push_back(value); break;
                default: break;
            }
            return true;
        }
        if (c == 't') return Word("true");
        if (c == 'f') return Word("false");
        if (c == 'n') return Word("null");
        bool whole = true;
        return ScanNumber(whole);
    }

    // A string of printable ASCII with no escapes, as a view of the text.
    bool PlainString(std::string_view& out) {
        if (p_ == end_ || *p_ != '"') return false;
        const char* start = ++p_;
        for (;;) {
            while (p_ != end_ && kPlainCharacter[static_cast<unsigned char>(*p_)]) ++p_;
            if (p_ == end_ || static_cast<unsigned char>(*p_) < 0x80) break;
            const size_t length = Utf8Length(p_, end_);
            if (length == 0) return false;
            p_ += length;
        }
        if (p_ == end_ || *p_ != '"') return false;
        out = std::string_view(start, static_cast<size_t>(p_ - start));
        ++p_;
        return true;
    }

    // The extent of a number by JSON's grammar; whether it is whole.
    bool ScanNumber(bool& whole) {
        const bool negative = *p_ == '-';
        if (negative) ++p_;
        if (!Digit(p_, end_)) return false;
        if (*p_ == '0') {
            ++p_;
        } else {
            while (Digit(p_, end_)) ++p_;
        }
        whole = true;
        if (p_ != end_ && *p_ == '.') {
            whole = false;
            ++p_;
            if (!Digit(p_, end_)) return false;
            while (Digit(p_, end_)) ++p_;
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            whole = false;
            ++p_;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (!Digit(p_, end_)) return false;
            while (Digit(p_, end_)) ++p_;
        }
        return true;
    }

    bool Number(Json& out) {
        const char* start = p_;
        const bool negative = *p_ == '-';
        bool whole = true;
        if (!ScanNumber(whole)) return false;
        if (whole) {
            // A whole number out of the integer range is read as floating.
            if (negative) {
                std::int64_t v = 0;
                if (auto r = std::from_chars(start, p_, v); r.ec == std::errc() && r.ptr == p_) return out = v, true;
            } else {
                std::uint64_t v = 0;
                if (auto r = std::from_chars(start, p_, v); r.ec == std::errc() && r.ptr == p_) return out = v, true;
            }
        }
        double d = 0.0;
        if (!ExactDouble(start, p_, d)) {
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
            const auto r = std::from_chars(start, p_, d);
            if (r.ec != std::errc() || r.ptr != p_) return false;
#else
            return false;
#endif
        }
        out = d;
        return true;
    }

    // The common short decimals: with at most 19 digits whose value stays
    // under 2^53 and a power of ten up to 22, one multiplication or
    // division of two exact doubles rounds correctly, as parsing must.
    static bool ExactDouble(const char* p, const char* end, double& out) {
        static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        const bool negative = *p == '-';
        if (negative) ++p;
        std::uint64_t mantissa = 0;
        int digits = 0, exponent = 0;
        for (; p != end && *p >= '0' && *p <= '9'; ++p) {
            if (mantissa != 0 || *p != '0') ++digits;
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
            if (digits > 19) return false;
        }
        if (p != end && *p == '.') {
            for (++p; p != end && *p >= '0' && *p <= '9'; ++p) {
                if (mantissa != 0 || *p != '0') ++digits;
                if (digits > 19) return false;
                mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
                --exponent;
            }
        }
        if (p != end && (*p == 'e' || *p == 'E')) {
            ++p;
            const bool down = *p == '-';
            if (*p == '+' || *p == '-') ++p;
            int e = 0;
            for (; p != end && *p >= '0' && *p <= '9'; ++p) {
                e = e * 10 + (*p - '0');
                if (e > 1000) return false;
            }
            exponent += down ? -e : e;
        }
        if (mantissa > (std::uint64_t{1} << 53) || exponent < -22 || exponent > 22) return false;
        double value = static_cast<double>(mantissa);
        value = exponent < 0 ? value / kPowers[-exponent] : value * kPowers[exponent];
        out = negative ? -value : value;
        return true;
    }

    const char* p_;
    const char* end_;
    SkippedChildrenMap* skipped_;
};

}  // namespace

bool ReadSceneJson(std::string_view text, Json& out, SkippedChildrenMap& skipped) {
    skipped.clear();
    Json value;
    if (!PlainReader(text, &skipped).Read(value)) {
        skipped.clear();
        return false;
    }
    out = std::move(value);
    return true;
}

Json ReadJson(std::string_view text) {
    Json value;
    if (PlainReader(text).Read(value)) return value;
    return Json::parse(text);
}

}  // namespace engine
