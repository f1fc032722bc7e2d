/*
 * Moves an edge-anchored rectangle inward by the screen's unsafe margin. LateUpdate compares
 * screen size, safe area and canvas scale with the values Refresh last stored, and calls it only
 * on a difference. Refresh then swaps the old offset for the new one.
 */
#include "engine/ui/safe_area_inset.h"

#include <algorithm>

#include "engine/core/component_registry.h"
#include "engine/core/field_codecs.h"
#include "engine/core/game_object.h"
#include "engine/core/runtime.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(SafeAreaInset);

void SafeAreaInset::DeclareFields(Fields<SafeAreaInset>&) {}

void SafeAreaInset::LateUpdate() {
    const InputState& input = Runtime::Current().input();
    const Vector2 screen{static_cast<float>(input.screenWidth()), static_cast<float>(input.screenHeight())};
    const Canvas* canvas = Canvas::InParents(*gameObject());
    const float scale = canvas ? canvas->scaleFactor() : 1.0f;
    // scale_ starts at 0, so the first check with a nonzero scale goes on to Refresh.
    if (screen == screen_ && input.safeArea() == safeArea_ && scale == scale_) return;
    Refresh();
}

void SafeAreaInset::Refresh() {
    RectTransform* rt = gameObject()->GetComponent<RectTransform>();
    // Leaving before the values are stored lets LateUpdate try again next frame.
    if (!rt) return;
    const InputState& input = Runtime::Current().input();
    screen_ = {static_cast<float>(input.screenWidth()), static_cast<float>(input.screenHeight())};
    safeArea_ = input.safeArea();
    const Canvas* canvas = Canvas::InParents(*gameObject());
    scale_ = canvas ? canvas->scaleFactor() : 1.0f;
    // Pixels to canvas units: at scale 3, an inset of 90 pixels becomes 30 units.
    const float units = scale_ > 0.0f ? 1.0f / scale_ : 1.0f;

    // Insets in pixels; the safe area's origin is the bottom left.
    const float left = std::max(0.0f, safeArea_.xMin());
    const float right = std::max(0.0f, screen_.x - safeArea_.xMax());
    const float bottom = std::max(0.0f, safeArea_.yMin());
    const float top = std::max(0.0f, screen_.y - safeArea_.yMax());
    const Vector2 min = rt->anchorMin(), max = rt->anchorMax();
    Vector2 offset{};
    // An axis that is stretched or anchored off the edges keeps offset 0.
    if (min.x == max.x && min.x == 0.0f) offset.x = left * units;
    if (min.x == max.x && min.x == 1.0f) offset.x = -right * units;
    if (min.y == max.y && min.y == 0.0f) offset.y = bottom * units;
    if (min.y == max.y && min.y == 1.0f) offset.y = -top * units;
    if (offset == applied_) return;
    // Taking off the old offset first stops insets from piling up and keeps moves made by other
    // code.
    rt->SetAnchoredPosition(rt->anchoredPosition() - applied_ + offset);
    applied_ = offset;
}

}  // namespace engine
