// Per-type behaviour that runs after the generic show and hide steps of the
// interface module. Each case is one element type's extra work; the menus,
// the top bar, the bonus banner and the level-end menus add theirs here.
#include "shell/core/morvane.h"
#include "shell/gallery/gallery_module.h"
#include "shell/shop/shop_module.h"
#include "shell/ui/ui_module.h"

namespace MorvaneNamespace {

void UIModule::RunShowExtras(UIElementType target) {
    switch (target) {
        case UIElementType::MainMenu:
            OnMainMenuShown();
            break;
        case UIElementType::ShopMenu:
            if (ShopModule* shop = Morvane::Shop()) shop->OnShopOpening();
            break;
        case UIElementType::GalleryMenu:
            if (GalleryModule* gallery = Morvane::Gallery()) gallery->OnGalleryOpening();
            break;
        case UIElementType::TopRestartButton:
            OnTopRestartButtonShown();
            break;
        case UIElementType::TopSkipLevelButton:
            OnTopSkipLevelButtonShown();
            break;
        case UIElementType::BonusLevelText:
            PlayBonusLevelTextParticles();
            break;
        case UIElementType::LevelFailedMenu:
            OnLevelFailedMenuShown();
            break;
        case UIElementType::LevelCompletedMenu:
            OnLevelCompletedMenuShown();
            break;
        case UIElementType::BonusLevelRewardMenu:
            OnBonusLevelRewardMenuShown();
            break;
        default:
            break;
    }
}

void UIModule::RunHideExtras(UIElementType target) {
    switch (target) {
        case UIElementType::Dialog:
            // A closed dialog keeps no answer; the next one brings its own.
            dialogNoButtonAction = nullptr;
            dialogYesButtonAction = nullptr;
            break;
        case UIElementType::ShopMenu:
            // Also when the shop was not open: closing saves and tidies up.
            if (ShopModule* shop = Morvane::Shop()) shop->OnShopClosing();
            break;
        case UIElementType::BonusLevelText:
            StopBonusLevelTextParticles();
            break;
        case UIElementType::LevelFailedMenu:
            OnLevelFailedMenuHidden();
            break;
        default:
            break;
    }
}

}  // namespace MorvaneNamespace
