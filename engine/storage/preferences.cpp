#include "engine/storage/preferences.h"

#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/storage/data_folder.h"
#include "engine/storage/file_io.h"

namespace engine {

namespace {
constexpr const char* kFileName = "preferences.json";
}

PreferenceStore::PreferenceStore(std::filesystem::path file) : file_(std::move(file)) { Load(); }

void PreferenceStore::Load() {
    ReadResult read = ReadWholeFile(file_);
    if (!read.bytes) {
        if (!read.missing) Log::Error("Cannot read preferences: " + read.error);
        return;
    }
    // Stored as {"key": {"int": 3}} so a value keeps its type.
    std::map<std::string, Value, std::less<>> loaded;
    std::string problem;
    try {
        const nlohmann::json root = nlohmann::json::parse(*read.bytes);
        if (!root.is_object()) throw std::runtime_error("the top level is not an object");
        for (auto it = root.begin(); it != root.end(); ++it) {
            const nlohmann::json& entry = it.value();
            if (!entry.is_object() || entry.size() != 1)
                throw std::runtime_error("\"" + it.key() + "\" is not a typed value");
            if (entry.contains("int") && entry["int"].is_number_integer()) {
                const long long v = entry["int"].get<long long>();
                if (v < INT32_MIN || v > INT32_MAX) throw std::runtime_error("\"" + it.key() + "\" is out of range");
                loaded.emplace(it.key(), static_cast<int>(v));
            } else if (entry.contains("float") && entry["float"].is_number()) {
                loaded.emplace(it.key(), entry["float"].get<float>());
            } else if (entry.contains("string") && entry["string"].is_string()) {
                loaded.emplace(it.key(), entry["string"].get<std::string>());
            } else {
                throw std::runtime_error("\"" + it.key() + "\" has no int, float or string value");
            }
        }
    } catch (const std::exception& e) {
        problem = e.what();
    }
    if (!problem.empty()) {
        const std::filesystem::path aside = KeepDamagedFileAside(file_);
        Log::Error("Damaged preferences \"" + file_.string() + "\" (" + problem + "); starting empty" +
                   (aside.empty() ? std::string() : ", the file is kept as \"" + aside.string() + "\""));
        return;
    }
    values_ = std::move(loaded);
}

bool PreferenceStore::Save() {
    nlohmann::json root = nlohmann::json::object();
    for (const auto& [key, value] : values_) {
        if (const int* i = std::get_if<int>(&value)) root[key] = {{"int", *i}};
        else if (const float* f = std::get_if<float>(&value)) root[key] = {{"float", *f}};
        else root[key] = {{"string", std::get<std::string>(value)}};
    }
    const FileResult written = WriteFileAtomically(file_, root.dump(2) + "\n");
    if (!written) Log::Exception("Cannot save preferences: " + written.error);
    return written.ok;
}

template <class T>
void PreferenceStore::Set(std::string_view key, T value) {
    auto it = values_.find(key);
    if (it == values_.end()) {
        values_.emplace(std::string(key), std::move(value));
    } else {
        if (const T* old = std::get_if<T>(&it->second); old && *old == value) return;  // nothing to write
        it->second = std::move(value);
    }
    Save();
}

int PreferenceStore::GetInt(std::string_view key, int defaultValue) const {
    auto it = values_.find(key);
    const int* v = it == values_.end() ? nullptr : std::get_if<int>(&it->second);
    return v ? *v : defaultValue;
}
float PreferenceStore::GetFloat(std::string_view key, float defaultValue) const {
    auto it = values_.find(key);
    const float* v = it == values_.end() ? nullptr : std::get_if<float>(&it->second);
    return v ? *v : defaultValue;
}
std::string PreferenceStore::GetString(std::string_view key, std::string_view defaultValue) const {
    auto it = values_.find(key);
    const std::string* v = it == values_.end() ? nullptr : std::get_if<std::string>(&it->second);
    return v ? *v : std::string(defaultValue);
}
void PreferenceStore::SetInt(std::string_view key, int value) { Set(key, value); }
void PreferenceStore::SetFloat(std::string_view key, float value) {
    if (!std::isfinite(value)) {
        Log::Error("Refused to store a non-finite float under \"" + std::string(key) + "\"");
        return;
    }
    Set(key, value);
}
void PreferenceStore::SetString(std::string_view key, std::string_view value) { Set(key, std::string(value)); }
bool PreferenceStore::HasKey(std::string_view key) const { return values_.find(key) != values_.end(); }
void PreferenceStore::DeleteKey(std::string_view key) {
    auto it = values_.find(key);
    if (it == values_.end()) return;
    values_.erase(it);
    Save();
}
void PreferenceStore::DeleteAll() {
    values_.clear();
    Save();
}

namespace Preferences {
namespace {
std::unique_ptr<PreferenceStore>& Slot() {
    static std::unique_ptr<PreferenceStore> store;
    return store;
}
}  // namespace
PreferenceStore& Store() {
    auto& store = Slot();
    if (!store) store = std::make_unique<PreferenceStore>(DataFolder::Path() / kFileName);
    return *store;
}
void Reopen() { Slot().reset(); }
int GetInt(std::string_view key, int defaultValue) { return Store().GetInt(key, defaultValue); }
float GetFloat(std::string_view key, float defaultValue) { return Store().GetFloat(key, defaultValue); }
std::string GetString(std::string_view key, std::string_view defaultValue) { return Store().GetString(key, defaultValue); }
void SetInt(std::string_view key, int value) { Store().SetInt(key, value); }
void SetFloat(std::string_view key, float value) { Store().SetFloat(key, value); }
void SetString(std::string_view key, std::string_view value) { Store().SetString(key, value); }
bool HasKey(std::string_view key) { return Store().HasKey(key); }
void DeleteKey(std::string_view key) { Store().DeleteKey(key); }
void DeleteAll() { Store().DeleteAll(); }
void Save() { Store().Save(); }
}  // namespace Preferences

}  // namespace engine
