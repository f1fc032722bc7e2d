#include "shell/core/morvane.h"

#include "engine/core/component_registry.h"
#include "engine/core/field_codecs.h"
#include "engine/core/game_object.h"
#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/template.h"
#include "engine/services/haptics.h"
#include "engine/storage/preferences.h"
#include "engine/tween/tween.h"
#include "shell/core/animation_module.h"
#include "shell/services/analytics_module.h"
#include "shell/services/audio_module.h"
#include "shell/ui/ui_module.h"

namespace MorvaneNamespace {

ENGINE_REGISTER_COMPONENT(Morvane);

void Morvane::DeclareFields(engine::Fields<Morvane>& f) {
    // The ads, gallery and shop modules join this list when they exist.
    f("analyticsModule", &Morvane::analyticsModule)("animationModule", &Morvane::animationModule)(
        "audioModule", &Morvane::audioModule)("uiModule", &Morvane::uiModule);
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

// Hands each configurable module its configuration asset. The ads, gallery
// and shop modules ("AdsConfiguration", "GalleryConfiguration",
// "ShopConfiguration") are not part of the shell yet, so there is nothing to
// hand over; a missing module or asset is skipped.
void Morvane::Start() {}

void Morvane::OnLevelClosed() {
    if (uiModule != nullptr) uiModule->ClearCelebrationParticles();
    // Deferred shows and hides happen now, fades jump to their end.
    if (animationModule != nullptr) animationModule->Clear(false);
    engine::Tween::KillEverything(false);
}

}  // namespace MorvaneNamespace
