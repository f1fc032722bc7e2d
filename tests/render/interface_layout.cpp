/*
 * Flattens the live interface into a list of clipped screen rectangles, then runs layout checks
 * over that list. VisibleInterface refreshes the layout, picks the canvases that sort on their own
 * and walks each tree, carrying path and mask downwards. The checks compare the stored rectangles,
 * except that ancestry and label measuring go back through the stored pointers to the scene. Those
 * pointers are borrowed, so a list must be used before its objects are destroyed and collected
 * again after a layout change.
 */
#include "tests/render/interface_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/render/text_cache.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_mask_2d.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_system.h"

namespace render_test {

using namespace engine;

namespace {

// Rounding of the layout and of glyph edges: half a pixel either way.
constexpr float kPixelSlack = 0.5f;
// Two rectangles sharing less than this many pixels on an axis only touch.
constexpr float kTouch = 1.0f;

std::string Format(Rect r) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "[%.1f, %.1f]-[%.1f, %.1f]", r.xMin(), r.yMin(), r.xMax(), r.yMax());
    return buffer;
}

// Compares against the root canvas, so a graphic on a nested canvas counts only when it fills the
// whole root. Each of the four edges may be off by less than one pixel. The graphic's own
// rectangle is used, before any mask cuts it.
bool CoversItsCanvas(const Graphic& g) {
    const Canvas* canvas = g.canvas();
    if (!canvas) return false;
    const Rect own = g.rectTransform().screenRect();
    const Rect whole = canvas->rootCanvas()->rectTransform().screenRect();
    return std::abs(own.xMin() - whole.xMin()) < kTouch && std::abs(own.yMin() - whole.yMin()) < kTouch &&
           std::abs(own.xMax() - whole.xMax()) < kTouch && std::abs(own.yMax() - whole.yMax()) < kTouch;
}

// What a mask leaves of `r`; empty when nothing.
Rect Intersect(Rect a, Rect b) {
    // The later start and the earlier end on each axis bound the shared part. [0, 0]-[100, 50]
    // with [80, 20]-[200, 90] gives [80, 20]-[100, 50], 20 by 30. Rectangles that merely touch
    // give the empty one, as the comparisons below are strict.
    const float x0 = std::max(a.xMin(), b.xMin()), y0 = std::max(a.yMin(), b.yMin());
    const float x1 = std::min(a.xMax(), b.xMax()), y1 = std::min(a.yMax(), b.yMax());
    return x1 > x0 && y1 > y0 ? Rect{x0, y0, x1 - x0, y1 - y0} : Rect{};
}

// `mask`: what the masks above let through (width 0: no mask yet).
void Walk(const Transform& node, const Canvas& owner, const std::string& parentPath, float minAlpha, Rect mask,
          std::vector<VisibleElement>& out) {
    const GameObject& o = *node.gameObject();
    if (!o.activeInHierarchy()) return;
    if (const RectMask2D* m = o.GetComponent<RectMask2D>(); m && m->enabled()) {
        const Rect own = RectTransform::Of(const_cast<GameObject&>(o)).screenRect();
        // The mask's own object is clipped too, since this runs before its graphic is looked at.
        // An empty result must end the walk here: passed on, its zero width would read as "no mask
        // yet" and show the whole subtree unclipped.
        mask = mask.width > 0.0f ? Intersect(mask, own) : own;
        if (mask.width <= 0.0f) return;
    }
    if (const Canvas* c = o.GetComponent<Canvas>(); c && c != &owner) {
        // A nested canvas that does not sort on its own falls through, and its graphics are walked
        // as part of the owner.
        if (!c->enabled() || c->sortingCanvas() == c) return;  // hidden, or walked as a canvas of its own
    }
    const std::string path = parentPath.empty() ? std::string(o.name()) : parentPath + "/" + std::string(o.name());
    const Graphic* g = o.GetComponent<Graphic>();
    // A graphic that fails this test is left out alone; its children are still walked below.
    if (g && g->isActiveAndEnabled() && g->finalColor().a >= minAlpha) {
        const Text* label = dynamic_cast<const Text*>(g);
        if (!label || !label->text().empty()) {
            VisibleElement e;
            e.path = path;
            e.rect = g->rectTransform().screenRect();
            if (mask.width > 0.0f) e.rect = Intersect(e.rect, mask);
            e.graphic = g;
            e.label = label;
            e.node = &node;
            e.canvasScale = owner.scaleFactor();
            e.coversCanvas = !label && CoversItsCanvas(*g);
            if (e.rect.width > 0.0f && e.rect.height > 0.0f) out.push_back(e);
        }
    }
    // The mask is passed by value, so what one child's masks cut away never reaches its siblings.
    // Parents enter the list before their children.
    for (const Transform* child : node.children()) Walk(*child, owner, path, minAlpha, mask, out);
}

bool IsAncestor(const Transform* ancestor, const Transform* node) {
    for (const Transform* t = node->parent(); t; t = t->parent())
        if (t == ancestor) return true;
    return false;
}

bool Holds(Rect outer, Rect inner) {
    return inner.xMin() >= outer.xMin() - kPixelSlack && inner.yMin() >= outer.yMin() - kPixelSlack &&
           inner.xMax() <= outer.xMax() + kPixelSlack && inner.yMax() <= outer.yMax() + kPixelSlack;
}

// Only an image can be the panel; a label that encloses another element still counts as
// overlapping it.
bool IsPanelBehind(const VisibleElement& panel, const VisibleElement& content) {
    return dynamic_cast<const Image*>(panel.graphic) && Holds(panel.rect, content.rect);
}

}  // namespace

std::vector<VisibleElement> VisibleInterface(float minAlpha) {
    std::vector<VisibleElement> out;
    UISystem* ui = UISystem::Find();
    if (!ui) return out;
    // Rectangles are read straight after this, so changes made since the last layout are included.
    ui->UpdateLayout();
    std::vector<const Canvas*> canvases;
    for (const Canvas* c : ui->canvases())
        if (c->isActiveAndEnabled() && c->sortingCanvas() == c) canvases.push_back(c);
    // Stable, so canvases with equal sorting orders keep the order the system lists them in.
    std::stable_sort(canvases.begin(), canvases.end(),
                     [](const Canvas* a, const Canvas* b) { return a->sortingOrder() < b->sortingOrder(); });
    for (const Canvas* c : canvases) {
        // A canvas's path starts with its parent's name alone, not the full chain above it. That
        // is enough to look up a nested canvas as "Parent/Canvas".
        const Transform* parent = c->transform()->parent();
        Walk(*c->transform(), *c, parent ? std::string(parent->gameObject()->name()) : std::string(), minAlpha, Rect{},
             out);
    }
    return out;
}

namespace {

bool PathEndsWith(const std::string& path, const std::string& pathEnd) {
    if (path.size() < pathEnd.size()) return false;
    const size_t at = path.size() - pathEnd.size();
    // The match must start at a whole name: "Title" fits "Menu/Title", where a slash precedes
    // position 5, but not "Menu/SubTitle", where a "b" precedes position 8.
    return path.compare(at, pathEnd.size(), pathEnd) == 0 && (at == 0 || path[at - 1] == '/');
}

}  // namespace

// The first match in list order wins. The result points into the given vector, so it lasts only as
// long as that vector stays alive and unchanged.
const VisibleElement* FindElement(const std::vector<VisibleElement>& elements, const std::string& pathEnd) {
    for (const VisibleElement& e : elements)
        if (PathEndsWith(e.path, pathEnd)) return &e;
    return nullptr;
}

std::vector<std::string> ElementsOffScreen(const std::vector<VisibleElement>& elements, int width, int height,
                                           Rect safeArea) {
    const Rect screen{0, 0, static_cast<float>(width), static_cast<float>(height)};
    if (safeArea.width <= 0.0f || safeArea.height <= 0.0f) safeArea = screen;
    std::vector<std::string> faults;
    for (const VisibleElement& e : elements) {
        const Rect r = e.rect;
        const Rect area = e.coversCanvas ? screen : safeArea;
        if (!Holds(area, r))
            faults.push_back(e.path + " " + Format(r) + " leaves the " + std::to_string(width) + "x" +
                             std::to_string(height) + " screen" + (area == screen ? "" : "'s safe area " + Format(area)));
    }
    return faults;
}

std::vector<std::string> OverlappingElements(const std::vector<VisibleElement>& elements,
                                             const std::vector<std::string>& mayCross) {
    std::vector<std::string> faults;
    // Every element of that name: each cell of a grid has its own badge.
    auto crosses = [&](const VisibleElement& e) {
        return std::any_of(mayCross.begin(), mayCross.end(),
                           [&](const std::string& name) { return PathEndsWith(e.path, name); });
    };
    for (size_t i = 0; i < elements.size(); ++i) {
        for (size_t j = i + 1; j < elements.size(); ++j) {
            const VisibleElement& a = elements[i];
            const VisibleElement& b = elements[j];
            if (a.coversCanvas || b.coversCanvas || crosses(a) || crosses(b)) continue;
            if (IsAncestor(a.node, b.node) || IsAncestor(b.node, a.node)) continue;
            if (IsPanelBehind(a, b) || IsPanelBehind(b, a)) continue;
            // Negative when the two are apart on this axis: spans 0 to 100 and 90 to 150 share 10,
            // spans 0 to 100 and 130 to 150 give -30. Both axes must exceed the touch limit, so a
            // long edge shared by a pixel or less is no fault.
            const float w = std::min(a.rect.xMax(), b.rect.xMax()) - std::max(a.rect.xMin(), b.rect.xMin());
            const float h = std::min(a.rect.yMax(), b.rect.yMax()) - std::max(a.rect.yMin(), b.rect.yMin());
            if (w > kTouch && h > kTouch)
                faults.push_back(a.path + " " + Format(a.rect) + " overlaps " + b.path + " " + Format(b.rect));
        }
    }
    return faults;
}

std::vector<std::string> LabelsThatDoNotFit(const std::vector<VisibleElement>& elements, TextCache& text) {
    std::vector<std::string> faults;
    for (const VisibleElement& e : elements) {
        if (!e.label) continue;
        // The pixel size and wrap width the interface renderer draws with.
        const Rect local = e.label->rectTransform().rect();
        const float scale = e.canvasScale > 0.0f ? e.canvasScale : 1.0f;
        // The local rectangle is in canvas units and the masked one is not used, so a scrolled
        // label is judged by its full size. At scale 0.25 a font size of 60 becomes 15 pixels and
        // a width of 401 wraps at 100, rounded down to stay inside the rectangle.
        const int pixelSize = static_cast<int>(std::lround(static_cast<float>(e.label->fontSize()) * scale));
        const int wrap = static_cast<int>(std::floor(local.width * scale));
        const LabelMesh drawn = text.Get(*e.label, pixelSize, wrap);
        // Caught separately because a width of zero would pass the size comparison below.
        if (drawn.width == 0) {
            faults.push_back(e.path + " \"" + std::string(e.label->text()) + "\" draws nothing");
            continue;
        }
        const float w = static_cast<float>(drawn.width), h = static_cast<float>(drawn.height);
        if (w > local.width * scale + kPixelSlack || h > local.height * scale + kPixelSlack) {
            char buffer[160];
            std::snprintf(buffer, sizeof buffer, " needs %.0f x %.0f pixels at %d px, its rectangle has %.1f x %.1f", w,
                          h, pixelSize, local.width * scale, local.height * scale);
            faults.push_back(e.path + " \"" + std::string(e.label->text()) + "\"" + buffer);
        }
    }
    return faults;
}

std::string Describe(const std::vector<VisibleElement>& elements) {
    std::string s;
    for (const VisibleElement& e : elements) {
        s += "  " + e.path + " " + Format(e.rect);
        if (e.label) s += " \"" + std::string(e.label->text()) + "\"";
        if (e.coversCanvas) s += " (covers its canvas)";
        s += "\n";
    }
    return s;
}

}  // namespace render_test
