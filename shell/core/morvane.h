#pragma once
// The shell's hub: created once at start-up from the "Morvane" template,
// kept across scene loads, and the only way to reach the shell's modules
// (Morvane::UI(), Morvane::Audio(), ...).
#include <string>

#include "engine/core/object.h"
#include "shell/core/singleton_behaviour.h"

namespace MorvaneNamespace {

class AdsModule;
class AnalyticsModule;
class AnimationModule;
class AudioModule;
class GalleryModule;
class ShopModule;
class UIModule;

class Morvane : public SingletonBehaviour<Morvane> {
    ENGINE_COMPONENT(Morvane)
public:
    struct SessionVersion {
        SessionVersion() = default;
        SessionVersion(std::string prev, std::string curr)
            : previousVersion(std::move(prev)), currentVersion(std::move(curr)) {}
        std::string previousVersion;
        std::string currentVersion;
    };

    // Called once at application start, before the first scene loads.
    static void Initialize();

    static AdsModule* Ads() { return ads_.get(); }
    static AnalyticsModule* Analytics() { return analytics_.get(); }
    static AnimationModule* Animation() { return animation_.get(); }
    static AudioModule* Audio() { return audio_.get(); }
    static GalleryModule* Gallery() { return gallery_.get(); }
    static ShopModule* Shop() { return shop_.get(); }
    static UIModule* UI() { return ui_.get(); }
    static const SessionVersion& Session() { return session_; }

    static void DeclareFields(engine::Fields<Morvane>& f);

protected:
    void Awake() override;
    void Start() override;
    void OnLevelClosed() override;
    // The hub goes with its session: the platform SDKs the session started
    // are left fresh for the next one in this process, and the host's coin
    // icon is forgotten.
    void OnDestroy() override;

private:
    static constexpr const char* PREFS_GAME_VERSION = "Morvane_GameVersion";

    engine::Ref<AdsModule> adsModule;
    engine::Ref<AnalyticsModule> analyticsModule;
    engine::Ref<AnimationModule> animationModule;
    engine::Ref<AudioModule> audioModule;
    engine::Ref<GalleryModule> galleryModule;
    engine::Ref<ShopModule> shopModule;
    engine::Ref<UIModule> uiModule;

    static inline engine::Ref<AdsModule> ads_;
    static inline engine::Ref<AnalyticsModule> analytics_;
    static inline engine::Ref<AnimationModule> animation_;
    static inline engine::Ref<AudioModule> audio_;
    static inline engine::Ref<GalleryModule> gallery_;
    static inline engine::Ref<ShopModule> shop_;
    static inline engine::Ref<UIModule> ui_;
    static inline SessionVersion session_;
};

}  // namespace MorvaneNamespace
