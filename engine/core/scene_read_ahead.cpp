#include "engine/core/scene_read_ahead.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <system_error>
#include <thread>

#include "engine/core/assets.h"
#include "engine/storage/file_io.h"

#if defined(__linux__)
#include <sched.h>
#endif

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
#define SKATER_READ_AHEAD 0
#else
#define SKATER_READ_AHEAD 1
#endif

namespace engine {

#if SKATER_READ_AHEAD

namespace {

namespace fs = std::filesystem;

// What a file looked like: a read is trusted only while it stays so.
struct FileStamp {
    fs::file_time_type time{};
    std::uintmax_t size = 0;
    bool known = false;

    static FileStamp Of(const fs::path& path) {
        FileStamp stamp;
        std::error_code timeError, sizeError;
        stamp.time = fs::last_write_time(path, timeError);
        stamp.size = fs::file_size(path, sizeError);
        stamp.known = !timeError && !sizeError;
        return stamp;
    }
    bool Same(const FileStamp& other) const {
        return known && other.known && time == other.time && size == other.size;
    }
};

// What the worker read; written by it alone until `done`.
struct Reading {
    std::string name;
    std::optional<std::string> text;  // none when the file could not be read
    FileStamp stamp;                  // as the text was read
    bool read = false;                // ReadSceneJson's result
    bool handedOut = false;           // the text went to a load, which reads it next
    Json description;
    SkippedChildrenMap skipped;
};

class ReadAhead {
public:
    ~ReadAhead() { Forget(); }

    bool Start(std::string_view name) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (reading_) return false;
        reading_ = std::make_unique<Reading>();
        reading_->name = std::string(name);
        done_ = false;
        try {
            worker_ = std::thread([this, reading = reading_.get()] {
                try {
                    Read(*reading);
                } catch (const std::exception&) {  // out of memory: the load reads for itself
                    reading->text.reset();
                }
                std::lock_guard<std::mutex> lock(mutex_);
                done_ = true;
                doneChanged_.notify_all();
            });
        } catch (const std::system_error&) {  // no thread to be had: every load reads for itself
            reading_.reset();
            done_ = true;
            return false;
        }
        return true;
    }

    std::optional<std::string> Text(std::string_view name, const fs::path& path) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!reading_ || reading_->name != name) return std::nullopt;
        WaitLocked(lock);
        if (!reading_->text || !reading_->stamp.Same(FileStamp::Of(path))) {
            ReleaseLocked(lock);
            return std::nullopt;
        }
        reading_->handedOut = true;
        return *reading_->text;  // kept, to know the text again in Scene
    }

    std::optional<bool> Scene(std::string_view text, Json& out, SkippedChildrenMap& skipped) {
        std::unique_lock<std::mutex> lock(mutex_);
        // Only the load the text went to reads it; any other text is read
        // at once, without waiting for the worker.
        if (!reading_ || !reading_->handedOut || *reading_->text != text) return std::nullopt;
        const bool read = reading_->read;
        if (read) {
            out = std::move(reading_->description);
            skipped = std::move(reading_->skipped);
            // The views were into the worker's copy of the same text.
            for (auto& [entry, children] : skipped) children.Rebase(reading_->text->data(), text.data());
        }
        ReleaseLocked(lock);
        return read;
    }

    void Forget() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!reading_) return;
        WaitLocked(lock);
        ReleaseLocked(lock);
    }

private:
    static void Read(Reading& reading) {
        const std::optional<fs::path> path = Assets::Resolve(reading.name);
        if (!path) return;
        const FileStamp before = FileStamp::Of(*path);
        ReadResult file = ReadWholeFile(*path);
        // A file that changed while it was read is read again by its load.
        if (!file.bytes || !before.Same(FileStamp::Of(*path))) return;
        reading.stamp = before;
        reading.read = detail::ReadSceneJsonNow(*file.bytes, reading.description, reading.skipped);
        reading.text = std::move(file.bytes);
    }

    void WaitLocked(std::unique_lock<std::mutex>& lock) {
        doneChanged_.wait(lock, [this] { return done_; });
        if (worker_.joinable()) worker_.join();  // it has finished: this does not block
    }

    // Frees what was read outside the lock: megabytes of values.
    void ReleaseLocked(std::unique_lock<std::mutex>& lock) {
        std::unique_ptr<Reading> reading = std::move(reading_);
        lock.unlock();
        reading.reset();
    }

    std::mutex mutex_;
    std::condition_variable doneChanged_;
    std::thread worker_;
    std::unique_ptr<Reading> reading_;
    bool done_ = true;
};

ReadAhead& TheReadAhead() {
    static ReadAhead readAhead;
    return readAhead;
}

// Whether a read ahead ever began: until then no read looks for one.
std::atomic<bool> g_started{false};

// The cores this process may run on: with one, a worker only takes turns
// with the thread that waits for it.
int UsableCores() {
    int cores = static_cast<int>(std::thread::hardware_concurrency());
#if defined(__linux__)
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) cores = CPU_COUNT(&allowed);
#endif
    return cores;
}

}  // namespace

void ReadSceneAhead(std::string_view name) {
    if (UsableCores() >= 2) detail::StartReadAhead(name);
}

namespace detail {

bool StartReadAhead(std::string_view name) {
    (void)Assets::Root();  // made before the worker, so it outlives it at exit
    ReadAhead& readAhead = TheReadAhead();
    g_started = true;
    return readAhead.Start(name);
}

std::optional<std::string> TextReadAhead(std::string_view name, const std::filesystem::path& path) {
    if (!g_started) return std::nullopt;
    return TheReadAhead().Text(name, path);
}

std::optional<bool> SceneReadAhead(std::string_view text, Json& out, SkippedChildrenMap& skipped) {
    if (!g_started) return std::nullopt;
    return TheReadAhead().Scene(text, out, skipped);
}

void ForgetReadAhead() {
    if (g_started) TheReadAhead().Forget();
}

}  // namespace detail

#else  // no threads: every read is the load's own

void ReadSceneAhead(std::string_view) {}

namespace detail {
bool StartReadAhead(std::string_view) { return false; }
std::optional<std::string> TextReadAhead(std::string_view, const std::filesystem::path&) { return std::nullopt; }
std::optional<bool> SceneReadAhead(std::string_view, Json&, SkippedChildrenMap&) { return std::nullopt; }
void ForgetReadAhead() {}
}  // namespace detail

#endif

}  // namespace engine
