#pragma once
// Scales a root canvas to the screen: a constant factor, or relative to a
// reference resolution. Relative to the reference it either blends between
// matching width and height logarithmically (match 0 = width, 1 = height),
// or expands the canvas so the whole reference rectangle fits the screen
// (the smaller of the two ratios: a tall phone gets extra height, a
// landscape window extra width, and nothing laid out inside the reference
// is ever cut off), or shrinks it so the reference covers the screen.
#include <cstdint>

#include "engine/core/component.h"
#include "engine/math/vector2.h"

namespace engine {

// Final: found through an index of live scalers.
class CanvasScaler final : public Component {
    ENGINE_COMPONENT(CanvasScaler)
public:
    CanvasScaler();
    ~CanvasScaler() override;

    enum class ScaleMode : int32_t { ConstantPixelSize, ScaleWithScreenSize };
    enum class ScreenMatchMode : int32_t { MatchWidthOrHeight, Expand, Shrink };

    ScaleMode uiScaleMode() const { return mode_; }
    void SetUiScaleMode(ScaleMode mode);
    Vector2 referenceResolution() const { return referenceResolution_; }
    void SetReferenceResolution(Vector2 resolution);
    ScreenMatchMode screenMatchMode() const { return screenMatch_; }
    void SetScreenMatchMode(ScreenMatchMode mode);
    float matchWidthOrHeight() const { return match_; }
    void SetMatchWidthOrHeight(float match);
    float scaleFactor() const { return constantScale_; }
    void SetScaleFactor(float factor);

    // Pixels per canvas unit on a screen of this size.
    float ScaleFactorFor(Vector2 screenSize) const;

    static void DeclareFields(Fields<CanvasScaler>& f);

private:
    ScaleMode mode_ = ScaleMode::ScaleWithScreenSize;
    Vector2 referenceResolution_{800.0f, 600.0f};
    ScreenMatchMode screenMatch_ = ScreenMatchMode::MatchWidthOrHeight;
    float match_ = 0.0f;
    float constantScale_ = 1.0f;
};

}  // namespace engine
