/*
 * Keeps a process-wide table from backend name to factory, filled by Register and searched by
 * Create. The name "silent" bypasses the table in both, so it can neither be replaced nor be
 * missing.
 */
#include "engine/audio/audio_backend.h"

#include <map>

namespace engine::AudioBackends {

namespace {
std::map<std::string, Factory, std::less<>>& Table() {
    // Built on first use, so a Register call made during the static initialisation of another
    // source file still finds a constructed map.
    static std::map<std::string, Factory, std::less<>> table;
    return table;
}
}  // namespace

bool Register(std::string name, Factory factory) {
    if (name == "silent" || !factory) return false;
    return Table().emplace(std::move(name), std::move(factory)).second;
}

std::unique_ptr<AudioBackend> Create(std::string_view name, std::string* error) {
    if (name == "silent") return std::make_unique<SilentAudioBackend>();
    auto it = Table().find(name);
    if (it == Table().end()) {
        if (error) *error = "no audio backend named \"" + std::string(name) + "\"";
        return nullptr;
    }
    std::string why;
    std::unique_ptr<AudioBackend> backend = it->second(&why);
    if (!backend && error) *error = "audio backend \"" + std::string(name) + "\" failed to start: " + why;
    return backend;
}

}  // namespace engine::AudioBackends
