/*
 * Converts preferences between their JSON text and a PreferenceMap. Parsing first builds the JSON
 * tree while a callback notes repeated top-level keys, then requires the root to be an object, and
 * then lets ReadEntry judge each entry by itself. A bad entry therefore costs only itself, while a
 * syntax error rejects the whole text.
 */
#include "engine/storage/preference_file.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>

namespace engine {

namespace {

using nlohmann::json;

std::string Quoted(std::string_view key) { return "\"" + std::string(key) + "\""; }

// One entry's value, or why it is not one.
std::variant<PreferenceValue, std::string> ReadEntry(std::string_view key, const json& entry) {
    if (!entry.is_object() || entry.size() != 1)
        return Quoted(key) + " does not hold exactly one typed value";
    // An iterator, not a structured binding of *items().begin(): clang 14
    // (the browser build's) binds that to a dead proxy.
    const auto only = entry.begin();
    const std::string& type = only.key();
    const json& value = only.value();
    if (type == "int") {
        if (!value.is_number_integer()) return Quoted(key) + " is an int entry without a whole number";
        // The parser stores non-negative whole numbers as uint64_t, so they are compared unsigned.
        // Read as int64_t, 18446744073709551615 would become -1 and pass as an int.
        const bool fits = value.is_number_unsigned() ? value.get<uint64_t>() <= INT32_MAX
                                                     : value.get<int64_t>() >= INT32_MIN && value.get<int64_t>() <= INT32_MAX;
        if (!fits) return Quoted(key) + " is out of range for an int";
        return PreferenceValue(static_cast<int>(value.get<int64_t>()));
    }
    if (type == "float") {
        if (!value.is_number()) return Quoted(key) + " is a float entry without a number";
        // Checked as a double first: narrowing one out of range is undefined.
        const double d = value.get<double>();
        // The negated comparison also turns away NaN, for which <= is false.
        if (!(std::fabs(d) <= std::numeric_limits<float>::max())) return Quoted(key) + " is out of range for a float";
        return PreferenceValue(static_cast<float>(d));
    }
    if (type == "string") {
        if (!value.is_string()) return Quoted(key) + " is a string entry without text";
        // The explicit PreferenceValue matters: a bare std::string would land in the outer
        // variant's error alternative.
        return PreferenceValue(value.get<std::string>());
    }
    std::string shown = type.substr(0, 40);
    return Quoted(key) + " has the type " + Quoted(shown) + ", which this version does not know";
}

}  // namespace

ParsedPreferences ParsePreferences(std::string_view text) {
    ParsedPreferences parsed;
    // The parser keeps the last of repeated keys; they are noted on the way.
    std::set<std::string, std::less<>> seen, repeated;
    const json::parser_callback_t noteKeys = [&](int depth, json::parse_event_t event, json& value) {
        // Entry keys sit at depth 1; without that test the inner type names, such as "int" in two
        // entries, would count as repeats.
        if (event == json::parse_event_t::key && depth == 1) {
            const std::string& key = value.get_ref<const std::string&>();
            if (!seen.insert(key).second) repeated.insert(key);
        }
        return true;
    };
    json root;
    try {
        root = json::parse(text.begin(), text.end(), noteKeys);
    } catch (const json::exception& e) {
        parsed.damage = e.what();
        return parsed;
    }
    if (!root.is_object()) {
        parsed.damage = "the top level is not an object";
        return parsed;
    }
    for (const std::string& key : repeated)
        parsed.problems.push_back(Quoted(key) + " is given more than once; the last value counts");
    for (const auto& [key, entry] : root.items()) {
        auto read = ReadEntry(key, entry);
        if (auto* value = std::get_if<PreferenceValue>(&read)) parsed.values.emplace(key, std::move(*value));
        else parsed.problems.push_back(std::move(std::get<std::string>(read)));
    }
    return parsed;
}

std::string SerializePreferences(const PreferenceMap& values) {
    json root = json::object();
    for (const auto& [key, value] : values) {
        if (const int* i = std::get_if<int>(&value)) root[key] = {{"int", *i}};
        else if (const float* f = std::get_if<float>(&value)) root[key] = {{"float", *f}};
        else root[key] = {{"string", std::get<std::string>(value)}};
    }
    // dump throws on invalid UTF-8 and writes a non-finite number as null, so both have to be kept
    // out of the map beforehand.
    return root.dump(2) + "\n";
}

}  // namespace engine
