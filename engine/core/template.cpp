/*
 * Loads object templates by name: Load looks in a process-wide cache first, and otherwise reads
 * and parses templates/<name>.json and keeps the result for later calls.
 */
#include "engine/core/template.h"

#include <map>
#include <memory>

#include "engine/core/assets.h"
#include "engine/core/json_reader.h"
#include "engine/core/log.h"

namespace engine {

const Template* Template::Load(std::string_view name) {
    // Each template sits behind its own unique_ptr, so a returned pointer stays good as the map
    // grows. Failures are not stored: asking again for a missing or malformed file reads it and
    // logs again.
    static std::map<std::string, std::unique_ptr<Template>, std::less<>> cache;
    if (auto it = cache.find(name); it != cache.end()) return it->second.get();
    const std::string file = "templates/" + std::string(name) + ".json";
    std::string error;
    std::optional<std::string> text = Assets::ReadText(file, &error);
    if (!text) {
        Log::Error("Cannot load template \"" + std::string(name) + "\": " + error);
        return nullptr;
    }
    try {
        auto loaded = std::make_unique<Template>(std::string(name), ReadJson(*text));
        const Template* raw = loaded.get();
        cache.emplace(std::string(name), std::move(loaded));
        return raw;
    } catch (const nlohmann::json::parse_error& e) {
        Log::Error(file + ": not valid JSON at byte " + std::to_string(e.byte) + ": " + e.what());
        return nullptr;
    } catch (const nlohmann::json::exception& e) {  // a number too large for a double
        Log::Error(file + ": not usable JSON: " + e.what());
        return nullptr;
    }
}

}  // namespace engine
