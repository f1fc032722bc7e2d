// libFuzzer target of the save-file reader. Every input is decoded as the
// shop's record, the gallery's record and a record with a member of every
// type. Beyond the sanitizers' checks, three properties must hold:
//   - a refusal says why, at an offset inside the input;
//   - whatever the reader accepts, the writer can write, within what a
//     save file may hold (so the game never writes a file it would refuse);
//   - what the writer writes reads back to the same bytes when rewritten.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/storage/nrbf_file.h"
#include "engine/storage/nrbf_reader.h"
#include "engine/storage/nrbf_writer.h"
#include "fuzz/fuzz_schema.h"
#include "shell/gallery/gallery_save_data.h"
#include "shell/shop/shop_save_data.h"

namespace {

namespace nrbf = engine::nrbf;

[[noreturn]] void Broken(const char* what, const nrbf::ClassSchema& schema, const std::string& detail) {
    std::fprintf(stderr, "property broken for %.*s: %s: %s\n", static_cast<int>(schema.className.size()),
                 schema.className.data(), what, detail.c_str());
    std::abort();
}

void Check(std::string_view input, const nrbf::ClassSchema& schema) {
    nrbf::Result<nrbf::Record> decoded = nrbf::Decode(input, schema);
    if (!decoded) {
        if (decoded.error.message.empty()) Broken("refusal without a reason", schema, "");
        if (decoded.error.offset > input.size())
            Broken("refusal past the end", schema, decoded.error.Describe());
        if (decoded.error.kind == nrbf::Error::Kind::Unencodable)
            Broken("reader reports a writer's error", schema, decoded.error.Describe());
        return;
    }
    nrbf::Result<std::string> encoded = nrbf::Encode(schema, *decoded.value);
    if (!encoded) Broken("accepted record cannot be written", schema, encoded.error.Describe());
    if (encoded.value->size() > nrbf::kMaxRecordFileSize)
        Broken("accepted record writes a file too large to read", schema, std::to_string(encoded.value->size()));
    nrbf::Result<nrbf::Record> again = nrbf::Decode(*encoded.value, schema);
    if (!again) Broken("written record cannot be read", schema, again.error.Describe());
    nrbf::Result<std::string> rewritten = nrbf::Encode(schema, *again.value);
    if (!rewritten || *rewritten.value != *encoded.value) Broken("rewrite differs", schema, "");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    Check(input, MorvaneNamespace::ShopSaveDataSchema());
    Check(input, MorvaneNamespace::GallerySaveDataSchema());
    Check(input, fuzz::EveryTypeSchema());
    // The typed records the game uses must agree with the generic decode.
    const auto shop = MorvaneNamespace::DecodeShopSaveData(input);
    if (shop) {
        const auto bytes = MorvaneNamespace::EncodeShopSaveData(*shop.value);
        const auto back = bytes ? MorvaneNamespace::DecodeShopSaveData(*bytes.value) : decltype(shop){};
        if (!back || !(*back.value == *shop.value)) Broken("typed round trip", MorvaneNamespace::ShopSaveDataSchema(), "");
    }
    const auto gallery = MorvaneNamespace::DecodeGallerySaveData(input);
    if (gallery) {
        const auto bytes = MorvaneNamespace::EncodeGallerySaveData(*gallery.value);
        const auto back = bytes ? MorvaneNamespace::DecodeGallerySaveData(*bytes.value) : decltype(gallery){};
        if (!back || !(*back.value == *gallery.value))
            Broken("typed round trip", MorvaneNamespace::GallerySaveDataSchema(), "");
    }
    return 0;
}
