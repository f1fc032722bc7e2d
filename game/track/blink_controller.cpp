/*
 * Awake prepares a private material, and BlinkIt runs a tween that writes each colour to both
 * _baseColor and that material. The tween reads its start from _baseColor, which Awake takes from
 * the shared material. Without a wall material there is no copy, and blinking does nothing.
 */
#include "game/track/blink_controller.h"

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/graphics/shader.h"

using engine::Color;

ENGINE_REGISTER_COMPONENT(BlinkController);

void BlinkController::Awake() {
    _baseColorID = engine::Shader::PropertyToID("_BaseColor");
    if (!_wallMaterial) {
        engine::Log::Warning("Unassigned wall material in Blink Controller!", gameObject());
        return;
    }
    _baseColor = _wallMaterial->GetColor(_baseColorID);
    _material = _wallMaterial->Instantiate();
    if (_renderer)
        _renderer->SetMaterial(_material);
    else
        engine::Log::Warning("Unassigned renderer in Blink Controller!", gameObject());
}

void BlinkController::ShowColor(Color color) {
    if (_material) _material->SetColor(_baseColorID, color);
}

void BlinkController::BlinkIt() {
    if (!_material) return;
    // Completing the running blink lands it on its end and whitens the wall
    // before the new one reads its start colour.
    if (_tweener.IsActive()) _tweener.Kill(true);

    // Four yoyo legs of 0.25 s last 1 s and bring _baseColor back to its start. Completion whitens
    // only the material, so the next blink still starts from the authored colour.
    _tweener = engine::Tween::To([this] { return _baseColor; },
                                 [this](Color c) {
                                     _baseColor = c;
                                     ShowColor(c);
                                 },
                                 BlinkColor, kBlinkDuration)
                   .SetEase(engine::Ease::OutBounce)
                   .SetLoops(kBlinkLoops, engine::LoopType::Yoyo)
                   .SetTarget(static_cast<const engine::Object*>(this))
                   .OnComplete([this] { ShowColor(Color::white()); });
}
