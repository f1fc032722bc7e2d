// Writes the fuzzers' seed corpora. Into the first folder: files of both
// save records as our writer writes them (empty, full, at and past a list's
// capacity, non-ASCII text, extreme numbers, near the codec's bounds), the
// same records spelled as another writer may spell them (strings shared by
// reference, objects out of order, other ids, longer null runs), and a
// record of every member type. Into the second: preference files as the
// store writes them, and with the faults it must set aside.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "engine/storage/nrbf_limits.h"
#include "engine/storage/nrbf_writer.h"
#include "engine/storage/preference_file.h"
#include "fuzz/fuzz_schema.h"
#include "shell/gallery/gallery_save_data.h"
#include "shell/shop/shop_save_data.h"
#include "tests/storage/nrbf_stream_builder.h"

namespace {

namespace fs = std::filesystem;
using namespace storage_test;
using MorvaneNamespace::GallerySaveData;
using MorvaneNamespace::ShopSaveData;

fs::path g_folder;
int g_written = 0;

void Put(const std::string& name, const std::string& bytes) {
    std::ofstream out(g_folder / name, std::ios::binary);
    out << bytes;
    if (!out) {
        std::fprintf(stderr, "make_seed_corpus: cannot write %s\n", (g_folder / name).c_str());
        std::exit(1);
    }
    ++g_written;
}

template <class Result>
std::string Bytes(const Result& encoded, const char* what) {
    if (!encoded) {
        std::fprintf(stderr, "make_seed_corpus: cannot encode %s: %s\n", what, encoded.error.Describe().c_str());
        std::exit(1);
    }
    return *encoded.value;
}

void ShopSeeds() {
    Put("shop-default", Bytes(MorvaneNamespace::EncodeShopSaveData(ShopSaveData{}), "shop"));

    ShopSaveData some;
    some.coins = 1250;
    some.unlockedItems = {"board_default", "hat_red", "wheels_gold", "shirt_blue"};  // exactly at capacity 4
    some.equippedItems = {"hat_red", "wheels_gold"};
    some.nextFreeUnlock = "shirt_green";
    some.nextFreeUnlockProgress = 7;
    Put("shop-at-capacity", Bytes(MorvaneNamespace::EncodeShopSaveData(some), "shop"));

    some.unlockedItems.push_back("deck_ünïcode_スケート");  // past capacity: 8 slots, 3 null
    some.coins = std::numeric_limits<int64_t>::max();
    some.nextFreeUnlock.reset();
    some.nextFreeUnlockProgress = std::numeric_limits<int32_t>::min();
    Put("shop-past-capacity", Bytes(MorvaneNamespace::EncodeShopSaveData(some), "shop"));

    ShopSaveData many;
    for (int i = 0; i < 300; ++i) many.unlockedItems.push_back("item_" + std::to_string(i));  // a long null run
    many.equippedItems = {""};
    Put("shop-many", Bytes(MorvaneNamespace::EncodeShopSaveData(many), "shop"));

    // Another writer's spelling: the equipped entry and nextFreeUnlock refer
    // to strings written earlier, the second list's array comes first, and
    // the null tail is a four-byte null run.
    StreamBuilder b;
    b.Header().Library(7);
    ShopClassRecord(b, 1, 7);
    b.I64(42).Reference(20).Reference(30).Reference(41).I32(2);
    b.ListMetadata(20, true).ListValues(21, 1, 5);
    b.Record(kClassWithId).I32(30).I32(20).ListValues(31, 1, 1);
    b.Record(kArraySingleString).I32(31).I32(4).Reference(41).Nulls(3);
    b.Record(kArraySingleString).I32(21).I32(4).String(41, "hat_red").Null().Null().Null();
    b.End();
    Put("shop-shared-strings", b.bytes());

    // Many entries sharing one long string: just within the bounds.
    StreamBuilder shared;
    shared.Header().Library(2);
    ShopClassRecord(shared);
    shared.I64(0).Reference(3).Reference(4).String(5, std::string(engine::nrbf::kMaxStringBytes, 's')).I32(0);
    shared.ListMetadata(3, true).ListValues(6, 2000, 2000);
    shared.Record(kClassWithId).I32(4).I32(3).ListValues(7, 0, 0);
    shared.Record(kArraySingleString).I32(6).I32(2048);
    for (int i = 0; i < 2000; ++i) shared.Reference(5);
    shared.Nulls256(48).Record(kArraySingleString).I32(7).I32(0).End();
    Put("shop-one-string-many-times", shared.bytes());
}

void GallerySeeds() {
    Put("gallery-default", Bytes(MorvaneNamespace::EncodeGallerySaveData(GallerySaveData{}), "gallery"));

    GallerySaveData some;
    some.passedLevels = {"level_01", "level_02", "level_03"};
    some.highscores = {100, 87, 0};
    some.activeLevelIndex = 3;
    some.activeLevelID = "level_04";
    some.stage = 0;
    some.checkpoint = 3;
    some.totalPlayedLevelCount = 3;
    Put("gallery-some", Bytes(MorvaneNamespace::EncodeGallerySaveData(some), "gallery"));

    GallerySaveData extreme;
    for (int i = 0; i < 9; ++i) {
        extreme.passedLevels.push_back("niveau_é_" + std::to_string(i));
        extreme.highscores.push_back(i % 2 ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int32_t>::min());
    }
    extreme.activeLevelIndex = std::numeric_limits<int32_t>::max();
    extreme.stage = -1;
    extreme.totalPlayedLevelCount = std::numeric_limits<int32_t>::max();
    Put("gallery-extreme", Bytes(MorvaneNamespace::EncodeGallerySaveData(extreme), "gallery"));

    // Another writer's spelling: the active level refers to a passed
    // level's string, and a null list entry.
    StreamBuilder b;
    b.Header().Library(2);
    GalleryClassRecord(b);
    b.Reference(3).Reference(4).I32(1).Reference(9).I32(0).I32(1).I32(2);
    b.ListMetadata(3, true).ListValues(5, 2, 2);
    b.ListMetadata(4, false).ListValues(6, 2, 2);
    b.Record(kArraySingleString).I32(5).I32(4).Null().String(9, "level_b").Nulls256(2);
    b.Record(kArraySinglePrimitive).I32(6).I32(4).Byte(kInt32).I32(-1).I32(55).I32(0).I32(0);
    b.End();
    Put("gallery-shared-strings", b.bytes());
}

void PreferenceSeeds() {
    Put("preferences-empty", engine::SerializePreferences({}));
    Put("preferences-game", engine::SerializePreferences({{"LEVEL_NO", 7},
                                                          {"COIN_COUNT", 2147483647},
                                                          {"AudioEnabled", 1},
                                                          {"Morvane_GameVersion", std::string("0.1.0")},
                                                          {"Vibration", -2147483647 - 1},
                                                          {"volume", 0.1f},
                                                          {"name", std::string("skate \"ünïcode\" \\ \u00e9")}}));
    Put("preferences-faults", R"({"LEVEL_NO": {"int": 3}, "bad": {"bool": true}, "two": {"int": 1, "float": 2},
"big": {"int": 99999999999}, "huge": {"float": 1e39}, "LEVEL_NO": {"int": 4}, "s": {"string": 5}})");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_seed_corpus SAVE_FILE_FOLDER PREFERENCE_FOLDER\n");
        return 2;
    }
    std::error_code ec;
    g_folder = argv[1];
    fs::create_directories(g_folder, ec);
    ShopSeeds();
    GallerySeeds();
    Put("every-type", Bytes(engine::nrbf::Encode(fuzz::EveryTypeSchema(), fuzz::EveryTypeSample()), "every type"));
    std::printf("make_seed_corpus: %d files in %s\n", g_written, g_folder.c_str());
    g_written = 0;
    g_folder = argv[2];
    fs::create_directories(g_folder, ec);
    PreferenceSeeds();
    std::printf("make_seed_corpus: %d files in %s\n", g_written, g_folder.c_str());
    return 0;
}
