#include "engine/core/json_reader.h"

#include "engine/core/scene_json.h"
#include "engine/core/scene_read_ahead.h"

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

// The first byte at or after `p` that ends a run of plain string
// characters ('"', '\\', a control character or any byte of a multi-byte
// UTF-8 sequence), or `end`. Eight bytes at a time: each test below sets
// a byte's top bit exactly where that byte stops the run.
inline const char* PlainRunEnd(const char* p, const char* end) {
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t kTop = 0x8080808080808080ull, kLow = 0x7f7f7f7f7f7f7f7full;
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, sizeof word);
            const std::uint64_t low = word & kLow;  // each byte below 0x80: no carries below
            const std::uint64_t control = ~(low + 0x6060606060606060ull);
            const std::uint64_t quote = ~((low ^ 0x2222222222222222ull) + kLow);
            const std::uint64_t backslash = ~((low ^ 0x5c5c5c5c5c5c5c5cull) + kLow);
            const std::uint64_t stop = (word | control | quote | backslash) & kTop;
            if (stop != 0) return p + std::countr_zero(stop) / 8;
            p += 8;
        }
    }
    while (p != end && kPlainCharacter[static_cast<unsigned char>(*p)]) ++p;
    return p;
}

// The end of the white space at `p`. Indentation comes in runs of
// spaces: those are passed eight bytes at a time.
inline const char* SkipGap(const char* p, const char* end) {
    while (p != end) {
        const auto c = static_cast<unsigned char>(*p);
        if (c > ' ') return p;  // most calls: the next token follows at once
        ++p;
        if (c == ' ') {
            if constexpr (std::endian::native == std::endian::little) {
                while (end - p >= 8) {
                    std::uint64_t word;
                    std::memcpy(&word, p, sizeof word);
                    const std::uint64_t other = word ^ 0x2020202020202020ull;
                    if (other != 0) {
                        p += std::countr_zero(other) / 8;
                        break;
                    }
                    p += 8;
                }
            }
        } else if (c != '\n' && c != '\r' && c != '\t') {
            return p - 1;
        }
    }
    return p;
}

inline bool IsDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// The end of the run of digits at `p`.
inline const char* DigitsEnd(const char* p, const char* end) {
    while (p != end && IsDigit(*p)) ++p;
    return p;
}

// The end of the number at `p` by JSON's grammar, or null when it is not
// one.
inline const char* NumberEnd(const char* p, const char* end) {
    if (p != end && *p == '-') ++p;
    if (p == end || !IsDigit(*p)) return nullptr;
    p = *p == '0' ? p + 1 : DigitsEnd(p, end);
    if (p != end && *p == '.') {
        if (++p == end || !IsDigit(*p)) return nullptr;
        p = DigitsEnd(p, end);
    }
    if (p != end && (*p == 'e' || *p == 'E')) {
        if (++p != end && (*p == '+' || *p == '-')) ++p;
        if (p == end || !IsDigit(*p)) return nullptr;
        p = DigitsEnd(p, end);
    }
    return p;
}

// A number read in one pass: its kind as Json::parse gives it (unsigned
// for a plain whole number, signed for a negative one, floating
// otherwise) and its value.
struct ScannedNumber {
    enum class Kind { kUnsigned, kSigned, kFloat } kind;
    std::uint64_t whole;  // kUnsigned, or kSigned as two's complement
    double real;          // kFloat
};

// Reads the number at `p`, moving `p` past it; false when the text is not
// a number by JSON's grammar or is out of a double's range.
inline bool ScanNumber(const char*& p, const char* end, ScannedNumber& out) {
    const char* const start = p;
    const char* q = p;
    const bool negative = *q == '-';
    if (negative) ++q;
    if (q == end || !IsDigit(*q)) return false;
    // The value is mantissa * 10^exponent while there are at most 19
    // digits after the leading zero (so the mantissa cannot overflow);
    // longer spellings are left to from_chars.
    std::uint64_t mantissa = 0;
    int digits = 0, exponent = 0;
    bool whole = true;
    if (*q == '0') {
        ++q;
    } else {
        const char* first = q;
        for (; q != end && IsDigit(*q); ++q) mantissa = mantissa * 10 + static_cast<unsigned>(*q - '0');
        digits = static_cast<int>(q - first);
    }
    if (q != end && *q == '.') {
        whole = false;
        if (++q == end || !IsDigit(*q)) return false;
        const char* first = q;
        for (; q != end && IsDigit(*q); ++q) mantissa = mantissa * 10 + static_cast<unsigned>(*q - '0');
        exponent = -static_cast<int>(q - first);
        digits -= exponent;
    }
    if (q != end && (*q == 'e' || *q == 'E')) {
        whole = false;
        if (++q == end) return false;
        const bool down = *q == '-';
        if (*q == '+' || *q == '-') ++q;
        if (q == end || !IsDigit(*q)) return false;
        int e = 0;
        for (; q != end && IsDigit(*q); ++q)
            if (e < 100000) e = e * 10 + (*q - '0');
        exponent += down ? -e : e;
    }
    p = q;
    if (digits <= 19) {
        if (whole) {
            // Nineteen digits always fit 64 bits; a negative one beyond
            // 2^63 is read as floating, as Json::parse does.
            if (!negative) {
                out.kind = ScannedNumber::Kind::kUnsigned;
                out.whole = mantissa;
                return true;
            }
            if (mantissa <= (std::uint64_t{1} << 63)) {
                out.kind = ScannedNumber::Kind::kSigned;
                out.whole = std::uint64_t{0} - mantissa;
                return true;
            }
        } else if (mantissa <= (std::uint64_t{1} << 53) && exponent >= -22 && exponent <= 22) {
            // Both factors are exact doubles, so one correctly rounded
            // multiplication or division gives the correctly rounded value.
            static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                 1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
            double value = static_cast<double>(mantissa);
            value = exponent < 0 ? value / kPowers[-exponent] : value * kPowers[exponent];
            out.kind = ScannedNumber::Kind::kFloat;
            out.real = negative ? -value : value;
            return true;
        }
    } else if (whole) {
        // Twenty digits or more: whole while they fit 64 bits.
        if (negative) {
            std::int64_t v = 0;
            if (auto r = std::from_chars(start, q, v); r.ec == std::errc() && r.ptr == q) {
                out.kind = ScannedNumber::Kind::kSigned;
                out.whole = static_cast<std::uint64_t>(v);
                return true;
            }
        } else {
            std::uint64_t v = 0;
            if (auto r = std::from_chars(start, q, v); r.ec == std::errc() && r.ptr == q) {
                out.kind = ScannedNumber::Kind::kUnsigned;
                out.whole = v;
                return true;
            }
        }
    }
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
    double d = 0.0;
    const auto r = std::from_chars(start, q, d);
    if (r.ec != std::errc() || r.ptr != q) return false;
    out.kind = ScannedNumber::Kind::kFloat;
    out.real = d;
    return true;
#else
    return false;
#endif
}

// Stores a scanned number, reusing `out`'s storage when it holds one of
// the same kind already (a scanner's loop reads many into one value).
inline void Store(const ScannedNumber& n, Json& out) {
    switch (n.kind) {
        case ScannedNumber::Kind::kUnsigned:
            if (out.is_number_unsigned()) out.get_ref<Json::number_unsigned_t&>() = n.whole;
            else out = static_cast<Json::number_unsigned_t>(n.whole);
            break;
        case ScannedNumber::Kind::kSigned:
            if (out.is_number_integer() && !out.is_number_unsigned())
                out.get_ref<Json::number_integer_t&>() = static_cast<Json::number_integer_t>(n.whole);
            else out = static_cast<Json::number_integer_t>(n.whole);
            break;
        case ScannedNumber::Kind::kFloat:
            if (out.is_number_float()) out.get_ref<Json::number_float_t&>() = n.real;
            else out = n.real;
            break;
    }
}

// The length of the well-formed UTF-8 sequence at p (2 to 4), or 0.
inline size_t Utf8Length(const char* p, const char* end) {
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

// The end of the string at `p` (past its closing quote) when it holds
// no escapes, only printable ASCII and well-formed UTF-8; null otherwise.
inline const char* PlainStringEnd(const char* p, const char* end) {
    if (p == end || *p != '"') return nullptr;
    ++p;
    for (;;) {
        p = PlainRunEnd(p, end);
        if (p == end) return nullptr;
        if (*p == '"') return p + 1;
        if (static_cast<unsigned char>(*p) < 0x80) return nullptr;  // an escape or a control character
        const size_t length = Utf8Length(p, end);
        if (length == 0) return nullptr;
        p += length;
    }
}

// Where a string value of the member `key` is noted, if anywhere.
inline std::vector<std::string_view>* NoteFor(std::string_view key, SkippedChildren& into) {
    switch (key.size()) {
        case 2: return key == "id" ? &into.ids : nullptr;
        case 3: return key == "tag" ? &into.tags : key == "ref" ? &into.references : nullptr;
        case 4: return key == "name" ? &into.names : key == "type" ? &into.types : nullptr;
        case 8: return key == "template" ? &into.templates : nullptr;
        default: return nullptr;
    }
}

// Checks the value at `p` by JSON's grammar without building it, noting
// the string values of the keys SkippedChildren lists; returns its end,
// or null. Nesting is kept in a bit per level, not on the call stack.
const char* SkipValue(const char* p, const char* const end, SkippedChildren& into) {
    std::uint64_t inObject[kMaxDepth / 64] = {};  // per open level: an object, not a list
    const auto isObject = [&inObject](int level) { return ((inObject[level / 64] >> (level % 64)) & 1) != 0; };
    int depth = 0;
    bool key = false;                               // a member's key and colon come first
    std::vector<std::string_view>* note = nullptr;  // for a string value of the last key
    for (;;) {
        if (key) {
            const char* close = PlainStringEnd(p, end);
            if (!close) return nullptr;
            const std::string_view name(p + 1, static_cast<size_t>(close - p - 2));
            p = SkipGap(close, end);
            if (p == end || *p != ':') return nullptr;
            p = SkipGap(p + 1, end);
            note = NoteFor(name, into);
            key = false;
        }
        // A value.
        if (p == end) return nullptr;
        const char c = *p;
        if (c == '{' || c == '[') {
            if (depth >= kMaxDepth) return nullptr;
            const std::uint64_t bit = std::uint64_t{1} << (depth % 64);
            inObject[depth / 64] = c == '{' ? inObject[depth / 64] | bit : inObject[depth / 64] & ~bit;
            ++depth;
            note = nullptr;
            p = SkipGap(p + 1, end);
            if (p == end) return nullptr;
            if (*p != (c == '{' ? '}' : ']')) {
                key = c == '{';
                continue;
            }
            ++p;  // empty
            --depth;
        } else if (c == '"') {
            const char* close = PlainStringEnd(p, end);
            if (!close) return nullptr;
            if (note) note->emplace_back(p + 1, static_cast<size_t>(close - p - 2));
            p = close;
        } else if (c == 't' || c == 'f' || c == 'n') {
            const std::string_view word = c == 't' ? "true" : c == 'f' ? "false" : "null";
            if (static_cast<size_t>(end - p) < word.size() || std::string_view(p, word.size()) != word) return nullptr;
            p += word.size();
        } else {
            p = NumberEnd(p, end);
            if (!p) return nullptr;
        }
        // After a value: its list or object goes on, or closes.
        for (;;) {
            if (depth == 0) return p;
            p = SkipGap(p, end);
            if (p == end) return nullptr;
            const char next = *p++;
            if (next == ',') break;
            if (next != (isObject(depth - 1) ? '}' : ']')) return nullptr;
            --depth;
        }
        note = nullptr;
        p = SkipGap(p, end);
        key = isObject(depth - 1);
    }
}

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

    // Pieces of a value, for JsonScanner.
    const char* position() const { return p_; }
    void Space() { SkipSpace(); }
    bool TakeString(std::string& out) { return p_ != end_ && *p_ == '"' && String(out); }

private:
    void SkipSpace() { p_ = SkipGap(p_, end_); }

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
        p_ = PlainRunEnd(p_, end_);
        if (p_ != end_ && *p_ == '"') {  // most strings: one plain run
            out.assign(start, p_);
            ++p_;
            return true;
        }
        out.assign(start, p_);
        while (p_ != end_) {
            const auto c = static_cast<unsigned char>(*p_);
            if (c >= 0x80) {
                const size_t length = Utf8Length(p_, end_);
                if (length == 0) return false;
                out.append(p_, length);
                p_ += length;
            } else {
                ++p_;
                if (c == '"') return true;
                if (c < 0x20) return false;
                if (c != '\\') {
                    out += static_cast<char>(c);
                } else {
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
            }
            const char* run = p_;
            p_ = PlainRunEnd(p_, end_);
            out.append(run, p_);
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

    // Checks the list at p_ without reading it into values, noting the
    // strings of the keys callers ask about.
    bool SkipChildren(const Json::object_t& members) {
        SkippedChildren skipped;
        const char* start = p_;
        if (p_ == end_ || *p_ != '[' || !Skip(skipped)) return false;
        skipped.text = std::string_view(start, static_cast<size_t>(p_ - start));
        (*skipped_)[&members] = std::move(skipped);
        return true;
    }

    bool Skip(SkippedChildren& into) {
        const char* end = SkipValue(p_, end_, into);
        if (!end) return false;
        p_ = end;
        return true;
    }

    // A string of printable ASCII with no escapes, as a view of the text.
    bool PlainString(std::string_view& out) {
        const char* end = PlainStringEnd(p_, end_);
        if (!end) return false;
        out = std::string_view(p_ + 1, static_cast<size_t>(end - p_ - 2));
        p_ = end;
        return true;
    }

    bool Number(Json& out) {
        ScannedNumber number;
        if (!ScanNumber(p_, end_, number)) return false;
        Store(number, out);
        return true;
    }

    const char* p_;
    const char* end_;
    SkippedChildrenMap* skipped_;
};

}  // namespace

bool detail::ReadSceneJsonNow(std::string_view text, Json& out, SkippedChildrenMap& skipped) {
    skipped.clear();
    Json value;
    if (!PlainReader(text, &skipped).Read(value)) {
        skipped.clear();
        return false;
    }
    out = std::move(value);
    return true;
}

bool ReadSceneJson(std::string_view text, Json& out, SkippedChildrenMap& skipped) {
    if (const std::optional<bool> read = detail::SceneReadAhead(text, out, skipped)) {
        if (!*read) skipped.clear();
        return *read;
    }
    return detail::ReadSceneJsonNow(text, out, skipped);
}

namespace {
// Runs `read` on a reader placed past the white space at `p`, and moves `p`
// to where it stopped.
template <class Read>
bool ReadAt(const char*& p, const char* end, Read read) {
    PlainReader reader({p, static_cast<size_t>(end - p)});
    reader.Space();
    const bool done = read(reader);
    p = reader.position();
    return done;
}
}  // namespace

JsonScanner::JsonScanner(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

bool JsonScanner::Next(char c) {
    p_ = SkipGap(p_, end_);
    if (p_ == end_ || *p_ != c) return false;
    ++p_;
    return true;
}
bool JsonScanner::String(std::string& out) {
    return ReadAt(p_, end_, [&out](PlainReader& r) { return r.TakeString(out); });
}
bool JsonScanner::Number(Json& out) {
    p_ = SkipGap(p_, end_);
    ScannedNumber number;
    if (p_ == end_ || !(*p_ == '-' || IsDigit(*p_)) || !ScanNumber(p_, end_, number)) return false;
    Store(number, out);
    return true;
}
bool JsonScanner::AtEnd() {
    p_ = SkipGap(p_, end_);
    return p_ == end_;
}

Json ReadJson(std::string_view text) {
    Json value;
    if (PlainReader(text).Read(value)) return value;
    return Json::parse(text);
}

}  // namespace engine
