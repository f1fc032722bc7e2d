/*
 * Runs screen tests against the whole hub, so that taps, sounds and haptics take the same path as
 * in the running shell. SetUp rewrites the hub template in the test's asset folder, loads the
 * scene, initialises the hub and keeps pointers to its three modules. Tests then tap components at
 * their screen position and compare the counts of playing sounds and journalled haptics.
 */
#pragma once
// The shell hub from the shipped templates with the shop and gallery
// screens wired in as the hub must wire them: the "Shop" and "Gallery"
// children built from the ShopScreen and GalleryScreen templates, and the
// interface module's element list naming ShopMenu and GalleryMenu (plus a
// plain MainMenu stand-in when the hub has none yet). Taps go through the
// event system by screen position.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "engine/core/game_object.h"
#include "engine/core/random.h"
#include "engine/services/sdk_journal.h"
#include "engine/ui/rect_transform.h"
#include "shell/gallery/gallery_module.h"
#include "shell/shop/configuration_asset_context.h"
#include "shell/shop/shop_module.h"
#include "tests/shell_ui/shell_ui_fixture.h"

namespace screen_test {

using namespace engine;
using namespace MorvaneNamespace;

// Names the handler by its path below the hub and by its component, a CanvasGroup, so the object
// at that path has to carry one.
inline nlohmann::json Element(int type, const char* path) {
    return {{"m_type", type}, {"m_navigationHandler", {{"ref", path}, {"component", "CanvasGroup"}}}};
}

class ScreenHubFixture : public shell_ui_test::ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        // Has to come before the hub is initialised, which would otherwise be built from the
        // template without these screens.
        WireScreensIntoHub();
        SdkJournal::Clear();
        // A fixed seed makes the random unlocks repeat from run to run, so tests can set bounds on
        // their results.
        Random::InitState(20240611);
        ASSERT_TRUE(runtime->LoadSceneNow(0));
        Morvane::Initialize();
        ui = Morvane::UI();
        shop = Morvane::Shop();
        gallery = Morvane::Gallery();
        ASSERT_NE(ui, nullptr);
        ASSERT_NE(shop, nullptr);
        ASSERT_NE(gallery, nullptr);
        Frames(1);
    }

    void WireScreensIntoHub() {
        namespace fs = std::filesystem;
        nlohmann::json hub = nlohmann::json::parse(std::ifstream(shippedAssets / "templates" / "Morvane.json"));
        // Taken by reference, so the assignments below change the hub document itself. Replacing a
        // child drops all it held before; its content then comes from the named template.
        for (auto& child : hub["children"]) {
            if (child["name"] == "Shop") child = {{"name", "Shop"}, {"id", "Shop"}, {"template", "ShopScreen"}};
            if (child["name"] == "Gallery") child = {{"name", "Gallery"}, {"id", "Gallery"}, {"template", "GalleryScreen"}};
            if (child["name"] != "UI") continue;
            auto& elements = child["components"][0]["uiElements"];
            // Elements are added only when their type is missing, so a template that already lists
            // them gets no duplicates.
            auto has = [&](int type) {
                for (const auto& e : elements)
                    if (e["m_type"] == type) return true;
                return false;
            };
            if (!has(9)) elements.push_back(Element(9, "Shop/ShopCanvas/ShopMenu"));
            if (!has(10)) elements.push_back(Element(10, "Gallery/GalleryCanvas/GalleryMenu"));
            if (!has(8)) {
                for (auto& canvas : child["children"]) {
                    if (canvas["name"] != "MenusCanvas") continue;
                    canvas["children"].push_back(
                        {{"name", "MainMenuStandIn"},
                         {"id", "MainMenuStandIn"},
                         {"components",
                          {{{"type", "RectTransform"}, {"anchorMin", {0, 0}}, {"anchorMax", {1, 1}}},
                           {{"type", "CanvasGroup"}}}}});
                }
                elements.push_back(Element(8, "MainMenuStandIn"));
            }
        }
        const fs::path target = Assets::Root() / "templates" / "Morvane.json";
        // Removed first so that the write creates a new file. Were the target a link, writing into
        // it would change the file it points to.
        fs::remove(target);
        std::ofstream(target) << hub.dump(1);
    }

    static std::shared_ptr<ShopConfiguration> ShopConfig(const std::string& json) {
        ConfigurationAssetContext ctx("test shop configuration");
        return ShopConfiguration::Read(nlohmann::json::parse(json), ctx);
    }

    // The path is relative to root. A path that leads nowhere gives null, so callers that
    // dereference the result rely on the template's object names.
    template <class T = GameObject>
    T* Under(Component& root, const char* path) const {
        Transform* t = root.transform()->Find(path);
        if (!t) return nullptr;
        if constexpr (std::is_same_v<T, GameObject>)
            return t->gameObject();
        else
            return t->gameObject()->GetComponent<T>();
    }

    // For a rect at x 100 with width 50 this gives 125.
    static Vector2 CentreOf(const Component& component) {
        const Rect r = RectTransform::Of(*component.gameObject()).screenRect();
        return {r.x + r.width / 2, r.y + r.height / 2};
    }
    // Press and release each get a frame of their own, so the event system handles one before the
    // other arrives.
    void Tap(Vector2 at) {
        runtime->input().PointerDown(at);
        Frames(1);
        runtime->input().PointerUp(at);
        Frames(1);
    }
    void Tap(const Component& component) { Tap(CentreOf(component)); }

    // Playing sources of a click sound ("ButtonClickNeutral", ...).
    int Playing(std::string_view clip) const {
        int count = 0;
        // Entries in the object list can be null. Sources still sounding from earlier taps count
        // too, so tests compare with a count taken before the tap.
        for (const auto& object : runtime->objects()) {
            const AudioSource* source = object ? object->GetComponent<AudioSource>() : nullptr;
            if (source && source->isPlaying() && source->clip() && source->clip()->name() == clip) ++count;
        }
        return count;
    }
    // Counts from the last SdkJournal::Clear, which SetUp calls and a test can call again before
    // the step it measures.
    static int Haptics(std::string_view type) {
        int count = 0;
        for (const SdkCall& call : SdkJournal::CallsOf("haptics", "haptic"))
            if (call.arguments.value("type", std::string()) == type) ++count;
        return count;
    }

    // Not owned: these point into the hub and are set once it is initialised.
    UIModule* ui = nullptr;
    ShopModule* shop = nullptr;
    GalleryModule* gallery = nullptr;
};

}  // namespace screen_test
