#pragma once
// Fades and gates a subtree of the interface as a unit. Nested groups
// multiply their alphas and AND their flags, unless a group ignores its
// parents. A group that blocks raycasts catches pointers even at alpha 0,
// which is what a fade-in wants: input is held from its first frame.
#include "engine/core/component.h"

namespace engine {

// Final: found through an index of live groups.
class CanvasGroup final : public Component {
    ENGINE_COMPONENT(CanvasGroup)
public:
    CanvasGroup();
    ~CanvasGroup() override;

    float alpha() const { return alpha_; }
    void SetAlpha(float alpha);  // clamped to 0..1
    bool blocksRaycasts() const { return blocksRaycasts_; }
    void SetBlocksRaycasts(bool value) { blocksRaycasts_ = value; }
    bool interactable() const { return interactable_; }
    void SetInteractable(bool value) { interactable_ = value; }
    bool ignoreParentGroups() const { return ignoreParentGroups_; }
    void SetIgnoreParentGroups(bool value) { ignoreParentGroups_ = value; }

    // What the enabled groups on an object and its ancestors allow together.
    struct Effect {
        float alpha = 1.0f;
        bool blocksRaycasts = true;
        bool interactable = true;
    };
    static Effect EffectOn(const GameObject& object);
    // The enabled group on the object, or null: GetComponent, quicker.
    static const CanvasGroup* EnabledOn(const GameObject& object);

    static void DeclareFields(Fields<CanvasGroup>& f);

private:
    float alpha_ = 1.0f;
    bool blocksRaycasts_ = true;
    bool interactable_ = true;
    bool ignoreParentGroups_ = false;
};

}  // namespace engine
