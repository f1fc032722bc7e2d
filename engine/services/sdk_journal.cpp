#include "engine/services/sdk_journal.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "engine/core/log.h"
#include "engine/storage/data_folder.h"

namespace engine::SdkJournal {

namespace {

struct State {
    std::vector<SdkCall> calls;
    std::filesystem::path checkedFolder;  // folder whose file size was checked
    bool warned = false;
};

State& Journal() {
    static State state;
    return state;
}

void Append(State& s, const std::string& line) {
    const std::filesystem::path folder = DataFolder::Path();
    const std::filesystem::path file = folder / "events.jsonl";
    std::error_code ec;
    if (s.checkedFolder != folder) {
        s.checkedFolder = folder;
        std::filesystem::create_directories(folder, ec);
        if (std::filesystem::exists(file, ec) && std::filesystem::file_size(file, ec) > kMaxFileBytes && !ec)
            std::filesystem::rename(file, folder / "events.jsonl.1", ec);
    }
    std::ofstream out(file, std::ios::app | std::ios::binary);
    if (out) out.write(line.data(), static_cast<std::streamsize>(line.size()));
    if (!out) {
        // Losing the journal must not disturb the game; say so once.
        if (!s.warned) Log::Info("Could not append to the SDK journal \"" + file.string() + "\"");
        s.warned = true;
        return;
    }
    s.warned = false;
}

}  // namespace

void Record(std::string_view sdk, std::string_view call, nlohmann::json arguments) {
    State& s = Journal();
    if (!arguments.is_object()) arguments = nlohmann::json::object();
    nlohmann::json line = {{"sdk", sdk}, {"call", call}};
    for (auto it = arguments.begin(); it != arguments.end(); ++it)
        if (it.key() != "sdk" && it.key() != "call") line[it.key()] = it.value();
    // Replace invalid UTF-8 rather than throw: names can come from content.
    Append(s, line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");

    if (s.calls.size() >= kKeptInMemory) s.calls.erase(s.calls.begin(), s.calls.begin() + kKeptInMemory / 2);
    s.calls.push_back({std::string(sdk), std::string(call), std::move(arguments)});
}

const std::vector<SdkCall>& Calls() { return Journal().calls; }

std::vector<SdkCall> CallsOf(std::string_view sdk, std::string_view call) {
    std::vector<SdkCall> out;
    for (const SdkCall& c : Journal().calls)
        if (c.sdk == sdk && (call.empty() || c.call == call)) out.push_back(c);
    return out;
}

void Clear() { Journal().calls.clear(); }

}  // namespace engine::SdkJournal
