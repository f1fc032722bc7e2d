// libFuzzer target of scene, template and configuration-asset JSON. Every
// input that is JSON is built as a scene (or, without "objects", as one
// object), activated and stepped for a few frames with every component of
// the engine, shell and game registered; and read as each kind of data
// asset. Beyond the sanitizers' checks:
//   - a load that fails says where, and keeps no object;
//   - nothing escapes building and stepping as an exception: malformed
//     content is reported.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/core/assets.h"
#include "engine/core/asset_file.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/scene_loader.h"
#include "engine/graphics/material.h"
#include "shell/gallery/gallery_configuration.h"
#include "shell/shop/customization_item_asset.h"
#include "shell/shop/shop_configuration.h"

namespace {

[[noreturn]] void Broken(const char* what, const std::string& detail) {
    std::fprintf(stderr, "property broken: %s: %s\n", what, detail.c_str());
    std::abort();
}

void BuildAndStep(const engine::Json& description) {
    engine::Runtime runtime;
    const int scene = runtime.activeScene().handle;
    const bool isScene = description.is_object() && description.contains("objects");
    const engine::LoadResult built =
        isScene ? engine::SceneLoader::BuildScene(runtime, description, "fuzz.json", scene)
                : engine::SceneLoader::BuildObject(runtime, description, "fuzz.json", nullptr, scene);
    if (!built.ok()) {
        if (built.error.find("fuzz.json") == std::string::npos) Broken("a load error that names no file", built.error);
        if (!built.roots.empty() || !runtime.objects().empty()) Broken("a failed load kept objects", built.error);
        return;
    }
    for (engine::GameObject* root : built.roots) runtime.Activate(*root);
    for (int frame = 0; frame < 3; ++frame) runtime.Tick(1.0 / 60.0);
}

// Each reader either gives an asset or fails with an exception that the
// asset loader reports (a LoadError naming the place, above all).
template <class Read>
void ReadAsset(const engine::Json& description, Read read) {
    engine::AssetFileContext ctx("fuzz.json");
    try {
        read(description, static_cast<engine::BindContext&>(ctx));
    } catch (const std::exception&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::Assets::SetRoot(SKATER_SOURCE_ASSETS_DIR);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const engine::Json description =
        engine::Json::parse(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size, nullptr, false);
    if (description.is_discarded()) return 0;
    engine::LogCapture quiet;
    try {
        BuildAndStep(description);
        ReadAsset(description, [](const engine::Json& j, engine::BindContext& ctx) {
            return MorvaneNamespace::ShopConfiguration::Read(j, ctx);
        });
        ReadAsset(description, [](const engine::Json& j, engine::BindContext& ctx) {
            return MorvaneNamespace::GalleryConfiguration::Read(j, ctx);
        });
        ReadAsset(description, [](const engine::Json& j, engine::BindContext& ctx) {
            return MorvaneNamespace::CustomizationItemAsset::Read(j, "Fuzz", ctx);
        });
        ReadAsset(description, [](const engine::Json& j, engine::BindContext& ctx) {
            engine::Material material("Fuzz");
            material.Read(j, ctx);
            return 0;
        });
    } catch (const std::exception& e) {
        Broken("an exception escaped", e.what());
    }
    return 0;
}
