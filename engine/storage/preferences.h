#pragma once
// The preference store: typed key-value pairs (int, float, string) kept in
// "preferences.json" in the data folder. Every change is saved through at
// once with an atomic write, so a crash never loses or tears the file. A
// damaged file is logged, kept aside as "preferences.json.damaged" and the
// store starts empty.
//
// Reading a key with another type than it was stored with gives the
// default, as when the key is missing.
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace engine {

class PreferenceStore {
public:
    explicit PreferenceStore(std::filesystem::path file);

    int GetInt(std::string_view key, int defaultValue = 0) const;
    float GetFloat(std::string_view key, float defaultValue = 0.0f) const;
    std::string GetString(std::string_view key, std::string_view defaultValue = {}) const;
    void SetInt(std::string_view key, int value);
    void SetFloat(std::string_view key, float value);
    void SetString(std::string_view key, std::string_view value);
    bool HasKey(std::string_view key) const;
    void DeleteKey(std::string_view key);
    void DeleteAll();
    // Writes the store now; changes already save themselves.
    bool Save();

    const std::filesystem::path& file() const { return file_; }

private:
    using Value = std::variant<int, float, std::string>;
    template <class T>
    void Set(std::string_view key, T value);
    void Load();

    std::filesystem::path file_;
    std::map<std::string, Value, std::less<>> values_;
};

// The process-wide store in the data folder, opened on first use.
namespace Preferences {
PreferenceStore& Store();
// Reopens the store from the current data folder (after --data-dir, or in
// tests after switching folders).
void Reopen();
int GetInt(std::string_view key, int defaultValue = 0);
float GetFloat(std::string_view key, float defaultValue = 0.0f);
std::string GetString(std::string_view key, std::string_view defaultValue = {});
void SetInt(std::string_view key, int value);
void SetFloat(std::string_view key, float value);
void SetString(std::string_view key, std::string_view value);
bool HasKey(std::string_view key);
void DeleteKey(std::string_view key);
void DeleteAll();
void Save();
}  // namespace Preferences

}  // namespace engine
