// The main menu: start asks the host to start the level; gallery and shop
// swap the menu for their screen (a shop in a scene of its own is reached
// through a scene fade that remembers the scene to come back to).
#include "engine/core/scene.h"
#include "engine/ui/graphic.h"
#include "engine/ui/button.h"
#include "shell/core/morvane.h"
#include "shell/gallery/gallery_module.h"
#include "shell/services/audio_module.h"
#include "shell/shop/shop_module.h"
#include "shell/ui/guarded_click.h"
#include "shell/ui/ui_module.h"

namespace MorvaneNamespace {

namespace {

// The next screen starts to show while the menu is still leaving.
constexpr float kScreenSwapDelay = 0.25f;
constexpr float kShopSceneFade = 0.25f;

void PlayClick(AudioModule::ButtonState state) {
    if (AudioModule* audio = Morvane::Audio()) audio->PlayButtonClickAudio(state);
}

}  // namespace

void UIModule::WireMainMenuButtons() {
    if (engine::Button* start = startLevelButton.get()) {
        start->onClick().Subscribe([this] {
            engine::Button* clicked = startLevelButton.get();
            if (!clicked) return;
            const GuardedClick click{UIElementType::MainMenu, AudioModule::ButtonState::Positive};
            click.Raise(*this, *clicked, StartLevelButtonClicked, {galleryButton.get(), shopButton.get()});
        });
    }
    if (engine::Button* gallery = galleryButton.get()) {
        gallery->onClick().Subscribe([this] {
            if (!IsVisible(UIElementType::MainMenu)) return;
            Hide(UIElementType::MainMenu);
            Show(UIElementType::GalleryMenu, UI_ELEMENTS_DEFAULT_TOGGLE_DURATION, kScreenSwapDelay);
            PlayClick(AudioModule::ButtonState::Neutral);
        });
    }
    if (engine::Button* shop = shopButton.get()) {
        shop->onClick().Subscribe([this] {
            if (!IsVisible(UIElementType::MainMenu)) return;
            ShopModule* shopModule = Morvane::Shop();
            const std::string shopScene = shopModule ? shopModule->ShopScene() : std::string();
            if (shopScene.empty()) {
                Hide(UIElementType::MainMenu);
                Show(UIElementType::ShopMenu, UI_ELEMENTS_DEFAULT_TOGGLE_DURATION, kScreenSwapDelay);
            } else {
                shopPrecedingSceneIndex = engine::SceneManager::GetActiveScene().buildIndex;
                Hide(UIElementType::MainMenu, kShopSceneFade);
                FadeToScene(shopScene, kShopSceneFade);
            }
            PlayClick(AudioModule::ButtonState::Neutral);
        });
    }
}

void UIModule::OnMainMenuShown() {
    // Buttons locked by an accepted start come back with the menu.
    if (engine::Button* button = startLevelButton.get()) button->SetInteractable(true);
    if (engine::Button* button = galleryButton.get()) button->SetInteractable(true);
    if (engine::Button* button = shopButton.get()) button->SetInteractable(true);
    if (settingsButton) CloseSettingsPanelAtOnce();
}

}  // namespace MorvaneNamespace
