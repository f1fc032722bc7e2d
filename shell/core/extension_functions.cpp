#include "shell/core/extension_functions.h"

namespace MorvaneNamespace {

bool ExtensionFunctions::IsPointerOverUIMultiPlatform(const engine::PointerOverInterfaceQuery* eventSystem) {
    if (engine::Input::touchCount() == 0 || !eventSystem) return false;
    return eventSystem->IsPointerOverInterface(engine::Input::GetTouch(0).fingerId);
}

}  // namespace MorvaneNamespace
