// `skater save show` and `skater save reset` on real files: both records
// as JSON, the kind told by the name or by the root class, damaged and
// foreign files refused with the file named and left in place, and reset
// writing a default record that show reads back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/skater/save_command.h"
#include "engine/core/log.h"
#include "engine/storage/file_io.h"
#include "shell/gallery/gallery_save_data.h"
#include "shell/shop/shop_save_data.h"

namespace {

namespace fs = std::filesystem;
using MorvaneNamespace::GallerySaveData;
using MorvaneNamespace::ShopSaveData;
using nlohmann::json;

// The -1 matches no exit code expected here, so a run that never set its code cannot pass for one
// that did.
struct Outcome {
    int code = -1;
    std::string out;
    std::string err;
};

// Gives each test an empty folder of its own. The process id and the test name are both in the
// folder's name, so tests run in parallel processes do not touch each other's files.
class SaveCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        folder_ = fs::temp_directory_path() /
                  ("skater-save-command-" + std::to_string(::getpid()) + "-" + std::string(test->name()));
        // Clears what an interrupted run with the same process id may have left; the last check of
        // the reset test counts files and needs an empty start.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Only joins the name to the test's folder. Nothing is created, so it also serves for files
    // that must not exist.
    fs::path Path(std::string_view name) const { return folder_ / name; }

    // Calls the command in this process, with string streams standing in for stdout and stderr, so
    // the two can be checked apart. The arguments start after `save`: {"show", file}.
    static Outcome Save(std::vector<std::string> args) {
        std::ostringstream out, err;
        Outcome run;
        run.code = RunSaveCommand(args, out, err);
        run.out = out.str();
        run.err = err.str();
        return run;
    }

    // Holds values that a careless encoding would lose: a number too wide for 32 bits, a letter
    // outside ASCII, one string present in both lists, and an absent optional that has to come out
    // as null.
    static ShopSaveData SampleShop() {
        ShopSaveData shop;
        shop.coins = 9'000'000'000LL;  // past 32 bits
        shop.unlockedItems = {"board_default", "hat_rouge_é"};
        shop.equippedItems = {"hat_rouge_é"};
        shop.nextFreeUnlock = std::nullopt;
        shop.nextFreeUnlockProgress = 4;
        return shop;
    }
    // Filled by position: passedLevels, highscores, activeLevelIndex, activeLevelID, stage,
    // checkpoint, totalPlayedLevelCount. Several neighbours are plain numbers, so reordering the
    // struct's members could still compile and put values in the wrong fields.
    static GallerySaveData SampleGallery() { return {{"L1", "L2"}, {80, 100}, 2, "L3", 1, 2, 7}; }

    fs::path folder_;
};

TEST_F(SaveCommandTest, ShowPrintsEitherRecordAsJson) {
    ASSERT_TRUE(MorvaneNamespace::SaveShopSaveData(Path("configuration.dat"), SampleShop()));
    ASSERT_TRUE(MorvaneNamespace::SaveGallerySaveData(Path("levels.dat"), SampleGallery()));

    const Outcome shop = Save({"show", Path("configuration.dat").string()});
    ASSERT_EQ(shop.code, 0) << shop.err;
    EXPECT_EQ(shop.err, "");
    // Compares parsed values, where spacing and member order do not count; that is why the order
    // is checked separately on the raw text below.
    EXPECT_EQ(json::parse(shop.out), json::parse(R"({
        "class": "MorvaneNamespace.ShopModule+SaveData",
        "coins": 9000000000,
        "unlockedItems": ["board_default", "hat_rouge_é"],
        "equippedItems": ["hat_rouge_é"],
        "nextFreeUnlock": null,
        "nextFreeUnlockProgress": 4})"));
    // Members come in the record's order.
    EXPECT_LT(shop.out.find("\"coins\""), shop.out.find("\"unlockedItems\""));
    // The closing quote in the search text keeps "nextFreeUnlock" from matching inside
    // "nextFreeUnlockProgress". A missing first name gives npos, the largest size_t, and fails the
    // comparison.
    EXPECT_LT(shop.out.find("\"nextFreeUnlock\""), shop.out.find("\"nextFreeUnlockProgress\""));

    const Outcome gallery = Save({"show", Path("levels.dat").string()});
    ASSERT_EQ(gallery.code, 0) << gallery.err;
    EXPECT_EQ(json::parse(gallery.out), json::parse(R"({
        "class": "MorvaneNamespace.GalleryModule+SaveData",
        "passedLevels": ["L1", "L2"], "highscores": [80, 100], "activeLevelIndex": 2,
        "activeLevelID": "L3", "stage": 1, "checkpoint": 2, "totalPlayedLevelCount": 7})"));
}

TEST_F(SaveCommandTest, ShowOfAnotherNameGoesByTheRootClass) {
    // Neither file name settles the kind of record here, so each file can only be shown correctly
    // by reading the class of its root object.
    ASSERT_TRUE(MorvaneNamespace::SaveShopSaveData(Path("shop-backup.bin"), SampleShop()));
    ASSERT_TRUE(MorvaneNamespace::SaveGallerySaveData(Path("levels.dat.damaged"), SampleGallery()));

    const Outcome shop = Save({"show", Path("shop-backup.bin").string()});
    ASSERT_EQ(shop.code, 0) << shop.err;
    EXPECT_EQ(json::parse(shop.out)["coins"], 9000000000LL);
    const Outcome gallery = Save({"show", Path("levels.dat.damaged").string()});
    ASSERT_EQ(gallery.code, 0) << gallery.err;
    EXPECT_EQ(json::parse(gallery.out)["activeLevelID"], "L3");
}

TEST_F(SaveCommandTest, UnreadableFilesAreRefusedNamingTheFileAndLeftInPlace) {
    std::string truncated = *MorvaneNamespace::EncodeShopSaveData(SampleShop()).value;
    // Half of a valid stream still starts with a good header, so the reader gets past the start
    // and fails in the middle, unlike notes.txt, which fails at offset 0.
    truncated.resize(truncated.size() / 2);
    std::ofstream(Path("configuration.dat"), std::ios::binary) << truncated;
    // For a known name the name decides: levels.dat must hold a gallery record, so a readable shop
    // record in it is refused rather than shown as a shop.
    ASSERT_TRUE(MorvaneNamespace::SaveShopSaveData(Path("levels.dat"), SampleShop()));  // the wrong record
    std::ofstream(Path("notes.txt")) << "hello";
    ASSERT_EQ(::mkfifo(Path("pipe.dat").c_str(), 0600), 0);  // reading it would wait forever

    struct Case {
        std::string file;
        std::string reason;
    };
    // Each reason is a fragment of the message, enough to tell one failure from another.
    // missing.dat is never created, and its reason is the system's own text for a file that is not
    // there.
    const Case cases[] = {
        {"configuration.dat", ": the stream ends inside"},
        {"levels.dat", "the root is an object of class \"MorvaneNamespace.ShopModule+SaveData\""},
        {"notes.txt", "at offset 0: expected the stream header"},
        {"missing.dat", "No such file"},
        {"pipe.dat", "is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Outcome run = Save({"show", Path(c.file).string()});
        EXPECT_EQ(run.code, 2);
        // A refused file prints nothing to stdout, so whoever reads the JSON from there never
        // receives part of a record.
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("\"" + Path(c.file).string() + "\""), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    }
    // Showing moves nothing aside and changes nothing.
    EXPECT_EQ(engine::ReadWholeFile(Path("configuration.dat")).bytes, truncated);
    // A file moved aside would turn up under this name; showing a damaged file must leave it where
    // it was.
    EXPECT_FALSE(fs::exists(Path("configuration.dat.damaged")));
}

TEST_F(SaveCommandTest, ResetWritesADefaultRecordThatShowReads) {
    // Reset has to work on a file that cannot be decoded, and also on a valid one with other
    // values, as levels.dat is here.
    std::ofstream(Path("configuration.dat"), std::ios::binary) << "damaged";
    ASSERT_TRUE(MorvaneNamespace::SaveGallerySaveData(Path("levels.dat"), SampleGallery()));

    const Outcome shopReset = Save({"reset", Path("configuration.dat").string()});
    ASSERT_EQ(shopReset.code, 0) << shopReset.err;
    const Outcome galleryReset = Save({"reset", Path("levels.dat").string()});
    ASSERT_EQ(galleryReset.code, 0) << galleryReset.err;
    // Byte for byte the encoding of a default record, so nothing of the old contents can remain
    // before or after it.
    EXPECT_EQ(engine::ReadWholeFile(Path("configuration.dat")).bytes,
              *MorvaneNamespace::EncodeShopSaveData(ShopSaveData{}).value);

    const Outcome shop = Save({"show", Path("configuration.dat").string()});
    ASSERT_EQ(shop.code, 0) << shop.err;
    EXPECT_EQ(json::parse(shop.out), json::parse(R"({"class": "MorvaneNamespace.ShopModule+SaveData", "coins": 0,
        "unlockedItems": [], "equippedItems": [], "nextFreeUnlock": null, "nextFreeUnlockProgress": 0})"));
    const Outcome gallery = Save({"show", Path("levels.dat").string()});
    ASSERT_EQ(gallery.code, 0) << gallery.err;
    EXPECT_EQ(json::parse(gallery.out)["passedLevels"], json::array());
    EXPECT_EQ(json::parse(gallery.out)["activeLevelID"], nullptr);

    // A reset leaves no temporary file behind.
    size_t files = 0;
    // Only configuration.dat and levels.dat should be here; a forgotten temporary file would make
    // the count 3.
    for (const auto& entry : fs::directory_iterator(folder_)) files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 2u);
}

TEST_F(SaveCommandTest, ResetRefusesWhatItCannotDo) {
    // A name that implies no record: nothing is written.
    const Outcome unknown = Save({"reset", Path("save.bin").string()});
    // There is no file whose root class could be read, so the name alone would have to tell which
    // default record to write, and save.bin does not.
    EXPECT_EQ(unknown.code, 2);
    EXPECT_NE(unknown.err.find(Path("save.bin").string()), std::string::npos) << unknown.err;
    EXPECT_FALSE(fs::exists(Path("save.bin")));

    // A folder that cannot be created: the failure is logged and reported.
    std::ofstream(Path("plain-file")) << "x";
    // Has to exist before the command runs in order to catch what it logs. The parent of
    // levels.dat is a regular file here, so no folder can be made there, while the name itself is
    // one that reset accepts.
    engine::LogCapture log;
    const Outcome blocked = Save({"reset", (Path("plain-file") / "levels.dat").string()});
    EXPECT_EQ(blocked.code, 2);
    EXPECT_NE(blocked.err.find("was not written"), std::string::npos) << blocked.err;
    // One failed write gives exactly one log entry, besides the message on stderr.
    EXPECT_EQ(log.Count(engine::LogLevel::Exception, "Cannot save"), 1);
}

TEST_F(SaveCommandTest, WrongCommandLinesPrintTheUsage) {
    // No verb, a verb without its file, an unknown verb, and one file too many: all end in code 2
    // with the usage on stderr.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {}, {"show"}, {"erase", "configuration.dat"}, {"show", "a", "b"}}) {
        const Outcome run = Save(args);
        EXPECT_EQ(run.code, 2);
        EXPECT_NE(run.err.find("usage: skater save show FILE"), std::string::npos);
    }
    // Help that was asked for is a success, so its usage goes to stdout with code 0, not to stderr
    // as for a wrong command line.
    const Outcome help = Save({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("usage:"), std::string::npos);
}

}  // namespace
