#pragma once
// What the shop's equipped items look like on the rider. The rider's model
// names the places items go:
//   "Board"    a renderer whose material slot 0 is the board's paint
//              (CustomizationMaterial items);
//   "Deck"     a renderer on the board whose material has `_MainTex`
//              (CustomizationTexture items);
//   "HatSlot"  an empty object under "Head" where a hat is created
//              (CustomizationSceneObject items).
// A model without a deck or a hat slot gets the tour's own (the deck from
// the template "TourDeck"), so items always have somewhere to go.
#include <string_view>
#include <vector>

namespace engine {
class GameObject;
class Transform;
}  // namespace engine

namespace MorvaneNamespace {
class CustomizationItem;
}

namespace tour {

class RiderLook {
public:
    static constexpr std::string_view kModel = "Model";
    static constexpr std::string_view kBoard = "Board";
    static constexpr std::string_view kDeck = "Deck";
    static constexpr std::string_view kHead = "Head";
    static constexpr std::string_view kHatSlot = "HatSlot";
    static constexpr std::string_view kDeckTemplate = "TourDeck";

    // The model under `rider` (searched by name at any depth); none when
    // the rider has no "Model".
    explicit RiderLook(engine::Transform* rider);

    bool valid() const { return model_ != nullptr; }
    engine::Transform* board() const { return board_; }
    engine::Transform* deck() const { return deck_; }
    engine::Transform* hatSlot() const { return hatSlot_; }

    // Applies every item of the list to its place; items of a kind the
    // model has no place for are skipped. A hat replaces the one worn.
    void Apply(const std::vector<MorvaneNamespace::CustomizationItem*>& items) const;

    // The first transform named `name` at or under `root`, depth first.
    static engine::Transform* FindDescendant(engine::Transform* root, std::string_view name);

private:
    engine::Transform* model_ = nullptr;
    engine::Transform* board_ = nullptr;
    engine::Transform* deck_ = nullptr;
    engine::Transform* hatSlot_ = nullptr;
};

}  // namespace tour
