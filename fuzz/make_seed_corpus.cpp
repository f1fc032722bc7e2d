// Writes the fuzzer's seed corpus into the folder given as the argument:
// files of both save records as our writer writes them (empty, full, at and
// past a list's capacity, non-ASCII text, extreme numbers), the same records
// spelled as another writer may spell them (strings shared by reference,
// objects out of order, other ids, longer null runs), and a record of every
// member type.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "engine/storage/nrbf_writer.h"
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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seed_corpus FOLDER\n");
        return 2;
    }
    g_folder = argv[1];
    std::error_code ec;
    fs::create_directories(g_folder, ec);
    ShopSeeds();
    GallerySeeds();
    Put("every-type", Bytes(engine::nrbf::Encode(fuzz::EveryTypeSchema(), fuzz::EveryTypeSample()), "every type"));
    std::printf("make_seed_corpus: %d files in %s\n", g_written, g_folder.c_str());
    return 0;
}
