#pragma once
// Linked programs kept on disk as the driver's own binaries
// (glGetProgramBinary), so a later start loads them instead of compiling
// and linking again. A derived cache: one file per program (its name and a
// hash of its sources, as several programs may share a name), holding a
// key made of the driver (vendor, renderer, version, shading-language
// version) and the program's full sources. A file whose key differs (a
// driver update), that is damaged, or that the driver refuses is ignored
// and written anew after the program is built from source; nothing in it
// is trusted beyond what it can check.
//
// Off until a folder is given. Drivers that offer no binary formats (WebGL)
// never use it. Used from the thread with the window's context, and from
// helper threads in a role of their own (SetThreadRole).
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace engine {

class ProgramBinaryCache {
public:
    // Empty: off (the default).
    static void SetFolder(std::filesystem::path folder);
    static const std::filesystem::path& folder();
    // What the calling thread does with the cache: the window's thread
    // loads, keeps and counts; a reader only loads; a writer loads and
    // keeps. Only the window's thread counts (see counts()).
    enum class ThreadRole { Window, Reader, Writer };
    static void SetThreadRole(ThreadRole role);

    struct Key {
        uint64_t sources = 0;  // the sources alone: part of the file's name
        uint64_t full = 0;     // the sources and the current driver
    };
    // The key of a program built from `prefix` + each source by the current
    // driver.
    static Key KeyOf(std::string_view prefix, std::string_view vertexSource, std::string_view fragmentSource);

    // Loads the binary kept for `name` and `key` into `program` (a fresh
    // program object). False when there is none, it is stale or damaged, or
    // the driver refuses it.
    static bool Load(std::string_view name, const Key& key, unsigned program);
    // Keeps `program`'s binary (linked with the retrievable hint).
    static void Store(std::string_view name, const Key& key, unsigned program);
    // True when the driver can hand out binaries and a folder is set.
    static bool Enabled();

    struct Counts {
        int loaded = 0;    // programs that came from the cache
        int refused = 0;   // files found but stale, damaged or refused
        int stored = 0;    // binaries written
    };
    static const Counts& counts();
    static void ResetCounts();

    static std::filesystem::path FileFor(std::string_view name, const Key& key);
};

}  // namespace engine
