#pragma once
// Base of everything an interface draws. A graphic has an authored colour,
// a renderer tint (what transitions such as a button's colour tint cross-
// fade, leaving the authored colour alone) and a renderer alpha, and it may
// be a raycast target: the event system hits only graphics that are.
#include "engine/core/component.h"
#include "engine/math/color.h"
#include "engine/ui/vertex_helper.h"

namespace engine {

class Canvas;
class RectTransform;

class Graphic : public Component {
public:
    // Name used in messages about references to any kind of graphic.
    static constexpr std::string_view kTypeName = "Graphic";

    Color color() const { return color_; }
    void SetColor(Color color);
    bool raycastTarget() const { return raycastTarget_; }
    void SetRaycastTarget(bool value) { raycastTarget_ = value; }

    // The renderer's multiplier over the colour.
    Color canvasRendererColor() const { return rendererColor_; }
    void SetCanvasRendererColor(Color color) { rendererColor_ = color; }
    float canvasRendererAlpha() const { return rendererColor_.a; }
    void SetCanvasRendererAlpha(float alpha) { rendererColor_.a = alpha; }
    // Cross-fades the renderer tint to `target` over `duration` seconds
    // (unscaled time when ignoreTimeScale). A duration of 0 is instant.
    void CrossFadeColor(Color target, float duration, bool ignoreTimeScale = true);
    void CrossFadeAlpha(float alpha, float duration, bool ignoreTimeScale = true);
    bool isCrossFading() const { return fadeDuration_ > 0.0f; }
    // Advances a running cross-fade; the control that started it calls this
    // each frame.
    void TickCrossFade(float scaledDelta, float unscaledDelta);

    // What the renderer draws: colour times renderer tint times the alpha of
    // the canvas groups above.
    Color finalColor() const;

    RectTransform& rectTransform() const;
    Canvas* canvas() const;

    // Geometry; bumps when the graphic must be rebuilt.
    virtual void SetVerticesDirty() { ++geometryVersion_; }
    virtual void SetMaterialDirty() { ++materialVersion_; }
    unsigned geometryVersion() const { return geometryVersion_; }
    unsigned materialVersion() const { return materialVersion_; }
    // Fills `vh` with this graphic's geometry in local space.
    virtual void OnPopulateMesh(VertexHelper& vh) const;

protected:
    Graphic() = default;
    void Awake() override;
    void OnDestroy() override;
    template <class G>
    static void DeclareGraphicFields(Fields<G>& f) {
        f("color", &G::color_)("raycastTarget", &G::raycastTarget_);
    }

    Color color_ = Color::white();
    bool raycastTarget_ = true;

private:
    Color rendererColor_ = Color::white();
    Color fadeFrom_{}, fadeTo_{};
    float fadeElapsed_ = 0.0f, fadeDuration_ = 0.0f;
    bool fadeUnscaled_ = true;
    unsigned geometryVersion_ = 1;
    unsigned materialVersion_ = 1;
};

}  // namespace engine
