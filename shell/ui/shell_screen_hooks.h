#pragma once
// The calls the interface makes into the shop's and the gallery's screens
// and into the shop's free next unlock. Those screens are built beside the
// interface; until a module offers a call, the interface reports it once
// and carries on without it.
#include "engine/core/log.h"
#include "shell/gallery/gallery_module.h"
#include "shell/shop/customization_item.h"
#include "shell/shop/shop_module.h"

namespace MorvaneNamespace::screen_hooks {

inline void ReportMissing(const char* what) {
    engine::Log::Error(std::string("The interface needs ") + what + ", which this build does not offer");
}

template <class Shop = ShopModule>
void OnShopOpening(Shop& shop) {
    if constexpr (requires { shop.OnShopOpening(); }) {
        shop.OnShopOpening();
    } else {
        static bool reported = (ReportMissing("ShopModule::OnShopOpening"), true);
        (void)reported;
    }
}

template <class Shop = ShopModule>
void OnShopClosing(Shop& shop) {
    if constexpr (requires { shop.OnShopClosing(); }) {
        shop.OnShopClosing();
    } else {
        static bool reported = (ReportMissing("ShopModule::OnShopClosing"), true);
        (void)reported;
    }
}

template <class Gallery = GalleryModule>
void OnGalleryOpening(Gallery& gallery) {
    if constexpr (requires { gallery.OnGalleryOpening(); }) {
        gallery.OnGalleryOpening();
    } else {
        static bool reported = (ReportMissing("GalleryModule::OnGalleryOpening"), true);
        (void)reported;
    }
}

// The item being earned for free, advanced by one step when asked; none
// when everything is unlocked.
template <class Shop = ShopModule>
CustomizationItem* GetNextFreeCustomizationItem(Shop& shop, bool shouldProgress, int& current, int& total) {
    if constexpr (requires { shop.GetNextFreeCustomizationItem(shouldProgress, current, total); }) {
        return shop.GetNextFreeCustomizationItem(shouldProgress, current, total);
    } else {
        static bool reported = (ReportMissing("ShopModule::GetNextFreeCustomizationItem"), true);
        (void)reported;
        return nullptr;
    }
}

}  // namespace MorvaneNamespace::screen_hooks
