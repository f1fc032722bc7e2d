/*
 * Holders join a static list in Awake and leave it in OnDestroy; SetIcon stores the name and walks
 * that list, while Awake applies a name stored earlier.
 */
#include "shell/shop/currency_icon_holder.h"

#include <algorithm>

#include "engine/core/component_registry.h"
#include "engine/core/game_object.h"
#include "engine/ui/image.h"

namespace MorvaneNamespace {

ENGINE_REGISTER_COMPONENT(CurrencyIconHolder);

std::vector<CurrencyIconHolder*> CurrencyIconHolder::MakeInstances() {
    std::vector<CurrencyIconHolder*> list;
    list.reserve(64);
    return list;
}

void CurrencyIconHolder::Awake() {
    image_ = gameObject()->GetComponent<engine::Image>();
    instances.push_back(this);
    if (!m_icon.empty() && image_) image_->SetSprite(m_icon);
}

// The list holds raw pointers, so an entry left behind would dangle in SetIcon's loop.
void CurrencyIconHolder::OnDestroy() { std::erase(instances, this); }

void CurrencyIconHolder::SetIcon(std::string_view sprite) {
    if (sprite == m_icon) return;
    m_icon.assign(sprite);
    for (CurrencyIconHolder* holder : instances)
        if (engine::Image* image = holder->image_.get()) image->SetSprite(m_icon);
}

}  // namespace MorvaneNamespace
