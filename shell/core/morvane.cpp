#include "shell/core/morvane.h"

#include "engine/core/component_registry.h"
#include "engine/core/field_codecs.h"
#include "engine/core/game_object.h"
#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/template.h"
#include "engine/storage/preferences.h"
#include "engine/services/haptics.h"
#include "shell/core/animation_module.h"
#include "shell/services/analytics_module.h"
#include "shell/services/audio_module.h"

namespace MorvaneNamespace {

ENGINE_REGISTER_COMPONENT(Morvane);

void Morvane::DeclareFields(engine::Fields<Morvane>& f) {
    f("analyticsModule", &Morvane::analyticsModule)("animationModule", &Morvane::animationModule)(
        "audioModule", &Morvane::audioModule);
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
    if (home) object->transform()->SetParent(home, true);
    return module;
}

}  // namespace

void Morvane::Awake() {
    SingletonBehaviour<Morvane>::Awake();

    // The created modules go under the UI module's parent; until the
    // interface module exists that is the hub itself.
    engine::Transform* home = transform();
    analyticsModule = CreateMissing(analyticsModule, "Analytics", home);
    animationModule = CreateMissing(animationModule, "Animation", home);
    audioModule = CreateMissing(audioModule, "Audio", home);

    analytics_ = analyticsModule;
    animation_ = animationModule;
    audio_ = audioModule;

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

void Morvane::Start() {}

void Morvane::OnLevelClosed() {
    if (animationModule != nullptr) animationModule->Clear(false);
}

}  // namespace MorvaneNamespace
