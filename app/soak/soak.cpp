// skater-soak: the bot plays many level attempts in one process, headless,
// to show that nothing piles up over a long session. Prints the resident
// memory once the first attempt has ended (everything is warm by then),
// every --report-every attempts, and at the end; exits 1 when the session
// fails, and when --max-growth-mb is given and resident memory grew by more.
//
//   skater-soak --attempts 10000 --seed 7 --max-growth-mb 8
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/skater/headless_session.h"
#include "engine/storage/data_folder.h"
#include "engine/storage/preferences.h"

namespace {

// Resident memory of this process in MiB; 0 where the system does not say.
double ResidentMiB() {
    std::ifstream statm("/proc/self/statm");
    long long pages = 0, resident = 0;
    // The first two fields of statm are the total and the resident size, both counted in pages, so
    // the total is read only to get past it. With 4096-byte pages, 12800 resident pages come out
    // as 50 MiB.
    if (!(statm >> pages >> resident)) return 0.0;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"skater-soak: many bot attempts in one headless process, watching resident memory."};
    int attempts = 1000;
    uint32_t seed = 1;
    int reportEvery = 1000;
    // Negative means no limit, since the check at the end asks for at least 0; a limit of 0 fails
    // on any growth.
    double maxGrowthMiB = -1.0;
    std::string dataDir;
    app.add_option("--attempts", attempts, "Level attempts to play")->check(CLI::PositiveNumber);
    app.add_option("--seed", seed, "Seed of the shared random generator");
    app.add_option("--report-every", reportEvery, "Print resident memory every this many attempts")
        ->check(CLI::PositiveNumber);
    app.add_option("--max-growth-mb", maxGrowthMiB, "Fail when resident memory grows by more (MiB)");
    app.add_option("--data-dir", dataDir, "Folder for preferences and save files (default: a fresh temporary one)");
    // Returns from main on a bad option or --help, before any folder is touched.
    CLI11_PARSE(app, argc, argv);

    namespace fs = std::filesystem;
    const bool ownFolder = dataDir.empty();
    // The process id keeps runs going on at the same time apart, and clearing the folder drops
    // what an earlier process with the same id left. A folder given by --data-dir is neither
    // emptied here nor deleted at the end.
    if (ownFolder) {
        dataDir = (fs::temp_directory_path() / ("skater-soak-" + std::to_string(::getpid()))).string();
        fs::remove_all(dataDir);
    }
    fs::create_directories(dataDir);
    engine::DataFolder::SetPath(dataDir);
    engine::Preferences::Reopen();

    SessionOptions options;
    options.headless = options.autoplay = true;
    options.levels = attempts;
    options.seed = seed;
    int completed = 0;
    double warm = 0.0;
    const auto wallStart = std::chrono::steady_clock::now();
    int code = 0;
    {
        // The inner block destroys the session before its folder is removed below. The callback
        // holds references to locals declared outside the block, so they outlive it.
        HeadlessSession session(options);
        session.onAttempt = [&](const AttemptReport& a) {
            completed += a.completed ? 1 : 0;
            // The first attempt sets the baseline whatever --report-every says. With 1000, lines
            // appear after attempts 1, 1000, 2000 and so on.
            if (a.attempt == 1) {
                warm = ResidentMiB();
                std::printf("soak: after attempt 1: resident %.1f MiB\n", warm);
            } else if (a.attempt % reportEvery == 0) {
                std::printf("soak: after attempt %d: resident %.1f MiB, %d completed\n", a.attempt, ResidentMiB(),
                            completed);
            }
            std::fflush(stdout);
        };
        if (session.Start()) {
            while (session.Step()) {
            }
        }
        // Taken while the session is still alive, as the baseline was, so the two figures compare
        // like with like.
        const double end = ResidentMiB();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        std::printf("soak: %zu attempts, %d completed, %.1f s simulated in %.1f s; resident %.1f MiB after the first, "
                    "%.1f MiB at the end (%+.1f MiB)\n",
                    session.attempts().size(), completed, static_cast<double>(session.frame()) / 60.0, wall, warm, end,
                    end - warm);
        if (!session.error().empty()) {
            std::fprintf(stderr, "skater-soak: %s\n", session.error().c_str());
            code = 1;
        } else if (static_cast<int>(session.attempts().size()) < attempts) {
            std::fprintf(stderr, "skater-soak: the session ended after %zu attempts\n", session.attempts().size());
            // Growth is judged last: a session that ended before its first attempt would leave
            // warm at 0, and the branch above has caught that, as attempts is at least 1.
            code = 1;
        } else if (maxGrowthMiB >= 0.0 && end - warm > maxGrowthMiB) {
            std::fprintf(stderr, "skater-soak: resident memory grew by %.1f MiB, more than %.1f\n", end - warm,
                         maxGrowthMiB);
            code = 1;
        }
    }
    if (ownFolder) {
        // With an error code given, a failed clean-up neither throws nor changes the exit code.
        std::error_code ignored;
        fs::remove_all(dataDir, ignored);
    }
    return code;
}
