/*
 * Forwards each rider request to the interface module, which is looked up anew on every call, so
 * no pointer to it is kept here.
 */
#include "game/riding/rider_interface.h"

#include "shell/core/morvane.h"
#include "shell/ui/ui_element_type.h"
#include "shell/ui/ui_module.h"

namespace RiderInterface {

void SetTotalCoins(int64_t total, bool animate) {
    if (MorvaneNamespace::UIModule* ui = MorvaneNamespace::Morvane::UI()) ui->SetTotalCoins(total, animate);
}

void HideTapTutorial() {
    if (MorvaneNamespace::UIModule* ui = MorvaneNamespace::Morvane::UI())
        ui->Hide(MorvaneNamespace::UIElementType::TapToDoStuffTutorial);
}

}  // namespace RiderInterface
