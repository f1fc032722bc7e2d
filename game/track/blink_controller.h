#pragma once
// A wall that can flash a colour. At creation it gives its renderer a
// private copy of the wall material, so a blink changes only this wall.
// BlinkIt() bounces the copy's "_BaseColor" to BlinkColor and back twice
// (0.25 s each way) and leaves the wall white; a blink asked for while one
// runs finishes the running one at once and starts over.
#include <memory>

#include "engine/core/field_codecs.h"
#include "engine/graphics/material.h"
#include "engine/graphics/mesh_renderer.h"
#include "engine/math/color.h"
#include "engine/tween/tween.h"

class BlinkController : public engine::Component {
    ENGINE_COMPONENT(BlinkController)
public:
    BlinkController() = default;

    static constexpr float kBlinkDuration = 0.25f;
    static constexpr int kBlinkLoops = 4;

    void BlinkIt();

    engine::Color BlinkColor = engine::Color::white();

    engine::Color BaseColor() const { return _baseColor; }
    // The wall's own copy of the material; null without a wall material.
    engine::Material* WallMaterialInstance() const { return _material.get(); }
    bool IsBlinking() const { return _tweener.IsActive(); }

    static void DeclareFields(engine::Fields<BlinkController>& f) {
        f("_wallMaterial", &BlinkController::_wallMaterial)("_renderer", &BlinkController::_renderer)(
            "BlinkColor", &BlinkController::BlinkColor);
    }

protected:
    void Awake() override;

private:
    void ShowColor(engine::Color color);

    int _baseColorID = 0;
    engine::Color _baseColor;
    engine::Tweener _tweener;
    std::shared_ptr<engine::Material> _material;
    std::shared_ptr<engine::Material> _wallMaterial;
    engine::Ref<engine::MeshRenderer> _renderer;
};
