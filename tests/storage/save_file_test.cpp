// Save files on disk: missing, damaged and foreign files give the default
// record (damaged ones logged and kept aside), failed writes leave the old
// file, and a writer killed at any moment leaves the old or the new file.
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
#include "engine/storage/nrbf_file.h"
#include "engine/storage/recovered_damage.h"
#include "shell/gallery/gallery_save_data.h"
#include "shell/shop/shop_save_data.h"

namespace {

namespace fs = std::filesystem;
using engine::LogCapture;
using engine::LogLevel;
using MorvaneNamespace::GallerySaveData;
using MorvaneNamespace::ShopSaveData;

// Exercises loading and saving against real files. The fixture gives a test its own temporary
// folder, and its helpers read, write and list files there without going through the codec. A
// typical test plants something at a save path, starts a log capture, calls a Load or Save
// function, and then checks the returned record, the log entries and the files left in the folder.
// Two tests fork a child process that saves while the parent later inspects the result.
class SaveFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and the test name keep tests that run at the same time out of each
        // other's folders.
        folder_ = fs::temp_directory_path() /
                  ("skater-storage-" + std::to_string(::getpid()) + "-" + std::string(test->name()));
        // A run that crashed earlier may have left a folder of the same name, since process ids
        // are reused.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path Path(std::string_view name) const { return folder_ / name; }

    static void WriteRaw(const fs::path& path, std::string_view bytes) {
        // The temporary stream is closed at the end of the statement, so the bytes are in the file
        // before the caller goes on.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // A file that cannot be read gives the marker text, so a comparison fails with a readable
    // message instead of reading an empty optional.
    static std::string ReadRaw(const fs::path& path) { return engine::ReadWholeFile(path).bytes.value_or("<none>"); }

    std::vector<fs::path> Files() const {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(folder_)) files.push_back(entry.path().filename());
        // Directory iteration has no defined order, and the tests compare the whole list.
        std::sort(files.begin(), files.end());
        return files;
    }

    fs::path folder_;
};

// Equal arguments give equal records, so a test can rebuild the expected record instead of keeping
// it. An odd item count sets nextFreeUnlock and an even one leaves it absent: (250, 3) gives
// "next-250".
ShopSaveData SampleShop(int64_t coins, int items) {
    ShopSaveData data;
    data.coins = coins;
    for (int i = 0; i < items; ++i) data.unlockedItems.push_back("item-" + std::to_string(i));
    // With no items the unlocked list is empty and front() may not be called on it.
    if (items > 0) data.equippedItems = {data.unlockedItems.front()};
    data.nextFreeUnlock = items % 2 ? std::optional<std::string>("next-" + std::to_string(coins)) : std::nullopt;
    data.nextFreeUnlockProgress = items;
    return data;
}

TEST_F(SaveFileTest, MissingFileGivesTheDefaultRecordSilently) {
    LogCapture log;
    EXPECT_EQ(MorvaneNamespace::LoadShopSaveData(Path("configuration.dat")), ShopSaveData{});
    EXPECT_EQ(MorvaneNamespace::LoadGallerySaveData(Path("levels.dat")), GallerySaveData{});
    EXPECT_TRUE(log.entries().empty());
    // Loading a missing file must not create one either.
    EXPECT_TRUE(Files().empty());
}

TEST_F(SaveFileTest, SavedRecordsLoadBack) {
    LogCapture log;
    const ShopSaveData shop = SampleShop(250, 3);
    const GallerySaveData gallery{{"L1", "L2"}, {80, 95}, 2, "L3", 0, 2, 2};
    ASSERT_TRUE(MorvaneNamespace::SaveShopSaveData(Path("configuration.dat"), shop));
    ASSERT_TRUE(MorvaneNamespace::SaveGallerySaveData(Path("levels.dat"), gallery));
    EXPECT_EQ(MorvaneNamespace::LoadShopSaveData(Path("configuration.dat")), shop);
    EXPECT_EQ(MorvaneNamespace::LoadGallerySaveData(Path("levels.dat")), gallery);
    // The file holds the encoded stream and nothing around it.
    EXPECT_EQ(ReadRaw(Path("configuration.dat")), *MorvaneNamespace::EncodeShopSaveData(shop).value);
    EXPECT_TRUE(log.entries().empty());
    EXPECT_EQ(Files(), (std::vector<fs::path>{"configuration.dat", "levels.dat"}));  // no temporary left
}

TEST_F(SaveFileTest, DamagedFileIsLoggedAndKeptAsideFromTheNextSave) {
    const fs::path path = Path("configuration.dat");
    std::string damaged = *MorvaneNamespace::EncodeShopSaveData(SampleShop(999, 4)).value;
    // The last 24 bytes are the equipped list's array with its one item and padding, and the end
    // record. Cutting 30 also removes the six letters of "item-3", so the stream stops right after
    // that string's length.
    damaged.resize(damaged.size() - 30);
    WriteRaw(path, damaged);

    LogCapture log;
    EXPECT_EQ(MorvaneNamespace::LoadShopSaveData(path), ShopSaveData{});
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].level, LogLevel::Exception);
    const std::string& message = log.entries()[0].message;
    EXPECT_NE(message.find(path.string()), std::string::npos) << message;
    // The error offset equals the length of the cut file, the point where the next byte was
    // needed.
    EXPECT_NE(message.find("at offset " + std::to_string(damaged.size()) + ": the stream ends"), std::string::npos)
        << message;
    EXPECT_NE(message.find("configuration.dat.damaged"), std::string::npos) << message;

    ASSERT_TRUE(MorvaneNamespace::SaveShopSaveData(path, SampleShop(1, 1)));
    EXPECT_EQ(ReadRaw(Path("configuration.dat.damaged")), damaged);
    // Moving the damaged file aside freed its name, so this save and load work as usual.
    EXPECT_EQ(MorvaneNamespace::LoadShopSaveData(path), SampleShop(1, 1));

    // A second damaged file does not replace the first one set aside.
    WriteRaw(path, "not a save file");
    EXPECT_EQ(MorvaneNamespace::LoadShopSaveData(path), ShopSaveData{});
    EXPECT_EQ(ReadRaw(Path("configuration.dat.damaged")), damaged);
    EXPECT_EQ(ReadRaw(Path("configuration.dat.damaged-2")), "not a save file");
}

TEST_F(SaveFileTest, FileWithAnotherRootIsLoggedAndKeptAside) {
    // The gallery's file where the shop's belongs.
    const GallerySaveData gallery{{"L1"}, {50}, 0, "L1", 0, 0, 1};
    // The stream is well formed and fails only because its root class is not the shop's.
    ASSERT_TRUE(MorvaneNamespace::SaveGallerySaveData(Path("configuration.dat"), gallery));

    LogCapture log;
    EXPECT_EQ(MorvaneNamespace::LoadShopSaveData(Path("configuration.dat")), ShopSaveData{});
    EXPECT_EQ(log.Count(LogLevel::Exception, "the root is an object of class \"MorvaneNamespace.GalleryModule+SaveData\""),
              1);
    // The file was moved without change: under its new name it still loads as the gallery record.
    EXPECT_EQ(MorvaneNamespace::LoadGallerySaveData(Path("configuration.dat.damaged")), gallery);
}

// Neither a folder where the file belongs nor an absurdly large file is
// read; both are kept aside like a damaged file, so saving works again.
TEST_F(SaveFileTest, WhatCannotBeASaveFileIsNotReadButKeptAside) {
    // The inner folder shows later that the whole tree was moved aside, not just replaced by an
    // empty folder.
    fs::create_directories(Path("configuration.dat") / "inside");
    {
        std::ofstream(Path("levels.dat"), std::ios::binary) << "x";
    }
    // One byte over the limit of 16,777,216 is enough to be refused.
    fs::resize_file(Path("levels.dat"), engine::nrbf::kMaxRecordFileSize + 1);  // sparse: no disk used

    LogCapture log;
    EXPECT_EQ(MorvaneNamespace::LoadShopSaveData(Path("configuration.dat")), ShopSaveData{});
    EXPECT_EQ(MorvaneNamespace::LoadGallerySaveData(Path("levels.dat")), GallerySaveData{});
    EXPECT_EQ(log.Count(LogLevel::Exception, "configuration.dat\" is not a regular file"), 1);
    EXPECT_EQ(log.Count(LogLevel::Exception, "levels.dat\" holds 16777217 bytes, more than a save file can (16777216)"), 1);
    EXPECT_TRUE(fs::is_directory(Path("configuration.dat.damaged") / "inside"));
    EXPECT_EQ(fs::file_size(Path("levels.dat.damaged")), engine::nrbf::kMaxRecordFileSize + 1);

    EXPECT_TRUE(MorvaneNamespace::SaveShopSaveData(Path("configuration.dat"), SampleShop(3, 1)));
    EXPECT_EQ(MorvaneNamespace::LoadShopSaveData(Path("configuration.dat")), SampleShop(3, 1));
}

// A link or a pipe where a save file belongs is neither followed nor
// waited on: it is kept aside, and the next save writes our own file.
TEST_F(SaveFileTest, ALinkOrPipeInPlaceOfASaveFileIsNeitherReadNorWrittenThrough) {
    // This file lies beside the fixture's folder, not in it, so TearDown does not remove it and
    // the test does so at its end.
    const fs::path outside = folder_.string() + "-outside.dat";
    ASSERT_TRUE(MorvaneNamespace::SaveShopSaveData(outside, SampleShop(500, 2)));
    const std::string outsideBytes = ReadRaw(outside);
    fs::create_symlink(outside, Path("configuration.dat"));
    // Opening a pipe for reading normally waits for a writer. There is none, so a loader that
    // simply opened it would hang this test.
    ASSERT_EQ(::mkfifo(Path("levels.dat").c_str(), 0644), 0);

    LogCapture log;
    EXPECT_EQ(MorvaneNamespace::LoadShopSaveData(Path("configuration.dat")), ShopSaveData{});
    EXPECT_EQ(MorvaneNamespace::LoadGallerySaveData(Path("levels.dat")), GallerySaveData{});
    EXPECT_EQ(log.Count(LogLevel::Exception, "configuration.dat\" is a symbolic link, which is never followed"), 1);
    EXPECT_EQ(log.Count(LogLevel::Exception, "levels.dat\" is not a regular file (it is a pipe)"), 1);
    // Take accepts an entry whose file was set aside. The next test shows the opposite result for
    // a file that had to stay in place.
    for (const engine::LogEntry& entry : log.entries()) EXPECT_TRUE(engine::RecoveredDamage::Take(entry));

    EXPECT_TRUE(MorvaneNamespace::SaveShopSaveData(Path("configuration.dat"), SampleShop(3, 1)));
    // The save replaced the name in the folder and did not write through the link to its target.
    EXPECT_EQ(ReadRaw(outside), outsideBytes);
    EXPECT_TRUE(fs::is_symlink(Path("configuration.dat.damaged")));
    // symlink_status looks at the entry itself. Plain status would follow a link and report the
    // target as a regular file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Path("configuration.dat"))));
    fs::remove(outside);
}

// A damaged file that cannot be set aside stays as it is: every save over
// it is refused until it loads well or is gone.
TEST_F(SaveFileTest, ADamagedFileThatCannotBeSetAsideIsNeverWrittenOver) {
    const fs::path path = Path("levels.dat");
    WriteRaw(path, "damaged, but maybe recoverable");
    WriteRaw(Path("levels.dat.damaged"), "");
    // Together with the plain ".damaged" name, the suffixes -2 to -999 occupy 999 names, which
    // leaves the loader none to move the file to.
    for (int n = 2; n < 1000; ++n) WriteRaw(Path("levels.dat.damaged-" + std::to_string(n)), "");

    LogCapture log;
    EXPECT_EQ(MorvaneNamespace::LoadGallerySaveData(path), GallerySaveData{});
    // This must be an ASSERT, because the next line takes the first log entry.
    ASSERT_EQ(log.Count(LogLevel::Exception, "the file is left as it is: nothing is saved over it"), 1);
    EXPECT_FALSE(engine::RecoveredDamage::Take(log.entries().front()));
    EXPECT_FALSE(MorvaneNamespace::SaveGallerySaveData(path, GallerySaveData{{"L1"}, {5}, 1, "L1", 0, 1, 1}));
    EXPECT_EQ(log.Count(LogLevel::Exception, "could not be read and is kept as it is"), 1);
    EXPECT_EQ(ReadRaw(path), "damaged, but maybe recoverable");

    fs::remove(path);  // once it is gone, saving works again
    EXPECT_EQ(MorvaneNamespace::LoadGallerySaveData(path), GallerySaveData{});
    EXPECT_TRUE(MorvaneNamespace::SaveGallerySaveData(path, GallerySaveData{{"L1"}, {5}, 1, "L1", 0, 1, 1}));
}

TEST_F(SaveFileTest, FailedSaveIsLoggedAndReportsFailure) {
    // A regular file stands where the path needs a folder, so nothing can be created beneath it.
    WriteRaw(Path("not-a-folder"), "x");
    LogCapture log;
    EXPECT_FALSE(MorvaneNamespace::SaveShopSaveData(Path("not-a-folder") / "configuration.dat", SampleShop(5, 1)));
    EXPECT_EQ(log.Count(LogLevel::Exception, "Cannot save"), 1);

    ShopSaveData invalid = SampleShop(5, 1);
    invalid.unlockedItems.push_back("\xFF");
    EXPECT_FALSE(MorvaneNamespace::SaveShopSaveData(Path("configuration.dat"), invalid));
    EXPECT_EQ(log.Count(LogLevel::Exception, "is not valid UTF-8"), 1);
    // Encoding failed before the disk was touched, so not even an empty file appears.
    EXPECT_FALSE(fs::exists(Path("configuration.dat")));
}

// A child process with a file size limit stands in for a full disk.
TEST_F(SaveFileTest, FullDiskLeavesTheOldFile) {
    const fs::path path = Path("configuration.dat");
    const ShopSaveData old = SampleShop(10, 2);
    ASSERT_TRUE(MorvaneNamespace::SaveShopSaveData(path, old));

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must leave through _exit, so that it does not go on to run the rest of the test
    // program. It exits with 0 when the save failed, as it should.
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // Writing past 600 bytes normally raises SIGXFSZ, which ends the process. With the signal
        // ignored, the write returns an error that the save has to handle. 200 items of at least
        // 12 bytes each are far beyond the limit.
        const rlimit limit{600, 600};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        LogCapture quiet;
        const bool saved = MorvaneNamespace::SaveShopSaveData(path, SampleShop(20, 200));
        ::_exit(saved ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit status to read, so this is checked first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save reported success on a full disk";
    EXPECT_EQ(MorvaneNamespace::LoadShopSaveData(path), old);
    // The failed save must also remove its own partial temporary file.
    EXPECT_EQ(Files(), std::vector<fs::path>{"configuration.dat"});
}

// The record the crash test's writer saves in round `round`; its size
// changes from round to round.
ShopSaveData CrashRecord(int64_t round) { return SampleShop(round, static_cast<int>(round % 40)); }

TEST_F(SaveFileTest, WriterKilledAtAnyMomentLeavesTheOldOrTheNewFile) {
    const fs::path path = Path("configuration.dat");
    // A complete file exists before the first kill, so the checks hold even if the first child
    // dies before it finishes a save.
    ASSERT_TRUE(MorvaneNamespace::SaveShopSaveData(path, CrashRecord(0)));
    // The fixed seed repeats the same delays in each run, though the point a writer has reached
    // when it is killed still varies.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> delayMicroseconds(0, 15000);
    // The highest round found in the file so far. The next child starts one above it, so the round
    // in the file may never go down.
    int64_t lastSeen = 0;

    for (int kill = 0; kill < 40; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The loop has no end: the child leaves it only by being killed and never reaches the
            // parent's code below.
            for (int64_t round = lastSeen + 1;; ++round) MorvaneNamespace::SaveShopSaveData(path, CrashRecord(round));
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        // Once the child has been reaped nobody writes to the folder, so the checks below see a
        // settled state.
        ASSERT_EQ(::waitpid(child, &status, 0), child);

        auto file = engine::ReadWholeFile(path);
        ASSERT_TRUE(file.bytes) << file.error;
        // The file is read and decoded directly, because LoadShopSaveData would answer damage with
        // the default record and move the file aside.
        auto decoded = MorvaneNamespace::DecodeShopSaveData(*file.bytes);
        ASSERT_TRUE(decoded) << decoded.error.Describe();
        ASSERT_GE(decoded.value->coins, lastSeen);
        // The coins hold the round number, from which the full record can be rebuilt. Round 41,
        // for example, has 41 % 40 = 1 item. A mix of two rounds would not match.
        EXPECT_EQ(*decoded.value, CrashRecord(decoded.value->coins));
        lastSeen = decoded.value->coins;
    }
    EXPECT_GT(lastSeen, 0) << "the writer never finished a save";
    int temporaries = 0;
    // Leftover temporaries show how many kills struck during a write. The number depends on
    // timing, so it is printed and not checked.
    for (const auto& f : Files()) temporaries += f.string().find(".tmp-") != std::string::npos;
    std::printf("kills mid-write: %d, last round %lld\n", temporaries, (long long)lastSeen);

    // The next save clears what the killed writers left behind.
    ASSERT_TRUE(MorvaneNamespace::SaveShopSaveData(path, CrashRecord(lastSeen + 1)));
    EXPECT_EQ(Files(), std::vector<fs::path>{"configuration.dat"});
}

}  // namespace
