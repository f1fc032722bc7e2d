#pragma once
// The preference store: typed key-value pairs (int, float, string) kept in
// "preferences.json" in the data folder. Every change is saved through at
// once with an atomic write, so a crash never loses or tears the file;
// changes made inside a Batch reach the disk together in one write.
//
// What is on disk is never lost to a read that failed:
//   - a file that cannot be read at all (not a regular file, a link, too
//     large, unreadable, not JSON) is logged, kept aside as
//     "preferences.json.damaged" and the store starts empty;
//   - entries that do not read well (a type this version does not know, two
//     values in one entry, a number out of range, a key given twice) are
//     logged as a warning, the file as it was is copied aside, and every
//     entry that reads well is kept;
//   - when the file cannot be set aside, or the failure lies with this
//     process rather than the file, it stays as it is and the store saves
//     nothing over it (CanSave() is false).
//
// Reading a key with another type than it was stored with gives the
// default, as when the key is missing.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/storage/preference_file.h"

namespace engine {

class PreferenceStore {
public:
    // A larger file is not read, and a change that would make the file
    // larger is refused.
    static constexpr std::uintmax_t kMaxFileBytes = std::uintmax_t{1} << 20;

    explicit PreferenceStore(std::filesystem::path file);

    int GetInt(std::string_view key, int defaultValue = 0) const;
    float GetFloat(std::string_view key, float defaultValue = 0.0f) const;
    std::string GetString(std::string_view key, std::string_view defaultValue = {}) const;
    // Keys and text must be valid UTF-8 and floats finite; anything else
    // is refused with an error in the log.
    void SetInt(std::string_view key, int value);
    void SetFloat(std::string_view key, float value);
    void SetString(std::string_view key, std::string_view value);
    bool HasKey(std::string_view key) const;
    void DeleteKey(std::string_view key);
    void DeleteAll();
    // Writes the store now; changes already save themselves. Inside a
    // Batch, the write waits for the batch to end.
    bool Save();
    // False when the file on disk is kept untouched (see above).
    bool CanSave() const { return canSave_; }

    const std::filesystem::path& file() const { return file_; }

    // While a batch lives, the store's changes are kept in memory; when the
    // outermost batch ends they are written in one atomic write, so a crash
    // leaves all of them on disk or none.
    class Batch {
    public:
        explicit Batch(PreferenceStore& store);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        PreferenceStore& store_;
    };

private:
    using Value = PreferenceValue;
    template <class T>
    void Set(std::string_view key, T value);
    void Load();
    std::string Serialize() const;
    bool Write(const std::string& bytes);

    std::filesystem::path file_;
    PreferenceMap values_;
    bool canSave_ = true;
    int batchDepth_ = 0;
    bool unsaved_ = false;  // changed inside a batch
};

// The process-wide store in the data folder, opened on first use.
namespace Preferences {
PreferenceStore& Store();
// Reopens the store from the current data folder (after --data-dir, or in
// tests after switching folders). Not while a Batch lives.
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
// The changes made while it lives reach the disk together.
class Batch {
public:
    Batch() : batch_(Store()) {}

private:
    PreferenceStore::Batch batch_;
};
}  // namespace Preferences

}  // namespace engine
