#include "shell/core/morvane.h"

#include "engine/core/component_registry.h"
#include "engine/core/field_codecs.h"
#include "engine/core/game_object.h"
#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/template.h"
#include "engine/services/app_events_sdk.h"
#include "engine/services/attribution_sdk.h"
#include "engine/services/haptics.h"
#include "engine/storage/preferences.h"
#include "engine/tween/tween.h"
#include <filesystem>
#include <system_error>

#include "engine/core/assets.h"
#include "shell/core/animation_module.h"
#include "shell/gallery/gallery_configuration.h"
#include "shell/gallery/gallery_module.h"
#include "shell/services/ads_configuration.h"
#include "shell/services/ads_module.h"
#include "shell/services/analytics_module.h"
#include "shell/services/audio_module.h"
#include "shell/shop/currency_icon_holder.h"
#include "shell/shop/shop_configuration.h"
#include "shell/shop/shop_module.h"
#include "shell/ui/ui_module.h"

namespace MorvaneNamespace {

ENGINE_REGISTER_COMPONENT(Morvane);

void Morvane::DeclareFields(engine::Fields<Morvane>& f) {
    f("adsModule", &Morvane::adsModule)("analyticsModule", &Morvane::analyticsModule)(
        "animationModule", &Morvane::animationModule)("audioModule", &Morvane::audioModule)(
        "galleryModule", &Morvane::galleryModule)("shopModule", &Morvane::shopModule)("uiModule",
                                                                                     &Morvane::uiModule);
}

void Morvane::Initialize() {
    const engine::Template* hub = engine::Template::Load("Morvane");
    if (!hub) return;  // the loader has said why
    engine::GameObject* created = engine::Runtime::Current().Instantiate(*hub);
    if (created) engine::DontDestroyOnLoad(created);
}

namespace {

// Adds a module on a new object named `name` beside the UI module, for a
// template that does not bring one.
template <class Module>
engine::Ref<Module> CreateMissing(engine::Ref<Module> existing, const char* name, engine::Transform* home) {
    if (existing != nullptr) return existing;
    engine::GameObject* object = engine::GameObject::Create(name);
    Module* module = object->AddComponent<Module>();
    if (home) {
        object->transform()->SetParent(home, true);
    } else {
        engine::DontDestroyOnLoad(object);  // a root module is not detached later
    }
    return module;
}

}  // namespace

void Morvane::Awake() {
    SingletonBehaviour<Morvane>::Awake();

    // Created modules go beside the UI module, so they are detached and
    // kept across scene loads with the others below.
    if (uiModule == nullptr) engine::Log::Warning("Unassigned UI module in Morvane!", this);
    engine::Transform* home = uiModule != nullptr ? uiModule->transform()->parent() : transform();
    analyticsModule = CreateMissing(analyticsModule, "Analytics", home);
    animationModule = CreateMissing(animationModule, "Animation", home);
    audioModule = CreateMissing(audioModule, "Audio", home);

    ads_ = adsModule;
    analytics_ = analyticsModule;
    animation_ = animationModule;
    audio_ = audioModule;
    gallery_ = galleryModule;
    shop_ = shopModule;
    ui_ = uiModule;
    if (animationModule != nullptr) animationModule->AdoptWaitingSystems();

    engine::Screen::SetSleepTimeoutNever(true);
    engine::Haptics::iOSInitializeHaptics();
    (void)engine::Haptics::VibrationEnabled();

    const std::string previous = engine::Preferences::GetString(PREFS_GAME_VERSION, "0.0");
    const std::string current = SKATER_VERSION;
    if (previous != current) {
        engine::Preferences::SetString(PREFS_GAME_VERSION, current);
        engine::Preferences::Save();
    }
    session_ = SessionVersion(previous, current);

    // The modules become root objects of their own that outlive scene loads.
    for (int i = transform()->childCount() - 1; i >= 0; --i) {
        engine::Transform* child = transform()->GetChild(i);
        child->SetParent(nullptr, true);
        engine::DontDestroyOnLoad(child->gameObject());
    }

    if (analyticsModule != nullptr) analyticsModule->Initialize();
}

namespace {

// A configuration asset that is not shipped is skipped without a word; one
// that is there but unreadable is reported by its loader.
bool ConfigurationShipped(const char* name) {
    const auto path = engine::Assets::Resolve("configuration/" + std::string(name) + ".json");
    std::error_code error;
    return path && std::filesystem::is_regular_file(*path, error);
}

}  // namespace

// Hands each configurable module its configuration asset.
void Morvane::Start() {
    if (adsModule != nullptr && ConfigurationShipped("AdsConfiguration"))
        if (auto configuration = AdsConfiguration::Load("AdsConfiguration"))
            adsModule->SetConfiguration(std::move(configuration));
    if (galleryModule != nullptr && ConfigurationShipped("GalleryConfiguration"))
        if (auto configuration = GalleryConfiguration::Load("GalleryConfiguration"))
            galleryModule->SetConfiguration(std::move(configuration));
    if (shopModule != nullptr && ConfigurationShipped("ShopConfiguration"))
        if (auto configuration = ShopConfiguration::Load("ShopConfiguration"))
            shopModule->SetConfiguration(std::move(configuration));
}

void Morvane::OnDestroy() {
    const bool published = Instance() == this;
    SingletonBehaviour<Morvane>::OnDestroy();
    if (!published) return;  // a duplicate leaves the session's SDKs alone
    engine::AppEventsSdk::Reset();
    engine::AttributionSdk::Reset();
    CurrencyIconHolder::SetIcon({});  // the host's coin picture is its session's
}

void Morvane::OnLevelClosed() {
    if (uiModule != nullptr) uiModule->ClearCelebrationParticles();
    // Deferred shows and hides happen now, fades jump to their end.
    if (animationModule != nullptr) animationModule->Clear(false);
    engine::Tween::KillEverything(false);
}

}  // namespace MorvaneNamespace
