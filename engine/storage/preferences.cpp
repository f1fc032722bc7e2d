/*
 * Keeps the preferences in memory and rewrites the whole file after a change. Load runs once, from
 * the constructor, and settles whether saving is allowed. The setters go through Set, which
 * updates the map, serializes it and hands the bytes to Write; Write saves them or, inside a
 * batch, only marks the store so that the outermost Batch saves when it ends. The free functions
 * at the end forward to one shared store.
 */
#include "engine/storage/preferences.h"

#include <cmath>
#include <memory>
#include <optional>
#include <utility>

#include "engine/core/log.h"
#include "engine/storage/data_folder.h"
#include "engine/storage/file_io.h"
#include "engine/storage/nrbf_bytes.h"
#include "engine/storage/preference_file.h"
#include "engine/storage/recovered_damage.h"

namespace engine {

namespace {
constexpr const char* kFileName = "preferences.json";
}

PreferenceStore::PreferenceStore(std::filesystem::path file) : file_(std::move(file)) { Load(); }

// A missing file leaves an empty store that may save, and so does an unusable one once it is set
// aside. If the original has to stay in place, canSave_ goes false and later changes live in
// memory only.
void PreferenceStore::Load() {
    const std::string name = "\"" + file_.string() + "\"";
    const auto leaveUntouched = [&](const std::string& problem) {
        canSave_ = false;
        Log::Error(problem + "; the file is left as it is and no change is saved over it while the game runs");
    };
    ReadResult read = ReadDataFile(file_, kMaxFileBytes, "a preference file");
    if (read.missing) return;
    if (!read.bytes) {
        const std::string problem = "Cannot read preferences: " + read.error;
        // A retryable failure says nothing against the file, so it is not set aside; the empty
        // path then leads to leaveUntouched.
        const std::filesystem::path aside = read.retryable ? std::filesystem::path() : KeepDamagedFileAside(file_);
        if (aside.empty()) return leaveUntouched(problem + "; starting empty");
        RecoveredDamage::Report(LogLevel::Error, problem + "; starting empty, the file is kept as \"" + aside.string() + "\"");
        return;
    }

    ParsedPreferences parsed = ParsePreferences(*read.bytes);
    if (!parsed.damage.empty()) {
        const std::string problem = "Damaged preferences " + name + " (" + parsed.damage + ")";
        const std::filesystem::path aside = KeepDamagedFileAside(file_);
        if (aside.empty()) return leaveUntouched(problem + "; starting empty");
        RecoveredDamage::Report(LogLevel::Error, problem + "; starting empty, the file is kept as \"" + aside.string() + "\"");
        return;
    }
    // Assigned before the problems are handled, so the good entries are available even if the copy
    // below fails and saving is switched off.
    values_ = std::move(parsed.values);
    if (parsed.problems.empty()) return;

    // The good entries stay; the file as it was is kept for the bad ones.
    std::string problem = "Preferences " + name + ":";
    for (const std::string& p : parsed.problems) problem += " " + p + ";";
    problem += " " + std::to_string(values_.size()) + " other entries are kept";
    // The copy has to exist before Save replaces the file, since the bad entries are not in
    // values_ and would be lost.
    const std::filesystem::path aside = KeepDamagedCopy(file_, *read.bytes);
    if (aside.empty()) return leaveUntouched(problem + ", but the file could not be copied aside");
    RecoveredDamage::Report(LogLevel::Warning, problem + ", the file as it was is kept as \"" + aside.string() + "\"");
    Save();
}

std::string PreferenceStore::Serialize() const { return SerializePreferences(values_); }

// True means written or, inside a batch, merely noted for later; the bytes are dropped then,
// because the end of the batch serializes the map afresh. False means saving is off or the write
// failed.
bool PreferenceStore::Write(const std::string& bytes) {
    if (batchDepth_ > 0) {
        unsaved_ = true;
        return true;
    }
    if (!canSave_) return false;
    const FileResult written = WriteFileAtomically(file_, bytes);
    if (!written) Log::Exception("Cannot save preferences: " + written.error);
    return written.ok;
}

bool PreferenceStore::Save() { return Write(Serialize()); }

PreferenceStore::Batch::Batch(PreferenceStore& store) : store_(store) { ++store_.batchDepth_; }

// Only the outermost batch writes: with two nested, the inner one lowers the depth from 2 to 1 and
// returns. The depth must be 0 before Save, or Write would defer again.
PreferenceStore::Batch::~Batch() {
    if (--store_.batchDepth_ > 0 || !store_.unsaved_) return;
    store_.unsaved_ = false;
    store_.Save();
}

// Changes the map first, since the file's size is known only after serializing, and rolls back if
// the result is too large: old holds the previous value, or is empty when the key is new and must
// be erased. This check runs inside a batch too. If the write itself fails, the new value stays in
// memory.
template <class T>
void PreferenceStore::Set(std::string_view key, T value) {
    if (!nrbf::IsValidUtf8(key)) {
        Log::Error("Refused to store a preference whose key is not valid UTF-8");
        return;
    }
    auto it = values_.find(key);
    std::optional<Value> old;
    if (it == values_.end()) {
        it = values_.emplace(std::string(key), std::move(value)).first;
    } else {
        // Equal only if the type matches too: an int 1 replaced by a float 1 is a change and is
        // saved.
        if (const T* same = std::get_if<T>(&it->second); same && *same == value) return;  // nothing to write
        old = std::exchange(it->second, std::move(value));
    }
    std::string bytes = Serialize();
    if (bytes.size() > kMaxFileBytes) {
        if (old) it->second = std::move(*old);
        else values_.erase(it);
        Log::Error("Refused to store \"" + std::string(key) + "\": the preference file would grow past " +
                   std::to_string(kMaxFileBytes) + " bytes");
        return;
    }
    Write(bytes);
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
    // JSON has no spelling for infinity or NaN, so such a value could not be read back as a float.
    if (!std::isfinite(value)) {
        Log::Error("Refused to store a non-finite float under \"" + std::string(key) + "\"");
        return;
    }
    Set(key, value);
}
void PreferenceStore::SetString(std::string_view key, std::string_view value) {
    if (!nrbf::IsValidUtf8(value)) {
        Log::Error("Refused to store text that is not valid UTF-8 under \"" + std::string(key) + "\"");
        return;
    }
    Set(key, std::string(value));
}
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
// Destroys the store; the next Store() call loads a new one from the data folder's path at that
// time. References obtained from Store() earlier dangle after this.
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
