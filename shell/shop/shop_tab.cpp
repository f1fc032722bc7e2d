/*
 * Registers ShopTab as a component and binds its icon, background and button references to the
 * field names used in data.
 */
#include "shell/shop/shop_tab.h"

#include "engine/core/component_registry.h"
#include "engine/core/field_codecs.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"

namespace MorvaneNamespace {

ENGINE_REGISTER_COMPONENT(ShopTab);

void ShopTab::DeclareFields(engine::Fields<ShopTab>& f) {
    f("m_icon", &ShopTab::m_icon)("m_background", &ShopTab::m_background)("m_button", &ShopTab::m_button);
}

}  // namespace MorvaneNamespace
