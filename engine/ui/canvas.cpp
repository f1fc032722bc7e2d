/*
 * Keeps a root canvas fitted to the screen and finds, by walking up the transform parents, which
 * canvas is the root and which one decides the sorting order. Canvas and CanvasScaler enter
 * themselves in separate indexes on construction, and lookups by object go through those.
 * UpdateRootRect asks scaleFactor for the pixels per unit, which come from ScaleFactorFor of the
 * scaler on the root's object, and writes the rectangle and transform only when screen or scale
 * differ from the last applied ones. The scaler's setters store a value and mark the layout dirty.
 */
#include "engine/ui/canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/core/component_registry.h"
#include "engine/core/field_codecs.h"
#include "engine/core/game_object.h"
#include "engine/core/runtime.h"
#include "engine/math/mathf.h"
#include "engine/ui/canvas_scaler.h"
#include "engine/ui/host_index.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_system.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(Canvas);
ENGINE_REGISTER_COMPONENT(CanvasScaler);

void Canvas::DeclareFields(Fields<Canvas>& f) {
    f("sortingOrder", &Canvas::sortingOrder_)("overrideSorting", &Canvas::overrideSorting_);
}

void Canvas::Awake() { RectTransform::Of(*gameObject()); }
void Canvas::OnEnable() { UISystem::Get().Register(*this); }
void Canvas::OnDisable() {
    if (UISystem* ui = UISystem::Find()) ui->Unregister(*this);
}

RectTransform& Canvas::rectTransform() const { return RectTransform::Of(*gameObject()); }

namespace {
// Never destroyed: components may outlive static destruction order.
HostIndex& Canvases() {
    // Built on the first call, so a component constructed during static initialisation still finds
    // a working index.
    static HostIndex& index = *new HostIndex;
    return index;
}

HostIndex& Scalers() {
    static HostIndex& index = *new HostIndex;
    return index;
}
}  // namespace

// Entered at construction, not on enable, so the index also holds disabled canvases; that is why
// EnabledOn checks the flag itself.
Canvas::Canvas() { Canvases().Add(*this); }
Canvas::~Canvas() { Canvases().Remove(*this); }

Canvas* Canvas::EnabledOn(const GameObject& object) {
    Canvas* c = Canvases().Find<Canvas>(object);
    return c && c->enabled() ? c : nullptr;
}

Canvas* Canvas::InParents(const GameObject& object) {
    for (const Transform* t = object.transform(); t; t = t->parent())
        if (Canvas* c = Canvases().Find<Canvas>(*t->gameObject())) return c;
    return nullptr;
}

bool Canvas::isRootCanvas() const {
    // Only enabled canvases count: disabling an outer canvas turns the next enabled one inside it
    // into a root.
    for (Transform* t = transform()->parent(); t; t = t->parent())
        if (EnabledOn(*t->gameObject())) return false;
    return true;
}

Canvas* Canvas::rootCanvas() const {
    Canvas* root = const_cast<Canvas*>(this);
    // Goes all the way up instead of stopping at the first match, so the last one stored is the
    // outermost.
    for (Transform* t = transform()->parent(); t; t = t->parent())
        if (Canvas* c = EnabledOn(*t->gameObject())) root = c;
    return root;
}

const Canvas* Canvas::sortingCanvas() const {
    // Climbs one enabled canvas at a time until one overrides sorting or none is left above. With
    // a root of order 5 holding a canvas of order 9 that does not override, the result is the root
    // and renderOrder gives 5.
    const Canvas* c = this;
    while (!c->overrideSorting_) {
        const Canvas* above = nullptr;
        for (Transform* t = c->transform()->parent(); t && !above; t = t->parent())
            above = EnabledOn(*t->gameObject());
        if (!above) break;
        c = above;
    }
    return c;
}

int Canvas::renderOrder() const { return sortingCanvas()->sortingOrder_; }

float Canvas::scaleFactor() const {
    // A nested canvas has the scale of its root; a scaler on the nested object itself is not
    // consulted.
    const Canvas* root = rootCanvas();
    const InputState& input = Runtime::Current().input();
    const Vector2 screen{static_cast<float>(input.screenWidth()), static_cast<float>(input.screenHeight())};
    const CanvasScaler* scaler = Scalers().Find<CanvasScaler>(*root->gameObject());
    return scaler && scaler->enabled() ? scaler->ScaleFactorFor(screen) : 1.0f;
}

bool Canvas::UpdateRootRect() {
    const InputState& input = Runtime::Current().input();
    const Vector2 screen{static_cast<float>(input.screenWidth()), static_cast<float>(input.screenHeight())};
    const float scale = scaleFactor();
    // appliedScale_ starts at 0, a value scaleFactor cannot return, so the first call goes
    // through.
    if (screen == appliedScreen_ && scale == appliedScale_) return false;
    appliedScreen_ = screen;
    appliedScale_ = scale;
    RectTransform& rt = rectTransform();
    rt.anchorMin_ = rt.anchorMax_ = Vector2{};
    rt.pivot_ = {0.5f, 0.5f};
    // On a 1600x900 screen with scale 2 the size is 800x450 units; the centre goes to (800, 450)
    // and the local scale of 2 brings the extent back to 1600x900 pixels.
    rt.sizeDelta_ = {screen.x / scale, screen.y / scale};
    transform()->SetLocalPosition({screen.x * 0.5f, screen.y * 0.5f, 0.0f});
    transform()->SetLocalRotation(Quaternion{});
    transform()->SetLocalScale({scale, scale, 1.0f});
    rt.placed_ = false;
    return true;
}

void Canvas::ForceUpdateCanvases() { UISystem::Get().UpdateLayout(); }

CanvasScaler::CanvasScaler() { Scalers().Add(*this); }
CanvasScaler::~CanvasScaler() { Scalers().Remove(*this); }

void CanvasScaler::DeclareFields(Fields<CanvasScaler>& f) {
    f("uiScaleMode", &CanvasScaler::mode_)("referenceResolution", &CanvasScaler::referenceResolution_)(
        "screenMatchMode", &CanvasScaler::screenMatch_)("matchWidthOrHeight", &CanvasScaler::match_)(
        "scaleFactor", &CanvasScaler::constantScale_);
}

namespace {
void MarkLayoutDirty() {
    if (UISystem* ui = UISystem::Find()) ui->MarkLayoutDirty();
}
}  // namespace

void CanvasScaler::SetUiScaleMode(ScaleMode mode) { mode_ = mode; MarkLayoutDirty(); }
void CanvasScaler::SetReferenceResolution(Vector2 r) { referenceResolution_ = r; MarkLayoutDirty(); }
void CanvasScaler::SetScreenMatchMode(ScreenMatchMode mode) { screenMatch_ = mode; MarkLayoutDirty(); }
// ScaleFactorFor clamps again, because DeclareFields binds match_ directly and bypasses this
// setter.
void CanvasScaler::SetMatchWidthOrHeight(float m) { match_ = Mathf::Clamp01(m); MarkLayoutDirty(); }
void CanvasScaler::SetScaleFactor(float f) { constantScale_ = f; MarkLayoutDirty(); }

float CanvasScaler::ScaleFactorFor(Vector2 screen) const {
    float factor = constantScale_;
    if (mode_ == ScaleMode::ScaleWithScreenSize) {
        // A zero or negative reference would divide by zero: treat as 1:1.
        if (referenceResolution_.x <= 0 || referenceResolution_.y <= 0 || screen.x <= 0 || screen.y <= 0) return 1.0f;
        const float byWidth = screen.x / referenceResolution_.x;
        const float byHeight = screen.y / referenceResolution_.y;
        switch (screenMatch_) {
            case ScreenMatchMode::Expand: factor = std::min(byWidth, byHeight); break;
            case ScreenMatchMode::Shrink: factor = std::max(byWidth, byHeight); break;
            default: {
                // Blending logarithms treats doubling and halving evenly. With ratios 4 and 1 and
                // match 0.5 the logs 2 and 0 blend to 1, giving factor 2, where a plain average
                // would give 2.5.
                const float logW = std::log2(byWidth);
                const float logH = std::log2(byHeight);
                factor = std::exp2(logW + (logH - logW) * Mathf::Clamp01(match_));
            }
        }
    }
    // Also covers the constant mode, whose factor is stored unchecked. UpdateRootRect divides by
    // this result, so it must stay finite and above zero.
    return std::isfinite(factor) && factor > 1e-4f ? factor : 1.0f;
}

}  // namespace engine
