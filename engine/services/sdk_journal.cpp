/*
 * Writes each SDK call as one line of JSON, appends it to a file and keeps it in a ring in memory.
 * Record builds the line in a shared fixed buffer, or through an allocating JSON path when it does
 * not fit, and both end in Store. Append follows changes of the data folder, reopens a replaced
 * file and rotates a large one; a file failure does not stop the line from being kept in memory.
 * CallsOf parses the kept lines back into calls. The shared state has no lock, so calls must not
 * overlap.
 */
#include "engine/services/sdk_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/core/log.h"
#include "engine/storage/data_folder.h"

namespace engine::SdkJournal {

namespace {

constexpr size_t kLineBytes = 4096;  // longer lines take the allocating path
constexpr size_t kLineRoom = 160;    // reserved per kept line; most are shorter

// A line of JSON written into a fixed buffer; ok() turns false once it
// would overflow.
class LineWriter {
public:
    LineWriter(char* data, size_t capacity) : data_(data), capacity_(capacity) {}

    bool ok() const { return ok_; }
    std::string_view text() const { return {data_, size_}; }

    // Writes a piece whole or not at all, and nothing more after the first failure, so size_ stays
    // within the capacity. Callers can therefore write on and test ok() once at the end.
    void Raw(std::string_view s) {
        if (!Room(s.size())) return;
        s.copy(data_ + size_, s.size());
        size_ += s.size();
    }
    // A JSON string; invalid UTF-8 becomes U+FFFD, since names can come
    // from content.
    void String(std::string_view s) {
        Raw("\"");
        for (size_t i = 0; i < s.size() && ok_;) {
            const auto c = static_cast<unsigned char>(s[i]);
            if (c < 0x80) {
                Escaped(static_cast<char>(c));
                ++i;
                continue;
            }
            const size_t n = Utf8Length(s, i);
            // One bad byte is replaced at a time and reading resumes at the next, so valid text
            // after it survives.
            if (n == 0) {
                Raw("\xEF\xBF\xBD");
                ++i;
            } else {
                Raw(s.substr(i, n));
                i += n;
            }
        }
        Raw("\"");
    }
    void Field(const SdkField& f) {
        String(f.key);
        Raw(":");
        switch (f.kind) {
            case SdkField::Kind::Bool: Raw(f.boolean ? "true" : "false"); break;
            case SdkField::Kind::Integer: Number(f.integer); break;
            // Kept apart from Double so that the shortest digits are chosen for a float: 0.1f is
            // written as 0.1, where widening it first would give 0.10000000149011612.
            case SdkField::Kind::Float: Number(f.single); break;
            case SdkField::Kind::Double: Number(f.number); break;
            case SdkField::Kind::Text: String(f.text); break;
            case SdkField::Kind::Object:
                Raw("{");
                for (size_t i = 0; i < f.object.size(); ++i) {
                    if (i) Raw(",");
                    Field(f.object[i]);
                }
                Raw("}");
                break;
        }
    }

private:
    bool Room(size_t n) {
        // Subtracting cannot wrap because size_ never exceeds capacity_, whereas adding n to size_
        // could overflow.
        if (ok_ && capacity_ - size_ >= n) return true;
        ok_ = false;
        return false;
    }
    template <class T>
    void Number(T v) {
        if constexpr (std::is_floating_point_v<T>) {
            // JSON has no form for NaN or infinity.
            if (!std::isfinite(v)) {
                Raw("null");
                return;
            }
        }
        // Room enough for the longest 64-bit integer (20 characters) and the longest shortest-form
        // double (24). to_chars also ignores the locale, so the decimal point stays a point.
        char digits[32];
        const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, v);
        if (ec != std::errc{}) {
            ok_ = false;
            return;
        }
        Raw({digits, static_cast<size_t>(end - digits)});
    }
    void Escaped(char c) {
        switch (c) {
            case '"': Raw("\\\""); return;
            case '\\': Raw("\\\\"); return;
            case '\b': Raw("\\b"); return;
            case '\f': Raw("\\f"); return;
            case '\n': Raw("\\n"); return;
            case '\r': Raw("\\r"); return;
            case '\t': Raw("\\t"); return;
            default: break;
        }
        if (static_cast<unsigned char>(c) < 0x20) {
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned>(c));
            Raw(code);
            return;
        }
        Raw({&c, 1});
    }
    // Bytes of the well-formed UTF-8 sequence starting at s[i], or 0.
    static size_t Utf8Length(std::string_view s, size_t i) {
        const auto at = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
        const unsigned char c = at(0);
        size_t n = 0;
        unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
        // Lead bytes below 0xC2 are stray continuation bytes or overlong forms. The narrowed
        // second-byte ranges below shut out overlong forms after 0xE0 and 0xF0, surrogates after
        // 0xED and values above U+10FFFF after 0xF4. E2 82 AC gives n = 3, passes both
        // continuation checks and returns 3.
        if (c >= 0xC2 && c <= 0xDF) n = 2;
        else if (c >= 0xE0 && c <= 0xEF) {
            n = 3;
            if (c == 0xE0) low = 0xA0;
            if (c == 0xED) high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 4;
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;
        } else
            return 0;
        // The length is tested first so that at(1) and the loop do not read past the end of a
        // cut-off sequence.
        if (s.size() - i < n || at(1) < low || at(1) > high) return 0;
        for (size_t k = 2; k < n; ++k)
            if (at(k) < 0x80 || at(k) > 0xBF) return 0;
        return n;
    }

    char* data_;
    size_t capacity_;
    size_t size_ = 0;
    bool ok_ = true;
};

struct State {
    State() : ring(kKeptInMemory) {
        for (std::string& line : ring) line.reserve(kLineRoom);
    }

    // The newest calls, as their lines, in a ring.
    std::vector<std::string> ring;
    // The oldest line is at first, and the next one goes to (first + count) modulo the ring size.
    size_t first = 0, count = 0;
    char line[kLineBytes];

    // The open journal file and which file it is, so a file removed or
    // moved under us is noticed and started afresh.
    std::string folder;
    std::string path, rotatedPath;
    std::FILE* file = nullptr;
    dev_t device = 0;
    ino_t inode = 0;
    uintmax_t fileBytes = 0;
    // Set by a failed append and cleared by a good one, so each run of failures is logged once.
    bool warned = false;
    int failure = 0;  // errno of the last failure to open or write

    ~State() {
        if (file) std::fclose(file);
    }
};

State& Journal() {
    static State state;
    return state;
}

void Close(State& s) {
    if (s.file) std::fclose(s.file);
    s.file = nullptr;
}

// errno of a file that opened but is not a regular file.
constexpr int kNotRegularFile = -1;

// Appends to our own regular file only: a link in its place is never
// followed (the journal's lines would land wherever it points) and a pipe
// or device is never waited on.
std::FILE* OpenForAppending(const std::string& path, struct stat& st) {
    // O_NOFOLLOW makes the open fail when the last part of the path is a link, and O_NONBLOCK
    // makes a pipe without a reader fail instead of waiting.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    // Checks the open descriptor, not the path, so the file tested is the one that will be
    // written.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        // Set after close, which may itself change errno.
        errno = kNotRegularFile;
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "ab");
    // On success the stream owns the descriptor and fclose releases it; on failure it must be
    // closed here.
    if (!file) ::close(fd);
    return file;
}

void Open(State& s) {
    Close(s);
    struct stat st {};
    s.file = OpenForAppending(s.path, st);
    // A failure to create the folder is not handled here, because the second open then fails and
    // supplies the errno.
    if (!s.file && errno == ENOENT) {  // no folder yet
        std::error_code ec;
        std::filesystem::create_directories(s.folder, ec);
        s.file = OpenForAppending(s.path, st);
    }
    if (!s.file) {
        s.failure = errno;
    } else {
        // StillOurs compares these to notice a replaced file. The size starts from what the file
        // already holds, so the limit counts lines from earlier runs too.
        s.device = st.st_dev;
        s.inode = st.st_ino;
        s.fileBytes = static_cast<uintmax_t>(st.st_size);
    }
}

bool StillOurs(const State& s) {
    struct stat st {};
    // lstat looks at a link itself and not its target, so a link put in the file's place does not
    // match.
    return ::lstat(s.path.c_str(), &st) == 0 && st.st_dev == s.device && st.st_ino == s.inode;
}

// Moves an oversized file aside; the previous one moved aside goes.
void Rotate(State& s) {
    // The stream must be closed first, or it would go on writing to the renamed file. If the
    // rename fails, Open takes up the same file again and appending continues.
    Close(s);
    std::rename(s.path.c_str(), s.rotatedPath.c_str());
    Open(s);
}

void Append(State& s, std::string_view line) {
    const std::filesystem::path& folder = DataFolder::Path();
    // Compared on each call so that the journal follows a changed data folder.
    if (folder.native() != s.folder) {
        Close(s);
        s.folder = folder.native();
        s.path = (folder / "events.jsonl").string();
        s.rotatedPath = s.path + ".1";
        Open(s);
        // Catches a file that was already over the limit when opened.
        if (s.file && s.fileBytes > kMaxFileBytes) Rotate(s);
    } else if (!s.file || !StillOurs(s)) {
        Open(s);
    }
    bool written = s.file != nullptr;
    if (written) {
        // Flushing each line hands it to the system before Append returns, so it survives a crash
        // of the process, and a write error shows up here instead of at a later call.
        written = std::fwrite(line.data(), 1, line.size(), s.file) == line.size() &&
                  std::fputc('\n', s.file) != EOF && std::fflush(s.file) == 0;
        if (!written) s.failure = errno;
    }
    if (!written) {
        // Losing the journal must not disturb the game; say so once.
        if (!s.warned) {
            struct stat st {};
            const bool notOurs = s.failure == kNotRegularFile ||
                                 (::lstat(s.path.c_str(), &st) == 0 && !S_ISREG(st.st_mode));
            Log::Info("Could not append to the SDK journal \"" + s.path + "\": " +
                      (notOurs ? "a link or something other than a regular file stands there, and is never written through"
                               : std::strerror(s.failure)));
        }
        s.warned = true;
        return;
    }
    s.warned = false;
    s.fileBytes += line.size() + 1;
    // Tested after the write, so a file can pass the limit by its last line: 4194300 bytes plus a
    // 99-byte line and its newline make 4194400, over 4194304, and the file is moved aside.
    if (s.fileBytes > kMaxFileBytes) Rotate(s);
}

void Keep(State& s, std::string_view line) {
    // A full ring gives up its oldest line. With first 0 and count 4096, first becomes 1 and count
    // 4095, so the new line goes to (1 + 4095) % 4096 = 0, the slot just freed.
    if (s.count == s.ring.size()) {
        s.first = (s.first + 1) % s.ring.size();
        --s.count;
    }
    // Assigning reuses the slot's existing capacity; a line longer than that allocates.
    s.ring[(s.first + s.count) % s.ring.size()].assign(line);
    ++s.count;
}

void Store(std::string_view line) {
    State& s = Journal();
    Append(s, line);
    Keep(s, line);
}

// Leaves the object open; the caller adds the arguments and the closing brace.
void Begin(LineWriter& w, std::string_view sdk, std::string_view call) {
    w.Raw("{\"sdk\":");
    w.String(sdk);
    w.Raw(",\"call\":");
    w.String(call);
}

// An argument with one of these keys would repeat the head of the line and could change what
// CallsOf reads back, so both Record overloads skip it.
bool Reserved(std::string_view key) { return key == "sdk" || key == "call"; }

nlohmann::json ToJson(std::span<const SdkField> fields) {
    nlohmann::json out = nlohmann::json::object();
    for (const SdkField& f : fields) {
        // A repeated key keeps its last value here.
        nlohmann::json& v = out[std::string(f.key)];
        switch (f.kind) {
            case SdkField::Kind::Bool: v = f.boolean; break;
            case SdkField::Kind::Integer: v = f.integer; break;
            case SdkField::Kind::Float: v = f.single; break;
            case SdkField::Kind::Double: v = f.number; break;
            case SdkField::Kind::Text: v = std::string(f.text); break;
            case SdkField::Kind::Object: v = ToJson(f.object); break;
        }
    }
    return out;
}

}  // namespace

void Record(std::string_view sdk, std::string_view call, std::initializer_list<SdkField> arguments) {
    State& s = Journal();
    LineWriter w(s.line, sizeof s.line);
    Begin(w, sdk, call);
    for (const SdkField& f : arguments) {
        if (Reserved(f.key)) continue;
        w.Raw(",");
        w.Field(f);
    }
    w.Raw("}");
    // Nothing has been stored yet, so the unfinished line is dropped and the call is built again
    // from its fields without a size limit.
    if (!w.ok()) {
        Record(sdk, call, ToJson(std::span<const SdkField>(arguments.begin(), arguments.size())));
        return;
    }
    Store(w.text());
}

void Record(std::string_view sdk, std::string_view call, nlohmann::json arguments) {
    const auto dump = [](const nlohmann::json& v) {
        // The indent of -1 keeps the value on one line, which the file format needs, and the
        // replace handler puts U+FFFD for invalid UTF-8 where the default would throw.
        return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    };
    std::string line = "{\"sdk\":" + dump(sdk) + ",\"call\":" + dump(call);
    // Arguments that are not an object are left out, and the line then holds just the SDK and the
    // call.
    if (arguments.is_object()) {
        for (auto it = arguments.begin(); it != arguments.end(); ++it) {
            if (Reserved(it.key())) continue;
            line += ',' + dump(it.key()) + ':' + dump(it.value());
        }
    }
    line += '}';
    Store(line);
}

std::vector<SdkCall> Calls() { return CallsOf({}); }

std::vector<SdkCall> CallsOf(std::string_view sdk, std::string_view call) {
    const State& s = Journal();
    std::vector<SdkCall> out;
    for (size_t i = 0; i < s.count; ++i) {
        // Parsing without exceptions yields a discarded value for bad text, which is not an object
        // and is skipped. A missing "sdk" or "call" is inserted as null by the lookup and fails
        // the string test.
        nlohmann::json line = nlohmann::json::parse(s.ring[(s.first + i) % s.ring.size()], nullptr, false);
        if (!line.is_object() || !line["sdk"].is_string() || !line["call"].is_string()) continue;
        SdkCall c{line["sdk"].get<std::string>(), line["call"].get<std::string>(), nlohmann::json::object()};
        // An empty filter matches everything, which is how Calls returns the whole ring.
        if ((!sdk.empty() && c.sdk != sdk) || (!call.empty() && c.call != call)) continue;
        // Leaves the call's own arguments, without the head that Record added.
        line.erase("sdk");
        line.erase("call");
        c.arguments = std::move(line);
        out.push_back(std::move(c));
    }
    return out;
}

void Clear() {
    State& s = Journal();
    // The strings keep their memory, so later lines reuse it.
    s.first = s.count = 0;
}

}  // namespace engine::SdkJournal
