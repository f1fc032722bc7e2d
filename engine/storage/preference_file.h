#pragma once
// The text of "preferences.json": one JSON object whose entries each hold
// one typed value, so a value keeps its type across a restart:
//   {"LEVEL_NO": {"int": 3}, "volume": {"float": 0.5}, "name": {"string": "Ann"}}
// Parsing keeps every entry that reads well and describes each one that
// does not; a text that is no such object at all is damaged as a whole.
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace engine {

using PreferenceValue = std::variant<int, float, std::string>;
using PreferenceMap = std::map<std::string, PreferenceValue, std::less<>>;

struct ParsedPreferences {
    PreferenceMap values;               // every entry that reads well
    std::vector<std::string> problems;  // one per entry that does not, and per repeated key
    std::string damage;                 // why the text is no preference file; empty when it is one
};

ParsedPreferences ParsePreferences(std::string_view text);
// Keys and text must be valid UTF-8 and floats finite (the store refuses
// anything else), so what this writes parses back to the same values.
std::string SerializePreferences(const PreferenceMap& values);

}  // namespace engine
