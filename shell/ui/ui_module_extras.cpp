// Per-type behaviour that runs after the generic show and hide steps of the
// interface module. Each case is one element type's extra work; the menus,
// the top bar, the bonus banner and the level-end menus add theirs here.
#include "shell/ui/ui_module.h"

namespace MorvaneNamespace {

void UIModule::RunShowExtras(UIElementType target) {
    switch (target) {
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
        default:
            break;
    }
}

}  // namespace MorvaneNamespace
