#pragma once
// What the interface shows this frame, as rectangles on the screen, and the
// three layout faults a player sees at once: an element running off the
// screen, two elements drawn over each other, a label whose text spills out
// of its rectangle. Each check returns one line per fault (empty when the
// layout is sound), naming the elements by their path, so a failing screen
// test says what to move.
//
// Overlap rules: an element never overlaps its own ancestors or
// descendants (a caption on its button), nor a backdrop that covers its
// whole canvas (a dim behind a menu), nor an image that holds it entirely
// (a panel behind its content). Everything else that shares more than a
// sliver of area is an overlap, across canvases too. Masks apply: an
// element counts for what its masked view shows of it, and not at all
// when scrolled out of it.
#include <string>
#include <vector>

#include "engine/math/rect.h"

namespace engine {
class Graphic;
class Text;
class TextCache;
class Transform;
}  // namespace engine

namespace render_test {

struct VisibleElement {
    std::string path;  // "Canvas/Panel/Title"
    engine::Rect rect;  // screen pixels, from the bottom left
    const engine::Graphic* graphic = nullptr;
    const engine::Text* label = nullptr;  // set for labels
    const engine::Transform* node = nullptr;
    float canvasScale = 1.0f;  // pixels per canvas unit
    bool coversCanvas = false;  // stretched over its whole canvas
};

// Every graphic that draws this frame: active, enabled, on an enabled
// canvas and not faded below `minAlpha` (a label also needs text).
std::vector<VisibleElement> VisibleInterface(float minAlpha = 0.02f);

// The element named by the end of its path ("MainMenu/Title"), or null.
const VisibleElement* FindElement(const std::vector<VisibleElement>& elements, const std::string& pathEnd);

// Everything must lie on the screen; everything but a backdrop over its
// whole canvas also inside the safe area (screen pixels from the bottom
// left; an empty one is the whole screen).
std::vector<std::string> ElementsOffScreen(const std::vector<VisibleElement>& elements, int width, int height,
                                           engine::Rect safeArea = {});
// `mayCross` names elements drawn across others by design (a dial's
// needle, a badge on each cell of a grid), by the end of their path.
std::vector<std::string> OverlappingElements(const std::vector<VisibleElement>& elements,
                                             const std::vector<std::string>& mayCross = {});
// Measures each label with the text renderer's own rasteriser, at the
// pixel size and wrap width it is drawn with.
std::vector<std::string> LabelsThatDoNotFit(const std::vector<VisibleElement>& elements, engine::TextCache& text);

// One line per element, for a failure message.
std::string Describe(const std::vector<VisibleElement>& elements);

}  // namespace render_test
