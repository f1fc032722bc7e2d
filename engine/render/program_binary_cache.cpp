/*
 * Turns a program's sources and the driver's identity into a key, and uses it to read or write one
 * file holding a checked header and the driver's binary. Load goes from the cheapest test to the
 * dearest: size and magic, key, payload hash, and last the driver's own link status. Store builds
 * the same layout in one buffer. The folder is shared by all threads without a lock, while the
 * role that decides who may store and who counts belongs to each thread.
 */
#include "engine/render/program_binary_cache.h"

#include <cstdio>
#include <cstring>
#include <system_error>

#include "engine/render/gl.h"
#include "engine/storage/file_io.h"

namespace engine {

namespace {

// Unused in the browser, whose WebGL has no program binaries.
[[maybe_unused]] constexpr char kMagic[8] = {'S', 'K', 'P', 'R', 'O', 'G', 'B', '1'};
[[maybe_unused]] constexpr std::uintmax_t kMaxFileBytes = 16u << 20;
constexpr uint64_t kFnvStart = 14695981039346656037ull;

// magic, key, binary format, payload length, payload hash; then the payload.
struct Header {
    // Copied to and from the file as raw memory, so the order and widths of these fields are the
    // file format: 8 + 8 + 4 + 4 + 8 = 32 bytes, with no padding. Changing them calls for a new
    // magic.
    char magic[8];
    uint64_t key;
    uint32_t format;
    uint32_t length;
    uint64_t payloadHash;
};
static_assert(sizeof(Header) == 32);

// Not synchronised: the folder has to be set before other threads use the cache.
std::filesystem::path& Folder() {
    static std::filesystem::path folder;
    return folder;
}

// Each new thread starts as Window, so a helper must set its role before its first Load or Store,
// or it would change the shared counts.
thread_local ProgramBinaryCache::ThreadRole t_role = ProgramBinaryCache::ThreadRole::Window;

// Only the window's thread counts (the counts are not shared safely).
ProgramBinaryCache::Counts& MutableCounts() {
    static ProgramBinaryCache::Counts counts;
    thread_local ProgramBinaryCache::Counts uncounted;
    return t_role == ProgramBinaryCache::ThreadRole::Window ? counts : uncounted;
}

// Takes the hash so far and returns the next one, so calls can be nested to hash several strings
// in order.
uint64_t Fnv(uint64_t hash, std::string_view bytes) {
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    // A separator, so "ab" + "c" and "a" + "bc" differ.
    hash ^= 0xff;
    return hash * 1099511628211ull;
}

std::string_view GlString(GLenum name) {
    const GLubyte* text = glGetString(name);
    return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

}  // namespace

void ProgramBinaryCache::SetFolder(std::filesystem::path folder) { Folder() = std::move(folder); }
void ProgramBinaryCache::SetThreadRole(ThreadRole role) { t_role = role; }
const std::filesystem::path& ProgramBinaryCache::folder() { return Folder(); }
const ProgramBinaryCache::Counts& ProgramBinaryCache::counts() { return MutableCounts(); }
void ProgramBinaryCache::ResetCounts() { MutableCounts() = {}; }

bool ProgramBinaryCache::Enabled() {
#ifdef __EMSCRIPTEN__
    return false;
#else
    if (Folder().empty()) return false;
    GLint formats = 0;
    glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
    return formats > 0;
#endif
}

ProgramBinaryCache::Key ProgramBinaryCache::KeyOf(std::string_view prefix, std::string_view vertexSource,
                                                  std::string_view fragmentSource) {
    Key key;
    key.sources = Fnv(Fnv(Fnv(kFnvStart, prefix), vertexSource), fragmentSource);
    uint64_t hash = kFnvStart;
    // Reads the driver's strings, so a context must be current. After a driver update `sources`,
    // and with it the file name, stays the same while `full` changes: the old file is refused and
    // then overwritten.
    for (GLenum name : {GL_VENDOR, GL_RENDERER, GL_VERSION, GL_SHADING_LANGUAGE_VERSION})
        hash = Fnv(hash, GlString(name));
    key.full = Fnv(Fnv(Fnv(hash, prefix), vertexSource), fragmentSource);
    return key;
}

std::filesystem::path ProgramBinaryCache::FileFor(std::string_view name, const Key& key) {
    // Program names are ours, but a file name is made only of safe letters.
    std::string file;
    // Names such as "a/b" and "a_b" become the same here; the hash of the sources still keeps
    // their files apart.
    for (const char c : name)
        file.push_back((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ? c : '_');
    char hex[24];
    std::snprintf(hex, sizeof hex, "-%016llx", static_cast<unsigned long long>(key.sources));
    return Folder() / (file + hex + ".program");
}

bool ProgramBinaryCache::Load(std::string_view name, const Key& key, unsigned program) {
#ifdef __EMSCRIPTEN__
    (void)name, (void)key, (void)program;
    return false;
#else
    const ReadResult file = ReadDataFile(FileFor(name, key), kMaxFileBytes, "a program cache file");
    if (!file.bytes) {
        // A missing file is the normal first start, not a refusal.
        if (!file.missing) ++MutableCounts().refused;
        return false;
    }
    const std::string& bytes = *file.bytes;
    Header header{};
    if (bytes.size() >= sizeof header) std::memcpy(&header, bytes.data(), sizeof header);
    // The size is tested first, so the subtraction cannot wrap below zero. With a length of 100
    // the file must be exactly 132 bytes.
    const bool whole = bytes.size() >= sizeof header && std::memcmp(header.magic, kMagic, sizeof kMagic) == 0 &&
                       header.length > 0 && bytes.size() - sizeof header == header.length;
    const std::string_view payload = whole ? std::string_view(bytes).substr(sizeof header) : std::string_view();
    if (!whole || header.key != key.full || Fnv(kFnvStart, payload) != header.payloadHash) {
        ++MutableCounts().refused;
        return false;
    }
    glProgramBinary(program, header.format, payload.data(), static_cast<GLsizei>(payload.size()));
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        ++MutableCounts().refused;
        return false;
    }
    ++MutableCounts().loaded;
    return true;
#endif
}

void ProgramBinaryCache::Store(std::string_view name, const Key& key, unsigned program) {
#ifdef __EMSCRIPTEN__
    (void)name, (void)key, (void)program;
#else
    if (t_role == ThreadRole::Reader) return;
    GLint length = 0;
    glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
    // Leaves room for the header, so the whole file stays within the limit Load reads with, and
    // the length fits its 32-bit field.
    if (length <= 0 || static_cast<std::uintmax_t>(length) > kMaxFileBytes - sizeof(Header)) return;
    std::string bytes(sizeof(Header) + static_cast<size_t>(length), '\0');
    GLsizei written = 0;
    GLenum format = 0;
    glGetProgramBinary(program, length, &written, &format, bytes.data() + sizeof(Header));
    if (written <= 0) return;
    // The driver may write less than it announced; the spare bytes are cut off, as Load wants the
    // payload to match the length exactly.
    bytes.resize(sizeof(Header) + static_cast<size_t>(written));
    Header header{};
    std::memcpy(header.magic, kMagic, sizeof kMagic);
    header.key = key.full;
    header.format = format;
    header.length = static_cast<uint32_t>(written);
    header.payloadHash = Fnv(kFnvStart, std::string_view(bytes).substr(sizeof(Header)));
    std::memcpy(bytes.data(), &header, sizeof header);
    std::error_code ignored;
    std::filesystem::create_directories(Folder(), ignored);
    // A cache: a failed write only means building from source next time.
    if (WriteFileAtomically(FileFor(name, key), bytes)) ++MutableCounts().stored;
#endif
}

}  // namespace engine
