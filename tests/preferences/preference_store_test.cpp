// The preference store on disk: values keep their types across a restart,
// every change is written at once (a batch's changes in one write), and
// nothing on disk is lost to a file that reads badly or is not ours.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "engine/core/log.h"
#include "engine/storage/file_io.h"
#include "engine/storage/preference_file.h"
#include "engine/storage/preferences.h"
#include "engine/storage/recovered_damage.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Gives every test an empty folder of its own and clears it afterwards. The store under test lives
// at file, while outside is a second folder for things a link may point to; it is only removed
// here, and the tests that need it create it.
class PreferenceStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep test processes running side by side apart. The
        // path is fixed once, so a child forked later works on the same folder as its parent.
        folder = fs::temp_directory_path() / ("skater-prefs-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that died may have left a folder of the same name behind.
        fs::remove_all(folder);
        fs::create_directories(folder);
        file = folder / "preferences.json";
        // Beside the folder rather than in it, so Files() never lists it.
        outside = folder.string() + "-outside";
        fs::remove_all(outside);
    }
    void TearDown() override {
        fs::remove_all(folder);
        fs::remove_all(outside);
    }

    // The stream is a temporary, so the bytes are flushed and the file closed when the statement
    // ends, before a store opens it. Binary mode keeps them exactly as given.
    static void Write(const fs::path& path, std::string_view bytes) { std::ofstream(path, std::ios::binary) << bytes; }
    // A failed read gives a text that no test expects, so a comparison fails instead of throwing.
    static std::string Read(const fs::path& path) { return ReadWholeFile(path).bytes.value_or("<unreadable>"); }
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
        // Directory iteration has no set order, and the tests compare whole lists.
        std::sort(names.begin(), names.end());
        return names;
    }
    // Whether the store's only error was reported as damage it recovered from.
    static bool OnlyRecoveredDamage(const LogCapture& log) {
        // A single entry that Take does not accept is enough for false, whatever its level.
        for (const LogEntry& entry : log.entries())
            if (!RecoveredDamage::Take(entry)) return false;
        // An empty log gives false as well, so damage that went unreported cannot pass.
        return !log.entries().empty();
    }

    fs::path folder, file, outside;
};

TEST_F(PreferenceStoreTest, ValuesSurviveARestartWithTheirTypes) {
    {
        PreferenceStore store(file);
        store.SetInt("LEVEL_NO", 7);
        // The lowest int is the edge of the range and must be neither refused nor changed on the
        // way back.
        store.SetInt("LOW", INT32_MIN);
        store.SetFloat("volume", 0.1f);
        store.SetString("name", "ünïcode \"quoted\"");
    }
    // Capturing starts before the file is opened again, so a complaint made while loading would be
    // seen.
    LogCapture log;
    PreferenceStore reopened(file);
    EXPECT_TRUE(log.entries().empty());
    EXPECT_EQ(reopened.GetInt("LEVEL_NO"), 7);
    EXPECT_EQ(reopened.GetInt("LOW"), INT32_MIN);
    // Compared exactly: the text on disk has to carry enough digits to give back the very same
    // float.
    EXPECT_EQ(reopened.GetFloat("volume"), 0.1f);
    EXPECT_EQ(reopened.GetString("name"), "ünïcode \"quoted\"");
    // Another type than stored, or a missing key, gives the default.
    EXPECT_EQ(reopened.GetInt("volume", -1), -1);
    EXPECT_EQ(reopened.GetInt("missing", 3), 3);
    reopened.DeleteKey("LEVEL_NO");
    // The first store is still open here, so the new one finds the key gone only if the deletion
    // has already been written.
    EXPECT_FALSE(PreferenceStore(file).HasKey("LEVEL_NO"));
}

TEST_F(PreferenceStoreTest, EveryChangeIsOnDiskAtOnceAndABatchInOneWrite) {
    PreferenceStore store(file);
    store.SetInt("COIN_COUNT", 12);
    // A second store knows only what is on disk, which is how the tests look past the first one's
    // memory.
    EXPECT_EQ(PreferenceStore(file).GetInt("COIN_COUNT"), 12);
    EXPECT_EQ(Files(), std::vector<std::string>{"preferences.json"});  // no temporary left

    {
        PreferenceStore::Batch together(store);
        store.SetInt("LEVEL_NO", 4);
        {
            // Batches nest, and the end of this one must not write, or COIN_COUNT 40 would be on
            // disk without LEVEL_NO 4.
            PreferenceStore::Batch inner(store);
            store.SetInt("COIN_COUNT", 40);
        }
        // Neither change is on disk until the outer batch ends.
        EXPECT_FALSE(PreferenceStore(file).HasKey("LEVEL_NO"));
        // 12 is from the write made before the batch began.
        EXPECT_EQ(PreferenceStore(file).GetInt("COIN_COUNT"), 12);
    }
    PreferenceStore reopened(file);
    EXPECT_EQ(reopened.GetInt("LEVEL_NO"), 4);
    EXPECT_EQ(reopened.GetInt("COIN_COUNT"), 40);
}

TEST_F(PreferenceStoreTest, WhatCannotBeSavedIsRefusedAndTheOldValueKept) {
    PreferenceStore store(file);
    store.SetString("name", "Ann");
    LogCapture log;
    // The text alone is as long as the whole file may be, so the key and the quotes around it take
    // it over the limit.
    store.SetString("name", std::string(PreferenceStore::kMaxFileBytes, 'x'));
    // 0xC3 opens a two-byte sequence and 0x28 cannot continue it. The next call has its bad byte
    // in the key instead, which makes two reports of invalid UTF-8.
    store.SetString("other", "\xC3\x28");
    store.SetString("\xFF", "key");
    // JSON has no number for infinity.
    store.SetFloat("speed", std::numeric_limits<float>::infinity());
    EXPECT_EQ(log.Count(LogLevel::Error, "would grow past 1048576 bytes"), 1);
    EXPECT_EQ(log.Count(LogLevel::Error, "not valid UTF-8"), 2);
    EXPECT_EQ(log.Count(LogLevel::Error, "non-finite"), 1);
    // A refused value must leave no trace in memory, checked here, nor on disk, checked at the
    // end.
    EXPECT_EQ(store.GetString("name"), "Ann");
    EXPECT_FALSE(store.HasKey("other") || store.HasKey("\xFF") || store.HasKey("speed"));
    EXPECT_EQ(PreferenceStore(file).GetString("name"), "Ann");
}

// A text that is no preference file at all is kept aside whole.
TEST_F(PreferenceStoreTest, DamagedFileIsKeptAsideAndTheStoreStartsEmpty) {
    // An object cut short, an array, an empty file, a text with a byte that never occurs in UTF-8,
    // and a bare string: none of them gives an object with entries.
    const char* damaged[] = {"{\"LEVEL_NO\": {\"int\": 3", "[1,2]", "", "{\"a\": \"\xFF\"}", "\"text\""};
    for (const char* bytes : damaged) {
        SCOPED_TRACE(bytes);
        // Each case needs an empty folder. With the copy of the previous case still there, the
        // plain name for the damaged file would be taken and the check below would read the wrong
        // bytes.
        fs::remove_all(folder);
        fs::create_directories(folder);
        Write(file, bytes);
        LogCapture log;
        PreferenceStore store(file);
        EXPECT_FALSE(store.HasKey("LEVEL_NO"));
        EXPECT_TRUE(log.Contains(LogLevel::Error, "Damaged preferences"));
        EXPECT_TRUE(OnlyRecoveredDamage(log));
        // The old bytes are under another name now, so writing to this path loses nothing.
        EXPECT_TRUE(store.CanSave());
        store.SetInt("LEVEL_NO", 1);  // the next save does not touch the damaged copy
        EXPECT_EQ(Read(folder / "preferences.json.damaged"), bytes);
        EXPECT_EQ(PreferenceStore(file).GetInt("LEVEL_NO"), 1);
    }
}

// One bad entry costs that entry alone: the rest load, the file as it was
// is copied aside, and the file left in place reads cleanly.
TEST_F(PreferenceStoreTest, AMalformedEntryIsSetAsideAndEveryGoodEntryKept) {
    // The first text is the JSON value stored under "bad", the second what the warning must say
    // after the key. Of the int cases, 18446744073709551615 is the largest unsigned 64-bit number
    // and would become -1 if it were simply cut down to an int. 1e39 is a valid double but above
    // the largest float, about 3.4e38.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"bool": true})", "has the type \"bool\", which this version does not know"},
        {R"({"int": 1, "float": 2})", "does not hold exactly one typed value"},
        {R"({})", "does not hold exactly one typed value"},
        {"3", "does not hold exactly one typed value"},
        {R"({"int": 99999999999})", "is out of range for an int"},
        {R"({"int": 18446744073709551615})", "is out of range for an int"},
        {R"({"int": 1.5})", "is an int entry without a whole number"},
        {R"({"float": 1e39})", "is out of range for a float"},
        {R"({"float": "0.5"})", "is a float entry without a number"},
        {R"({"string": 5})", "is a string entry without text"},
    };
    for (const auto& [entry, reason] : cases) {
        SCOPED_TRACE(entry);
        fs::remove_all(folder);
        fs::create_directories(folder);
        // The bad entry has good ones on both sides, so loading has to go on past it to find all
        // three.
        const std::string bytes = std::string(R"({"LEVEL_NO": {"int": 3}, "bad": )") + entry +
                                  R"(, "volume": {"float": 0.5}, "name": {"string": "Ann"}})";
        Write(file, bytes);
        LogCapture log;
        PreferenceStore store(file);
        // Losing one entry is a warning; a file that is damaged as a whole is logged as an error.
        EXPECT_EQ(log.Count(LogLevel::Warning, std::string("\"bad\" ") + reason), 1);
        EXPECT_EQ(log.Count(LogLevel::Warning, "3 other entries are kept"), 1);
        EXPECT_TRUE(OnlyRecoveredDamage(log));
        EXPECT_EQ(store.GetInt("LEVEL_NO"), 3);
        EXPECT_EQ(store.GetFloat("volume"), 0.5f);
        EXPECT_EQ(store.GetString("name"), "Ann");
        EXPECT_FALSE(store.HasKey("bad"));
        EXPECT_EQ(Read(folder / "preferences.json.damaged"), bytes);

        // Cleared so that the next check sees only what the second store reports.
        log.clear();
        // Nothing was saved by the test in between, so loading itself must have written the file
        // without the bad entry.
        PreferenceStore reopened(file);
        EXPECT_TRUE(log.entries().empty());
        EXPECT_EQ(reopened.GetInt("LEVEL_NO"), 3);
        EXPECT_EQ(reopened.GetString("name"), "Ann");
    }
}

TEST_F(PreferenceStoreTest, ARepeatedKeyIsReportedAndTheFileKeptAside) {
    // The repeated key stands first and last with another between, so 9 has to win over 5 without
    // LEVEL_NO being lost.
    const std::string bytes = R"({"COIN_COUNT": {"int": 5}, "LEVEL_NO": {"int": 2}, "COIN_COUNT": {"int": 9}})";
    Write(file, bytes);
    LogCapture log;
    PreferenceStore store(file);
    EXPECT_EQ(log.Count(LogLevel::Warning, "\"COIN_COUNT\" is given more than once; the last value counts"), 1);
    EXPECT_EQ(store.GetInt("COIN_COUNT"), 9);
    EXPECT_EQ(store.GetInt("LEVEL_NO"), 2);
    // The copy still holds the 5 that the store dropped.
    EXPECT_EQ(Read(folder / "preferences.json.damaged"), bytes);
    EXPECT_EQ(PreferenceStore(file).GetInt("COIN_COUNT"), 9);
}

// A link, a pipe, a device, a folder or a huge file where the preferences
// belong is never read (nor waited on) nor written through: it is moved
// aside and the store starts empty.
TEST_F(PreferenceStoreTest, WhatIsNotOurRegularFileIsNeitherReadNorWrittenThrough) {
    struct Planted {
        const char* name;
        // Puts the obstacle at the given path. Some of these need target or outside and capture
        // them by reference, others capture nothing, and std::function holds both kinds.
        std::function<void(const fs::path&)> plant;
        const char* reason;
    };
    const fs::path target = outside / "elsewhere.json";
    // A well-formed preference file on purpose: if the link were followed, LEVEL_NO would be found
    // and the test would fail.
    const std::string targetBytes = R"({"LEVEL_NO": {"int": 50}})";
    // Reading /dev/zero never ends, and opening a pipe for reading waits for a writer, so a store
    // that tried either would hang here instead of failing.
    const Planted planted[] = {
        {"link to a file", [&](const fs::path& p) { fs::create_symlink(target, p); }, "is a symbolic link"},
        {"link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, "is a symbolic link"},
        {"dangling link", [&](const fs::path& p) { fs::create_symlink(outside / "none", p); }, "is a symbolic link"},
        {"pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, "(it is a pipe)"},
        {"folder", [](const fs::path& p) { fs::create_directories(p / "inside"); }, "(it is a folder)"},
        {"huge file",
         [](const fs::path& p) {
             Write(p, "{");
             // One byte over the limit, 1048577 in all, is the smallest size to be refused.
             fs::resize_file(p, PreferenceStore::kMaxFileBytes + 1);  // sparse: no disk used
         },
         "holds 1048577 bytes, more than a preference file can (1048576)"},
    };
    for (const Planted& p : planted) {
        SCOPED_TRACE(p.name);
        fs::remove_all(folder);
        fs::remove_all(outside);
        fs::create_directories(folder);
        // Made again for each case so that the target exists, while "none" never does and its link
        // dangles.
        fs::create_directories(outside);
        Write(target, targetBytes);
        p.plant(file);

        LogCapture log;
        PreferenceStore store(file);
        EXPECT_FALSE(store.HasKey("LEVEL_NO"));
        EXPECT_EQ(log.Count(LogLevel::Error, p.reason), 1);
        EXPECT_TRUE(OnlyRecoveredDamage(log));
        store.SetInt("LEVEL_NO", 1);
        // The save has to replace what stood at the path; written through the link, it would have
        // turned the 50 into a 1.
        EXPECT_EQ(Read(target), targetBytes);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
        EXPECT_EQ(PreferenceStore(file).GetInt("LEVEL_NO"), 1);
        // symlink_status looks at the entry itself. A check that follows links would call the
        // dangling one missing although it was moved aside as it should be.
        EXPECT_TRUE(fs::exists(fs::symlink_status(folder / "preferences.json.damaged")));
    }
}

// When the file cannot be set aside, the store refuses to write over it.
TEST_F(PreferenceStoreTest, AFileThatCannotBeSetAsideIsNeverWrittenOver) {
    // The entry "x" is not a typed value, so loading this file calls for a copy to be set aside.
    Write(file, "{\"LEVEL_NO\": {\"int\": 9}, \"x\": 1}");
    Write(folder / "preferences.json.damaged", "");
    // Together with the plain name this takes every name up to -999 and leaves none for the copy.
    for (int n = 2; n < 1000; ++n) Write(folder / ("preferences.json.damaged-" + std::to_string(n)), "");

    LogCapture log;
    PreferenceStore store(file);
    EXPECT_EQ(store.GetInt("LEVEL_NO"), 9);  // the good entry is still used
    EXPECT_FALSE(store.CanSave());
    EXPECT_EQ(log.Count(LogLevel::Error, "no change is saved over it"), 1);
    // Damage that could not be set aside must not count as recovered.
    EXPECT_FALSE(OnlyRecoveredDamage(log));
    store.SetInt("LEVEL_NO", 10);
    // A refusal shows in the return value, so a caller can tell that 10 never reached the disk.
    EXPECT_FALSE(store.Save());
    EXPECT_EQ(Read(file), "{\"LEVEL_NO\": {\"int\": 9}, \"x\": 1}");
}

// Out of file handles: the file is fine, so it is neither set aside nor
// written over.
TEST_F(PreferenceStoreTest, AReadThatFailsForWantOfHandlesLeavesTheFileAlone) {
    Write(file, "{\"LEVEL_NO\": {\"int\": 9}}");
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // dup returns the lowest free number, and all numbers below it are in use. With 0, 1 and 2
    // open it returns 3, and a limit of 3 then keeps those three working while any new open fails.
    const int lowest = ::dup(0);
    ASSERT_GE(lowest, 0);
    ::close(lowest);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(lowest);
    LogCapture log;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    // Optional, so the store can be built under the tight limit and still be used after the limit
    // is restored, which the reads further down depend on.
    std::optional<PreferenceStore> store;
    store.emplace(file);
    ::setrlimit(RLIMIT_NOFILE, &saved);

    // The store does not know the 9 that is on disk, so any save from its memory would wipe it
    // out.
    EXPECT_FALSE(store->CanSave());
    EXPECT_EQ(log.Count(LogLevel::Error, "Too many open files"), 1);
    store->SetInt("LEVEL_NO", 0);
    EXPECT_EQ(Read(file), "{\"LEVEL_NO\": {\"int\": 9}}");
    // No damaged copy either, since nothing is wrong with the file.
    EXPECT_EQ(Files(), std::vector<std::string>{"preferences.json"});
}

// Run by a user who may not read the file (root reads everything, so a
// child process gives up root first).
TEST_F(PreferenceStoreTest, AnUnreadableFileIsKeptAside) {
    Write(file, "{\"LEVEL_NO\": {\"int\": 9}}");
    fs::permissions(file, fs::perms::none);
    // Whoever the child becomes must be able to rename and create files here; only the file itself
    // is closed to it.
    fs::permissions(folder, fs::perms::all);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, so neither the test framework nor TearDown runs a second
    // time and the folder stays for the parent. Its failures would not reach the parent as
    // assertions, so each check has its own exit code from 10 to 13.
    if (child == 0) {
        // The group goes first, because after giving up root the process may no longer change it.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(10);
        LogCapture log;
        PreferenceStore store(file);
        if (log.Count(LogLevel::Error, "Permission denied; starting empty, the file is kept as") != 1) ::_exit(11);
        if (!RecoveredDamage::Take(log.entries().front()) || store.HasKey("LEVEL_NO")) ::_exit(12);
        store.SetInt("LEVEL_NO", 1);
        ::_exit(PreferenceStore(file).GetInt("LEVEL_NO") == 1 ? 0 : 13);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit code to read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Lets a parent that is not root read the copy as well.
    fs::permissions(folder / "preferences.json.damaged", fs::perms::owner_read);
    EXPECT_EQ(Read(folder / "preferences.json.damaged"), "{\"LEVEL_NO\": {\"int\": 9}}");
}

// Temporary files: a stale one of a killed writer goes after the next save,
// one of a running process stays, and a link planted under our own
// temporary name is replaced, not written through.
TEST_F(PreferenceStoreTest, TemporariesOfKilledWritersGoAndPlantedOnesAreNotWrittenThrough) {
    // A child that ends at once and has been waited for supplies the id of a process that is no
    // longer running.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    const std::string dead = "preferences.json.tmp-" + std::to_string(child);
    // The test's own parent process is sure to be another one that is running.
    const std::string running = "preferences.json.tmp-" + std::to_string(::getppid());
    Write(folder / dead, "half a file");
    Write(folder / running, "being written");
    fs::create_directories(outside);
    Write(outside / "victim", "untouched");
    // The name this process would choose for its own temporary file, pointing at a file that must
    // not change.
    fs::create_symlink(outside / "victim", folder / ("preferences.json.tmp-" + std::to_string(::getpid())));

    PreferenceStore store(file);
    store.SetInt("LEVEL_NO", 2);
    EXPECT_EQ(Read(outside / "victim"), "untouched");
    // The dead writer's file and the planted link are gone after one save, and the running
    // process's file is still there.
    EXPECT_EQ(Files(), (std::vector<std::string>{"preferences.json", running}));
    EXPECT_EQ(PreferenceStore(file).GetInt("LEVEL_NO"), 2);
}

// A writer killed at any moment leaves the old file or the new one, and
// the pair of keys a batch writes is always found together.
TEST_F(PreferenceStoreTest, WriterKilledAtAnyMomentLeavesBothKeysOfTheOldOrTheNewSave) {
    {
        // Saved before the first writer starts, so even a child killed at once leaves a file that
        // can be read.
        PreferenceStore store(file);
        store.SetString("name", "Ann");
    }
    // The seed is fixed, so every run uses the same delays, though what a kill interrupts still
    // depends on the machine.
    std::mt19937 random(20261225);
    std::uniform_int_distribution<int> delayMicroseconds(0, 12000);
    int lastSeen = 0;
    int killedMidWrite = 0;
    for (int kill = 0; kill < 40; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            LogCapture quiet;
            PreferenceStore store(file);
            // Has no end of its own; the kill stops it. Counting on from the last level seen means
            // that a lower level found later is a lost save.
            for (int level = lastSeen + 1;; ++level) {
                // Ends with each pass, so both keys of a level go to disk in one write.
                PreferenceStore::Batch together(store);
                store.SetInt("LEVEL_NO", level);
                store.SetInt("COIN_COUNT", level * 10);
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds(random)));
        ::kill(child, SIGKILL);
        // Waiting first makes sure that the child is really gone and the file can no longer change
        // while it is examined.
        ASSERT_EQ(::waitpid(child, nullptr, 0), child);
        // Adds 1 when the child's temporary file is still there, a sign that the kill fell within
        // a save. The count is printed but not checked, as it depends on timing.
        killedMidWrite += fs::exists(folder / ("preferences.json.tmp-" + std::to_string(child)));

        // Read and parsed directly, because a store would set damage aside and start over, hiding
        // what this test looks for.
        const ReadResult read = ReadWholeFile(file);
        ASSERT_TRUE(read.bytes);
        const ParsedPreferences parsed = ParsePreferences(*read.bytes);
        ASSERT_TRUE(parsed.damage.empty()) << parsed.damage;
        ASSERT_TRUE(parsed.problems.empty());
        // A missing key counts as level 0, meaning that no writer has finished a save yet.
        const int level = std::get<int>(parsed.values.count("LEVEL_NO") ? parsed.values.at("LEVEL_NO") : PreferenceValue(0));
        ASSERT_GE(level, lastSeen);
        if (level > 0) {
            // Level 7 must come with 70 coins; 7 with 60 would be half of one save and half of
            // another.
            ASSERT_EQ(std::get<int>(parsed.values.at("COIN_COUNT")), level * 10);
        }
        ASSERT_EQ(std::get<std::string>(parsed.values.at("name")), "Ann");
        lastSeen = level;
    }
    EXPECT_GT(lastSeen, 0) << "the writer never finished a save";
    std::printf("kills mid-write: %d, last level saved %d\n", killedMidWrite, lastSeen);

    // One more save, now that all the writers are dead, has to clear away whatever temporary files
    // the kills left.
    PreferenceStore(file).SetInt("LEVEL_NO", lastSeen + 1);
    EXPECT_EQ(Files(), std::vector<std::string>{"preferences.json"});
}

}  // namespace
