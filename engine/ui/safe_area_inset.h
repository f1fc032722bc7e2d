#pragma once
// Keeps a rectangle that hangs on a screen edge clear of the screen's
// unsafe margins (display cut-outs, rounded corners, system bars): each
// edge the rectangle is anchored to (both anchors on that edge) moves it
// inward by that edge's inset, converted to the canvas's units, so it works
// under any canvas scaler. The authored place stays the base; the inset is
// applied on top and re-applied when the screen, its safe area or the
// canvas scale changes. A rectangle stretched along an axis is left alone
// on that axis.
#include "engine/core/component.h"
#include "engine/math/rect.h"
#include "engine/math/vector2.h"

namespace engine {

class SafeAreaInset : public Component {
    ENGINE_COMPONENT(SafeAreaInset)
public:
    SafeAreaInset() = default;

    // The offset applied now, in canvas units.
    Vector2 appliedOffset() const { return applied_; }
    // Applies the current safe area at once (it is also applied every frame
    // something changed).
    void Refresh();

    static void DeclareFields(Fields<SafeAreaInset>& f);

protected:
    void LateUpdate() override;

private:
    Vector2 applied_{};
    Vector2 screen_{};
    Rect safeArea_{};
    float scale_ = 0.0f;
};

}  // namespace engine
