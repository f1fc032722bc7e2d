/*
 * Keeps a folder of the in-memory file system backed by the browser's IndexedDB. Mount starts an
 * asynchronous load that ends in skater_storage_ready, which records whether storage persists and,
 * if so, installs the hook that flushes after a committed file. Until that report arrives, saved
 * files may not be in the folder yet and Flush does nothing.
 */
#include "engine/platform/web_storage.h"

#include <emscripten/emscripten.h>

#include "engine/core/log.h"
#include "engine/storage/file_io.h"

namespace engine::WebStorage {

namespace {
ReadyCallback g_ready = nullptr;
// True only once the stored files have loaded; it gates every flush, so a half-loaded folder is
// not written back over the stored one.
bool g_persistent = false;
std::filesystem::path g_folder;

// Mounts IndexedDB at the folder and loads it; reports through
// skater_storage_ready. Any failure (indexedDB missing or throwing, the
// open refused) leaves a plain in-memory folder.
EM_JS(void, skater_mount_idbfs, (const char* path), {
    const folder = UTF8ToString(path);
    const report = (ok, reason) => {
        const bytes = lengthBytesUTF8(reason) + 1;
        const text = _malloc(bytes);
        stringToUTF8(reason, text, bytes);
        _skater_storage_ready(ok ? 1 : 0, text);
        _free(text);
    };
    try {
        FS.mkdirTree(folder);
    } catch (e) {
    }
    let mounted = false;
    try {
        if (typeof indexedDB === 'undefined' || !indexedDB) throw new Error('IndexedDB is not available');
        FS.mount(IDBFS, {}, folder);
        // Tells the catch below whether there is a mount to undo.
        mounted = true;
        // True copies from IndexedDB into memory; the flush below passes false for the other
        // direction.
        FS.syncfs(true, (error) => {
            if (error) {
                try { FS.unmount(folder); } catch (e) {}
                try { FS.mkdirTree(folder); } catch (e) {}
                report(false, String(error && error.message || error));
            } else {
                report(true, "");
            }
        });
    } catch (e) {
        if (mounted) { try { FS.unmount(folder); } catch (ignored) {} }
        try { FS.mkdirTree(folder); } catch (ignored) {}
        report(false, String(e && e.message || e));
    }
});

// One write-through at a time; a save during one queues exactly one more,
// which picks up every change made meanwhile.
EM_JS(void, skater_flush_idbfs, (), {
    const state = Module['skaterStorage'] || (Module['skaterStorage'] = {busy: false, again: false, started: 0, done: 0, failed: ""});
    if (state.busy) {
        // Three saves during one write set the same flag, so they cost one further write, not
        // three.
        state.again = true;
        return;
    }
    state.busy = true;
    state.started++;
    FS.syncfs(false, (error) => {
        state.busy = false;
        state.done++;
        if (error) {
            state.failed = String(error && error.message || error);
            console.warn('skater: progress could not be written to the browser storage: ' + state.failed);
        }
        if (state.again) {
            state.again = false;
            // Goes back through Flush, so the persistence check applies again.
            _skater_storage_flush();
        }
    });
});

// The state is created by the first flush, so both counts are 0 before it. Failed writes count as
// done too.
EM_JS(int, skater_storage_count, (int done), {
    const state = Module['skaterStorage'];
    return state ? (done ? state.done : state.started) : 0;
});

void Committed(const std::filesystem::path& path) {
    if (!g_persistent) return;
    // Only the data folder is ours to persist.
    const std::string p = path.lexically_normal().string();
    const std::string folder = g_folder.string();
    if (p.compare(0, folder.size(), folder) != 0) return;
    skater_flush_idbfs();
}
}  // namespace

// Both globals are set before mounting, because a mount that fails at once calls back before this
// function returns.
void Mount(const std::filesystem::path& folder, ReadyCallback ready) {
    g_folder = folder.lexically_normal();
    g_ready = ready;
    skater_mount_idbfs(g_folder.c_str());
}

bool persistent() { return g_persistent; }

void Flush() {
    if (g_persistent) skater_flush_idbfs();
}

// While a write runs, started is one ahead of done; equal counts mean none is running.
int flushesStarted() { return skater_storage_count(0); }
int flushesDone() { return skater_storage_count(1); }

}  // namespace engine::WebStorage

extern "C" {

// The flag and hook are set before the callback, so files it saves are already flushed. The reason
// text is freed after this returns, so a callback that keeps it must copy it.
EMSCRIPTEN_KEEPALIVE void skater_storage_ready(int ok, const char* reason) {
    using namespace engine;
    WebStorage::g_persistent = ok != 0;
    if (WebStorage::g_persistent) SetFileCommittedHook(&WebStorage::Committed);
    if (WebStorage::g_ready) WebStorage::g_ready(ok != 0, reason ? reason : "");
}

EMSCRIPTEN_KEEPALIVE void skater_storage_flush() { engine::WebStorage::Flush(); }

}
