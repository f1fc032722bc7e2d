#pragma once
// One tab button of the shop: the tab's icon over a background that shows
// whether the tab is the selected one.
#include "engine/core/component.h"
#include "engine/core/object.h"

namespace engine {
class Button;
class Image;
}  // namespace engine

namespace MorvaneNamespace {

class ShopTab : public engine::Component {
    ENGINE_COMPONENT(ShopTab)
public:
    engine::Image* Icon() const { return m_icon.get(); }
    engine::Image* Background() const { return m_background.get(); }
    engine::Button* Button() const { return m_button.get(); }

    static void DeclareFields(engine::Fields<ShopTab>& f);

private:
    engine::Ref<engine::Image> m_icon;
    engine::Ref<engine::Image> m_background;
    engine::Ref<engine::Button> m_button;
};

}  // namespace MorvaneNamespace
