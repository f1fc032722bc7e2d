// libFuzzer target of the preference file. Every input is parsed as
// "preferences.json". Beyond the sanitizers' checks, these must hold:
//   - a text damaged as a whole says why and yields no entries;
//   - every problem names the entry it concerns;
//   - what was kept writes out to a text that parses back to the same
//     values with no problem, and writes out again to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/storage/preference_file.h"

namespace {

[[noreturn]] void Broken(const char* what, const std::string& detail) {
    std::fprintf(stderr, "property broken: %s: %s\n", what, detail.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const engine::ParsedPreferences parsed = engine::ParsePreferences(input);
    if (!parsed.damage.empty()) {
        if (!parsed.values.empty() || !parsed.problems.empty()) Broken("damage with entries", parsed.damage);
        return 0;
    }
    for (const std::string& problem : parsed.problems)
        if (problem.empty() || problem[0] != '"') Broken("a problem that names no entry", problem);

    const std::string written = engine::SerializePreferences(parsed.values);
    const engine::ParsedPreferences again = engine::ParsePreferences(written);
    if (!again.damage.empty()) Broken("written text is damaged", again.damage);
    if (!again.problems.empty()) Broken("written text has problems", again.problems.front());
    if (again.values != parsed.values) Broken("values differ after writing", written);
    if (engine::SerializePreferences(again.values) != written) Broken("rewrite differs", written);
    return 0;
}
