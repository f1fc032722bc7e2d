/*
 * Finds the named places on a rider's model and puts shop items there, choosing the place by each
 * item's run-time class. The constructor does all the searching and fills in a deck or hat slot
 * where the model lacks one. Apply then works from the stored transforms alone. Those are plain
 * pointers with no ownership, so a RiderLook must not outlive the model it was built from.
 */
#include "tour/host/rider_look.h"

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/template.h"
#include "engine/core/transform.h"
#include "engine/graphics/renderer.h"
#include "shell/shop/customization_material.h"
#include "shell/shop/customization_scene_object.h"
#include "shell/shop/customization_texture.h"

namespace tour {

using MorvaneNamespace::CustomizationItem;
using MorvaneNamespace::CustomizationMaterial;
using MorvaneNamespace::CustomizationSceneObject;
using MorvaneNamespace::CustomizationTexture;

engine::Transform* RiderLook::FindDescendant(engine::Transform* root, std::string_view name) {
    if (!root) return nullptr;
    // The root is tested before its children, so a match on the root itself wins over any deeper
    // one.
    if (root->gameObject()->name() == name) return root;
    for (int i = 0; i < root->childCount(); ++i)
        if (engine::Transform* found = FindDescendant(root->GetChild(i), name)) return found;
    return nullptr;
}

RiderLook::RiderLook(engine::Transform* rider) {
    model_ = FindDescendant(rider, kModel);
    if (!model_) return;
    board_ = FindDescendant(model_, kBoard);
    deck_ = FindDescendant(model_, kDeck);
    // The new deck takes the searched name, so the next RiderLook built for this rider finds it
    // here and does not create a second one.
    if (!deck_ && board_) {
        if (const engine::Template* source = engine::Template::Load(kDeckTemplate)) {
            engine::GameObject* deck = engine::Runtime::Current().Instantiate(*source, board_);
            deck->SetName(kDeck);
            deck_ = deck->transform();
        } else {
            engine::Log::Warning("The tour's deck template \"" + std::string(kDeckTemplate) +
                                 "\" cannot be loaded; deck items are not shown");
        }
    }
    hatSlot_ = FindDescendant(model_, kHatSlot);
    if (!hatSlot_) {
        if (engine::Transform* head = FindDescendant(model_, kHead)) {
            engine::GameObject* slot = engine::GameObject::Create(kHatSlot, head);
            hatSlot_ = slot->transform();
        }
    }
}

void RiderLook::Apply(const std::vector<CustomizationItem*>& items) const {
    if (!model_) return;
    for (const CustomizationItem* item : items) {
        if (const auto* paint = dynamic_cast<const CustomizationMaterial*>(item)) {
            if (engine::Renderer* renderer = board_ ? board_->gameObject()->GetComponent<engine::Renderer>() : nullptr)
                paint->ApplyTo(*renderer);
        } else if (const auto* picture = dynamic_cast<const CustomizationTexture*>(item)) {
            if (engine::Renderer* renderer = deck_ ? deck_->gameObject()->GetComponent<engine::Renderer>() : nullptr)
                picture->ApplyTo(*renderer);
        } else if (const auto* hat = dynamic_cast<const CustomizationSceneObject*>(item)) {
            if (!hatSlot_) continue;
            // Counts down because unparenting a hat takes it out of the slot's child list;
            // counting up would skip the one that moved into its index. With two hats in one list,
            // the later one stays.
            for (int i = hatSlot_->childCount() - 1; i >= 0; --i) {
                engine::GameObject* worn = hatSlot_->GetChild(i)->gameObject();
                // Gone from the slot now, so a second Apply in the same frame
                // never sees it.
                worn->transform()->SetParent(nullptr);
                engine::Runtime::Current().Destroy(worn);
            }
            hat->Instantiate(hatSlot_);
        }
    }
}

}  // namespace tour
