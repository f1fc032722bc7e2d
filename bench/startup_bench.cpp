// Start-up of the real game: execs the `skater` binary again and again,
// windowed and headless, and reports median, min and max from exec to the
// first frame that draws the main menu (in a window: after that frame's
// swap). The game says when that is: SKATER_REPORT_FIRST_FRAME makes it
// print a monotonic stamp, from which the exec stamp taken here is
// subtracted.
//
// Cases:
//   window-cold  fresh data folder and an empty driver shader cache
//   window-warm  data folder and driver shader cache kept from a run before
//   headless     fresh data folder, no window
// Several binaries (--skater A --skater B) are run interleaved, so a
// before/after comparison sees the same machine load.
//
// Without a display the bench runs itself again under `xvfb-run -a`, so
// every windowed run shares one X server and the server's start is never
// measured.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Counted from the exec stamp to the marker line; closing the game afterwards has its own limit in
// RunOnce.
constexpr double kTimeoutSeconds = 30.0;
// Has to match the text the game prints to stderr. If the two differ, RunOnce finds nothing and
// the run counts as failed.
constexpr const char* kMarker = "first main-menu frame";

// Seconds on the monotonic clock. Processes on one machine share it and setting the time of day
// does not move it, so a stamp printed by the game can have one taken here subtracted from it.
double Now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

enum class Case { WindowCold, WindowWarm, Headless };

// The same spellings that --cases accepts in main; keep the two in step.
const char* CaseName(Case c) {
    switch (c) {
        case Case::WindowCold: return "window-cold";
        case Case::WindowWarm: return "window-warm";
        case Case::Headless: return "headless";
    }
    return "?";
}

bool Windowed(Case c) { return c != Case::Headless; }

struct Sample {
    double fromExec = 0;    // ms, from the exec stamp taken here
    double fromStart = 0;   // ms, as the game measured from its process start
};

// One binary in one case, a row of the final table. Both paths stay empty unless the case is
// window-warm; the other cases get a new pair of folders for each run.
struct Series {
    std::string binary;
    Case kind;
    fs::path data;   // kept across runs for the warm case
    fs::path mesa;   // the driver's shader cache for this series
    std::vector<Sample> samples;
    // Runs that gave no sample, the unmeasured filling run of the warm case included.
    int failures = 0;
};

// mkdtemp replaces the X's in the string it is given, so `pattern` holds the real name afterwards.
// Without a folder nothing can be measured, so a failure ends the program.
std::string MakeTempFolder(const fs::path& root, const char* stem) {
    std::string pattern = (root / (std::string(stem) + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) {
        std::fprintf(stderr, "startup_bench: cannot make a folder under %s: %s\n", root.c_str(), std::strerror(errno));
        std::exit(1);
    }
    return pattern;
}

// One exec of the game; the sample, or nothing with the reason printed.
std::optional<Sample> RunOnce(const std::string& binary, Case kind, const fs::path& data, const fs::path& mesa,
                              const std::vector<std::string>& extra) {
    // The caller's extra arguments go last, after the ones set here.
    std::vector<std::string> args{binary, "--data-dir", data.string()};
    if (kind == Case::Headless) {
        args.insert(args.end(), {"--headless", "--frames", "600"});
    } else {
        args.insert(args.end(), {"--window-size", "540x960"});
    }
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of `args`, so `args` must not change from here until
    // the spawn. `envp` below depends on `env` in the same way.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        // Inherited values of the two variables are left out. Otherwise the environment would hold
        // them twice, and which one the game sees would depend on how it looks them up.
        if (entry.starts_with("SKATER_REPORT_FIRST_FRAME=") || entry.starts_with("MESA_SHADER_CACHE_DIR=")) continue;
        env.emplace_back(*e);
    }
    env.push_back("SKATER_REPORT_FIRST_FRAME=1");
    env.push_back("MESA_SHADER_CACHE_DIR=" + mesa.string());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    int pipeFds[2];
    // Close-on-exec keeps both pipe ends from leaking into the game. The copy that dup2 makes as
    // its stderr does not carry the flag and stays open.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        std::perror("startup_bench: pipe");
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    pid_t pid = 0;
    // Stamped right before the spawn, so the cost of making the process and loading the binary is
    // part of the figure.
    const double spawned = Now();
    const int spawnError = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The game must hold the only write end. With this one open too, read would not report the end
    // of the output when the game dies, and the loop would sit out the whole timeout.
    close(pipeFds[1]);
    // posix_spawn returns its error number instead of setting errno. There is no child to wait for
    // here, so only the read end is left to close.
    if (spawnError != 0) {
        std::fprintf(stderr, "startup_bench: cannot run %s: %s\n", binary.c_str(), std::strerror(spawnError));
        close(pipeFds[0]);
        return std::nullopt;
    }

    std::string output;
    std::optional<Sample> sample;
    // Ends with a sample, or without one on a timeout, on the end of the output or on a marker
    // line that cannot be read. All of these go on to the shutdown below, so the child is reaped
    // either way.
    while (!sample) {
        const double left = kTimeoutSeconds - (Now() - spawned);
        if (left <= 0) {
            std::fprintf(stderr, "startup_bench: %s drew no main menu within %.0f s\n", binary.c_str(), kTimeoutSeconds);
            break;
        }
        pollfd wait{pipeFds[0], POLLIN, 0};
        // poll takes whole milliseconds; the added 1 keeps a last 0.4 ms from becoming a wait of 0
        // that spins. A timeout or an interrupted call goes back to the top, where the time left
        // decides.
        if (poll(&wait, 1, static_cast<int>(left * 1000) + 1) <= 0) continue;
        char buffer[4096];
        const ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
        // 0 means the game has closed its stderr, most often by exiting. What it printed until
        // then is shown as the likely reason.
        if (got <= 0) {
            std::fprintf(stderr, "startup_bench: %s ended before drawing the main menu:\n%s", binary.c_str(),
                         output.c_str());
            break;
        }
        output.append(buffer, static_cast<size_t>(got));
        // One read may bring half a line or several, so all the output so far is searched, and the
        // line is parsed only once its newline has come.
        const size_t at = output.find(kMarker);
        if (at == std::string::npos) continue;
        const size_t lineEnd = output.find('\n', at);
        if (lineEnd == std::string::npos) continue;
        const std::string line = output.substr(at, lineEnd - at);
        const size_t ms = line.find("): ");
        const size_t mono = line.find("monotonic ");
        if (ms == std::string::npos || mono == std::string::npos) {
            std::fprintf(stderr, "startup_bench: cannot read the line \"%s\"\n", line.c_str());
            break;
        }
        Sample s;
        // The 3 and 10 skip the lengths of "): " and "monotonic ". The first figure is already in
        // milliseconds, the second is in seconds: a stamp of 1000.5 with the spawn at 1000.0 gives
        // 500 ms.
        s.fromStart = std::atof(line.c_str() + ms + 3);
        s.fromExec = (std::atof(line.c_str() + mono + 10) - spawned) * 1000.0;
        sample = s;
    }
    close(pipeFds[0]);
    // Done with it: a window closes on SIGTERM as on its close button.
    kill(pid, SIGTERM);
    const double asked = Now();
    int status = 0;
    // WNOHANG makes waitpid return 0 while the game still runs. It has five seconds to close, then
    // it is killed and reaped with a blocking wait, so no game is left over to load the machine
    // during the next run.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (Now() - asked > 5.0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        // The sample is already taken, so this pause does not enter the figures.
        usleep(2000);
    }
    return sample;
}

// Interpolates between neighbours in sorted order: for 10, 20, 30, 40 and p = 0.5 the position is
// 1.5, which gives 25. `values` must not be empty; main skips series without samples before
// calling.
double Percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const double at = p * static_cast<double>(values.size() - 1);
    const size_t low = static_cast<size_t>(at);
    // At p = 1 `low` is already the last index, and the clamp keeps `high` inside the vector.
    const size_t high = std::min(low + 1, values.size() - 1);
    return values[low] + (values[high] - values[low]) * (at - static_cast<double>(low));
}

void Usage() {
    std::printf(
        "usage: startup_bench [--skater PATH]... [--runs N] [--cases LIST] [-- EXTRA SKATER ARGS]\n"
        "  --skater PATH  a skater binary (repeat to compare binaries, run interleaved)\n"
        "  --runs N       measured runs per case and binary (7)\n"
        "  --cases LIST   comma-separated: window-cold, window-warm, headless (all)\n");
}

}  // namespace

// Reads the options, finds a display if a case needs one, runs the series in turn and prints a row
// for each. Returns 0 when all runs gave a sample, 1 when a run failed or the set-up did, and 2
// for a wrong command line.
int main(int argc, char** argv) {
    std::vector<std::string> binaries;
    int runs = 7;
    std::vector<Case> cases;
    std::vector<std::string> extra;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument and moves `i` past it, so the loop does not read the value as an
        // option.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "startup_bench: %s wants a value\n", arg.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--skater") {
            // posix_spawn does not search PATH, so a bare name is a file in the current folder;
            // the absolute form spells that out and shows in the table.
            binaries.push_back(fs::absolute(value()).string());
        } else if (arg == "--runs") {
            runs = std::atoi(value().c_str());
            // atoi gives 0 for text that is no number, so this test catches "abc" as well as 0 and
            // negative counts.
            if (runs < 1) {
                std::fprintf(stderr, "startup_bench: --runs wants a whole number, 1 or more\n");
                return 2;
            }
        } else if (arg == "--cases") {
            // The added comma lets the last name end like the others. Empty names are passed over,
            // so "headless,,window-cold" gives two cases, and an empty list ends up as the default
            // set.
            const std::string list = value() + ",";
            size_t from = 0;
            for (size_t comma; (comma = list.find(',', from)) != std::string::npos; from = comma + 1) {
                const std::string name = list.substr(from, comma - from);
                if (name == "window-cold") cases.push_back(Case::WindowCold);
                else if (name == "window-warm") cases.push_back(Case::WindowWarm);
                else if (name == "headless") cases.push_back(Case::Headless);
                else if (!name.empty()) {
                    std::fprintf(stderr, "startup_bench: no case \"%s\"\n", name.c_str());
                    return 2;
                }
            }
        } else if (arg == "--") {
            extra.assign(argv + i + 1, argv + argc);
            break;
        } else if (arg == "--help" || arg == "-h") {
            Usage();
            return 0;
        } else {
            std::fprintf(stderr, "startup_bench: unknown option %s\n", arg.c_str());
            Usage();
            return 2;
        }
    }
    if (binaries.empty()) binaries.push_back(SKATER_BINARY);
    if (cases.empty()) cases = {Case::WindowCold, Case::WindowWarm, Case::Headless};
    const bool anyWindow = std::any_of(cases.begin(), cases.end(), Windowed);
    const char* display = std::getenv("DISPLAY");
    if (anyWindow && (!display || !*display)) {
        // Set just before the bench runs itself again. Finding it here means that xvfb-run has
        // been tried, and stopping now prevents an endless chain of restarts.
        if (std::getenv("STARTUP_BENCH_UNDER_XVFB")) {
            std::fprintf(stderr, "startup_bench: xvfb-run gave no display\n");
            return 1;
        }
        // One X server for every run: the bench again, under xvfb-run.
        setenv("STARTUP_BENCH_UNDER_XVFB", "1", 1);
        std::vector<char*> again{const_cast<char*>("xvfb-run"), const_cast<char*>("-a"), const_cast<char*>("-s"),
                                 const_cast<char*>("-screen 0 1280x1024x24")};
        // The whole command line, program name included, follows xvfb-run's own options, so the
        // second run gets the same arguments.
        for (int i = 0; i < argc; ++i) again.push_back(argv[i]);
        again.push_back(nullptr);
        // Returns only if it fails; otherwise this process has become xvfb-run.
        execvp("xvfb-run", again.data());
        std::fprintf(stderr, "startup_bench: no display and no xvfb-run (%s)\n", std::strerror(errno));
        return 1;
    }

    const char* tmp = std::getenv("TMPDIR");
    // All the folders of the runs lie under this one, so a single removal at the end takes
    // whatever is left.
    const fs::path root = MakeTempFolder(tmp && *tmp ? tmp : "/tmp", "startup-bench");
    std::vector<Series> series;
    for (Case kind : cases) {
        for (const std::string& binary : binaries) {
            Series s{binary, kind, {}, {}, {}, 0};
            if (kind == Case::WindowWarm) {
                s.data = MakeTempFolder(root, "data");
                s.mesa = MakeTempFolder(root, "mesa");
                // A run that fills the data folder and the driver's cache.
                if (!RunOnce(binary, kind, s.data, s.mesa, extra)) ++s.failures;
            }
            series.push_back(std::move(s));
        }
    }
    // Runs outside, series inside: binaries A and B in one case go A, B, A, B and not A, A, B, B,
    // so a slow spell of the machine falls on both.
    for (int run = 0; run < runs; ++run) {
        for (Series& s : series) {
            fs::path data = s.data, mesa = s.mesa;
            if (s.kind != Case::WindowWarm) {
                data = MakeTempFolder(root, "data");
                mesa = MakeTempFolder(root, "mesa");
            }
            const std::optional<Sample> sample = RunOnce(s.binary, s.kind, data, mesa, extra);
            if (sample) s.samples.push_back(*sample);
            else ++s.failures;
            if (s.kind != Case::WindowWarm) {
                // With an error code remove_all does not throw, so a folder that cannot be removed
                // does not end the bench. RunOnce has reaped the game by now.
                std::error_code ignored;
                fs::remove_all(data, ignored);
                fs::remove_all(mesa, ignored);
            }
        }
    }

    std::printf("exec to the first main-menu frame (window: after its swap), ms; %d runs each, interleaved\n", runs);
    std::printf("%-12s %9s %9s %9s %14s  %s\n", "case", "median", "min", "max", "game's own*", "binary");
    bool failed = false;
    for (const Series& s : series) {
        // Percentile and min_element need at least one value, so a series without samples gets
        // dashes.
        if (s.samples.empty()) {
            std::printf("%-12s %9s %9s %9s %14s  %s (%d failed)\n", CaseName(s.kind), "-", "-", "-", "-",
                        s.binary.c_str(), s.failures);
            failed = true;
            continue;
        }
        std::vector<double> exec, own;
        for (const Sample& sample : s.samples) {
            exec.push_back(sample.fromExec);
            own.push_back(sample.fromStart);
        }
        std::printf("%-12s %9.1f %9.1f %9.1f %14.1f  %s", CaseName(s.kind), Percentile(exec, 0.5),
                    *std::min_element(exec.begin(), exec.end()), *std::max_element(exec.begin(), exec.end()),
                    Percentile(own, 0.5), s.binary.c_str());
        if (s.failures) std::printf(" (%d failed)", s.failures);
        std::printf("\n");
        // A single failed run makes the exit status 1, even though the row still shows figures
        // from the runs that worked.
        failed = failed || s.failures > 0;
    }
    std::printf("* median of the game's own figure, from the kernel's process start (to its 10 ms clock tick)\n");
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return failed ? 1 : 0;
}
