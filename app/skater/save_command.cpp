/*
 * Prints or resets one save file from the command line. RunSaveCommand checks the words and hands
 * the path to Show or Reset. Both work from a SaveKind, which selects the schema and, for Reset,
 * the default record to write. Show takes the kind from the file name if it can and otherwise from
 * the content, while Reset accepts the name alone. No state is kept between calls: results go to
 * `out`, problems to `err`, and the return value is the exit code.
 */
#include "app/skater/save_command.h"

#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "engine/storage/data_folder.h"
#include "engine/storage/nrbf_file.h"
#include "engine/storage/nrbf_reader.h"
#include "shell/gallery/gallery_save_data.h"
#include "shell/shop/shop_save_data.h"

namespace {

namespace fs = std::filesystem;
namespace nrbf = engine::nrbf;
using Json = nlohmann::ordered_json;

constexpr int kDone = 0;
// main returns this unchanged, so under `save` a 2 covers failed reads and writes as well as a
// wrong command line; the game itself reports the former as 1.
constexpr int kFailed = 2;

enum class SaveKind { Shop, Gallery };

// Whatever is not Shop gets the gallery's schema, so a new kind needs its own case here and in
// Reset.
const nrbf::ClassSchema& SchemaOf(SaveKind kind) {
    return kind == SaveKind::Shop ? MorvaneNamespace::ShopSaveDataSchema()
                                  : MorvaneNamespace::GallerySaveDataSchema();
}

// Compares the last path component exactly: a copy in another folder still matches, but one with
// ".bak" appended gives nothing.
std::optional<SaveKind> KindFromName(const fs::path& file) {
    const std::string name = file.filename().string();
    if (name == MorvaneNamespace::kShopSaveFileName) return SaveKind::Shop;
    if (name == MorvaneNamespace::kGallerySaveFileName) return SaveKind::Gallery;
    return std::nullopt;
}

std::string Quoted(const fs::path& file) { return "\"" + file.string() + "\""; }

// main branches to `save` before it parses --data-dir, so that option does not affect the folder
// printed here.
void PrintUsage(std::ostream& out) {
    out << "usage: skater save show FILE    print a save file as JSON\n"
           "       skater save reset FILE   replace it with a default record\n"
           "FILE is \""
        << MorvaneNamespace::kShopSaveFileName << "\" (the shop) or \"" << MorvaneNamespace::kGallerySaveFileName
        << "\" (the gallery), or any file holding one of their records.\n"
           "The game keeps them in "
        << engine::DataFolder::Path().string() << "\n";
}

// A null string becomes JSON null, which keeps it distinct from an empty one.
Json ToJson(const nrbf::String& text) { return text ? Json(*text) : Json(nullptr); }

// Names come from the schema and values from the record, paired by index, so both must list
// members in the same order. The ordered JSON type keeps "class" first and the rest in schema
// order.
Json ToJson(const nrbf::ClassSchema& schema, const nrbf::Record& record) {
    Json json = Json::object();
    json["class"] = schema.className;
    for (size_t i = 0; i < schema.members.size(); ++i) {
        const std::string name(schema.members[i].name);
        std::visit(
            [&](const auto& value) {
                using T = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<T, nrbf::String>) {
                    json[name] = ToJson(value);
                } else if constexpr (std::is_same_v<T, nrbf::StringList>) {
                    // Converted entry by entry because each one may be null.
                    Json list = Json::array();
                    for (const nrbf::String& entry : value) list.push_back(ToJson(entry));
                    json[name] = std::move(list);
                } else {
                    json[name] = value;  // numbers, Booleans and Int32 lists as they are
                }
            },
            record.members[i]);
    }
    return json;
}

// Decodes as the kind the name implies; for another name, as whichever
// record the root class turns out to be.
struct Decoded {
    nrbf::Result<nrbf::Record> result;
    SaveKind kind = SaveKind::Shop;
};

Decoded DecodeSaveFile(const fs::path& file, std::string_view bytes) {
    // A known name settles the kind: content of the other kind is then an error, not a reason to
    // try the other schema.
    if (const auto kind = KindFromName(file)) return {nrbf::Decode(bytes, SchemaOf(*kind)), *kind};
    Decoded asShop{nrbf::Decode(bytes, SchemaOf(SaveKind::Shop)), SaveKind::Shop};
    Decoded asGallery{nrbf::Decode(bytes, SchemaOf(SaveKind::Gallery)), SaveKind::Gallery};
    if (asShop.result) return asShop;
    if (asGallery.result) return asGallery;
    // The root matched one class but the rest of the file did not: that
    // record's error says more than "another class".
    if (asShop.result.error.kind == nrbf::Error::Kind::UnexpectedRoot &&
        asGallery.result.error.kind != nrbf::Error::Kind::UnexpectedRoot) {
        return asGallery;
    }
    // Neither class matched, so the shop's error is extended to name both classes that were tried.
    if (asShop.result.error.kind == nrbf::Error::Kind::UnexpectedRoot &&
        asGallery.result.error.kind == nrbf::Error::Kind::UnexpectedRoot) {
        asShop.result.error.message += " (nor is it the gallery's " +
                                       std::string(SchemaOf(SaveKind::Gallery).className) + ")";
    }
    // Still a failure: the shop's error stands unless only the gallery got past the root check.
    return asShop;
}

int Show(const fs::path& file, std::ostream& out, std::ostream& err) {
    const engine::ReadResult read = nrbf::ReadRecordFileBytes(file);
    if (!read.bytes) {
        err << "skater save show: " << read.error << "\n";
        return kFailed;
    }
    Decoded decoded = DecodeSaveFile(file, *read.bytes);
    if (!decoded.result) {
        err << "skater save show: cannot read " << Quoted(file) << ": " << decoded.result.error.Describe() << "\n";
        return kFailed;
    }
    // Uses the decoded kind, since the name may not have told it.
    out << ToJson(SchemaOf(decoded.kind), *decoded.result.value).dump(2) << "\n";
    return kDone;
}

int Reset(const fs::path& file, std::ostream& out, std::ostream& err) {
    const auto kind = KindFromName(file);
    if (!kind) {
        err << "skater save reset: cannot tell which record " << Quoted(file) << " should hold: its name must be \""
            << MorvaneNamespace::kShopSaveFileName << "\" or \"" << MorvaneNamespace::kGallerySaveFileName << "\"\n";
        return kFailed;
    }
    // The empty braces make the default record.
    const bool saved = *kind == SaveKind::Shop ? MorvaneNamespace::SaveShopSaveData(file, {})
                                               : MorvaneNamespace::SaveGallerySaveData(file, {});
    if (!saved) {
        err << "skater save reset: " << Quoted(file) << " was not written (the reason is logged above)\n";
        return kFailed;
    }
    out << "skater save reset: " << Quoted(file) << " now holds a default " << SchemaOf(*kind).className
        << " record\n";
    return kDone;
}

}  // namespace

int RunSaveCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h" || args[0] == "help")) {
        PrintUsage(out);
        return kDone;
    }
    // Must come before any use of args[0], and it also keeps the size() - 1 below from wrapping
    // around.
    if (args.empty()) {
        err << "skater save: which command? (show or reset)\n";
        PrintUsage(err);
        return kFailed;
    }
    if (args[0] != "show" && args[0] != "reset") {
        err << "skater save: unknown command \"" << args[0] << "\" (show or reset)\n";
        PrintUsage(err);
        return kFailed;
    }
    // The command word is not counted: "show a b" reports 2, "show" alone 0.
    if (args.size() != 2 || args[1].empty()) {
        err << "skater save " << args[0] << ": wants exactly one FILE, got " << (args.size() - 1) << "\n";
        PrintUsage(err);
        return kFailed;
    }
    const fs::path file = args[1];
    return args[0] == "show" ? Show(file, out, err) : Reset(file, out, err);
}

int RunSaveCommand(const std::vector<std::string>& args) { return RunSaveCommand(args, std::cout, std::cerr); }
