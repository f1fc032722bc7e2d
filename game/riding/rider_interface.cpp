#include "game/riding/rider_interface.h"

#include "shell/core/morvane.h"
#include "shell/ui/ui_element_type.h"
#if __has_include("shell/ui/ui_module.h")
#include "shell/ui/ui_module.h"
#define SKATER_RIDER_HAS_UI_MODULE 1
#endif

namespace RiderInterface {

void SetTotalCoins([[maybe_unused]] int64_t total, [[maybe_unused]] bool animate) {
#ifdef SKATER_RIDER_HAS_UI_MODULE
    if (MorvaneNamespace::UIModule* ui = MorvaneNamespace::Morvane::UI()) ui->SetTotalCoins(total, animate);
#endif
}

void HideTapTutorial() {
#ifdef SKATER_RIDER_HAS_UI_MODULE
    if (MorvaneNamespace::UIModule* ui = MorvaneNamespace::Morvane::UI())
        ui->Hide(MorvaneNamespace::UIElementType::TapToDoStuffTutorial);
#endif
}

}  // namespace RiderInterface
