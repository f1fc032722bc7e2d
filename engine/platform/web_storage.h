#pragma once
// The data folder in the browser (browser builds only): a folder backed by
// the page's IndexedDB. Mounting loads what earlier visits saved, which
// takes a moment, so the game starts from the callback. After that every
// file put in place (the preference store, the save files, a damaged file
// moved aside) is written through to IndexedDB at once; IndexedDB stores
// the folder's changes in one transaction, so a write keeps its meaning:
// a reload sees the old file or the new one, never a temporary file or a
// mix.
//
// When the browser refuses storage (private mode, no quota, IndexedDB
// switched off) the folder stays in memory: the game plays on and what it
// saves lasts until the page is closed.
#include <filesystem>
#include <string>

namespace engine::WebStorage {

// Called once the folder is ready; `persistent` is false when storage was
// refused, with the browser's reason.
using ReadyCallback = void (*)(bool persistent, const std::string& reason);

void Mount(const std::filesystem::path& folder, ReadyCallback ready);
bool persistent();
// Writes pending changes to IndexedDB now (they go after every save anyway).
void Flush();
// Flushes started and finished, and the last failure (for tests and the page).
int flushesStarted();
int flushesDone();

}  // namespace engine::WebStorage
