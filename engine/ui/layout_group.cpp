/*
 * Arranges children in a grid, row or column and can size an object to fit its group. Groups are
 * registered with the UISystem while enabled; their setters store a value and mark the layout
 * dirty, and the children move only when SetLayout runs. SetLayout counts the children that take
 * part, works out where the block starts from padding and alignment, then fetches each child by
 * index and sets its insets from the left and top edges. ContentSizeFitter uses the same group's
 * preferredSize to resize the object's own rectangle.
 */
#include "engine/ui/layout_group.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/component_registry.h"
#include "engine/core/field_codecs.h"
#include "engine/core/game_object.h"
#include "engine/ui/layout_element.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_system.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(GridLayoutGroup);
ENGINE_REGISTER_COMPONENT(HorizontalLayoutGroup);
ENGINE_REGISTER_COMPONENT(VerticalLayoutGroup);
ENGINE_REGISTER_COMPONENT(ContentSizeFitter);

void FieldCodec<RectOffset>::Read(const Json& v, RectOffset& out, BindContext& ctx) {
    std::vector<int> values;
    FieldCodec<std::vector<int>>::Read(v, values, ctx);
    if (values.size() != 4) ctx.Fail("expected [left, right, top, bottom]");
    out = {values[0], values[1], values[2], values[3]};
}

// Enabling needs a UISystem and uses Get's result directly. Disabling goes through Find and
// accepts null, so a group can still go away when there is no system.
void LayoutGroup::OnEnable() { UISystem::Get().Register(*this); }
void LayoutGroup::OnDisable() {
    if (UISystem* ui = UISystem::Find()) ui->Unregister(*this);
}
void LayoutGroup::MarkDirty() const {
    if (UISystem* ui = UISystem::Find()) ui->MarkLayoutDirty();
}
void LayoutGroup::SetPadding(RectOffset padding) { padding_ = padding; MarkDirty(); }
void LayoutGroup::SetChildAlignment(TextAnchor anchor) { childAlignment_ = anchor; MarkDirty(); }

RectTransform& LayoutGroup::rectTransform() const { return RectTransform::Of(*gameObject()); }

// Must accept exactly the children LayoutChild accepts: the layout loops run up to this count and
// dereference each result unchecked. It tests activeSelf, so an inactive ancestor does not empty
// the group.
int LayoutGroup::CountLayoutChildren() const {
    int n = 0;
    for (const Transform* c : transform()->children())
        if (c->gameObject()->activeSelf() && c->gameObject()->GetComponent<RectTransform>() &&
            LayoutElement::TakesPartInLayout(*c->gameObject()))
            ++n;
    return n;
}

RectTransform* LayoutGroup::LayoutChild(int index) const {
    for (const Transform* c : transform()->children()) {
        if (!c->gameObject()->activeSelf() || !LayoutElement::TakesPartInLayout(*c->gameObject())) continue;
        RectTransform* rt = c->gameObject()->GetComponent<RectTransform>();
        // The index drops only for a child that has a RectTransform, since && skips the decrement
        // otherwise. Every call walks from the first child, so laying out n children takes on the
        // order of n squared steps.
        if (rt && index-- == 0) return rt;
    }
    return nullptr;
}

// Comparing two results shows whether active children were added, removed or reordered, or the
// group's size changed. Children that ignore layout are mixed in too; padding, spacing and the
// children's own sizes are not.
uint64_t LayoutGroup::ChildrenSignature() const {
    // Order-sensitive mix of the active children's ids and the own size.
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
    for (const Transform* c : transform()->children())
        if (c->gameObject()->activeSelf()) mix(c->id().index * 0x9E3779B97F4A7C15ull + c->id().generation);
    const Rect r = rectTransform().rect();
    uint32_t w, hgt;
    // Mixes the float's raw bits, so even a change of less than a pixel alters the result.
    std::memcpy(&w, &r.width, 4);
    std::memcpy(&hgt, &r.height, 4);
    mix(w);
    mix(hgt);
    return h;
}

// --- grid -------------------------------------------------------------------

void GridLayoutGroup::DeclareFields(Fields<GridLayoutGroup>& f) {
    f("padding", &GridLayoutGroup::padding_)("childAlignment", &GridLayoutGroup::childAlignment_)(
        "cellSize", &GridLayoutGroup::cellSize_)("spacing", &GridLayoutGroup::spacing_)(
        "startCorner", &GridLayoutGroup::startCorner_)("startAxis", &GridLayoutGroup::startAxis_)(
        "constraint", &GridLayoutGroup::constraint_)("constraintCount", &GridLayoutGroup::constraintCount_);
}

void GridLayoutGroup::SetCellSize(Vector2 size) { cellSize_ = size; MarkDirty(); }
void GridLayoutGroup::SetSpacing(Vector2 spacing) { spacing_ = spacing; MarkDirty(); }
void GridLayoutGroup::SetStartCorner(Corner corner) { startCorner_ = corner; MarkDirty(); }
void GridLayoutGroup::SetStartAxis(Axis axis) { startAxis_ = axis; MarkDirty(); }
void GridLayoutGroup::SetConstraint(Constraint constraint) { constraint_ = constraint; MarkDirty(); }
void GridLayoutGroup::SetConstraintCount(int count) { constraintCount_ = std::max(1, count); MarkDirty(); }

void GridLayoutGroup::CellCounts(int n, int& columns, int& rows) const {
    // Clamped here as well as in the setter, because the declared field binds straight to the
    // member; a count of 0 would divide by zero in ceilDiv.
    const int count = std::max(1, constraintCount_);
    // An empty grid counts as one item, so rows and columns stay at least 1 and its preferred size
    // is one cell plus padding.
    const int items = std::max(1, n);
    auto ceilDiv = [](int a, int b) { return (a + b - 1) / b; };
    // n cells need n * cell + (n - 1) * gap, so n is at most (space + gap) / (cell + gap). Space
    // 320 with cells of 100 and gaps of 10 gives 330 / 110 = 3. The small addition keeps rounding
    // error from losing a cell that just fits, and at least one is returned however small the
    // space.
    auto fit = [](float space, float cell, float gap) {
        const float step = cell + gap;
        return step > 0 ? std::max(1, static_cast<int>(std::floor((space + gap + 0.001f) / step))) : 1;
    };
    if (constraint_ == Constraint::FixedColumnCount) {
        // A fixed count holds even with fewer items: 2 items at a count of 4 still make 4 columns
        // and 1 row, so alignment works on the full four-column width.
        columns = count;
        rows = ceilDiv(items, columns);
    } else if (constraint_ == Constraint::FixedRowCount) {
        rows = count;
        columns = ceilDiv(items, rows);
    } else if (startAxis_ == Axis::Horizontal) {
        const Vector2 size = rectTransform().rect().size();
        // Capped at the item count, so 2 items where 5 would fit form a block 2 wide and alignment
        // leaves out the empty columns.
        columns = std::min(items, fit(size.x - static_cast<float>(padding_.horizontal()), cellSize_.x, spacing_.x));
        rows = ceilDiv(items, columns);
    } else {
        const Vector2 size = rectTransform().rect().size();
        rows = std::min(items, fit(size.y - static_cast<float>(padding_.vertical()), cellSize_.y, spacing_.y));
        columns = ceilDiv(items, rows);
    }
}

Vector2 GridLayoutGroup::preferredSize() const {
    int columns = 1, rows = 1;
    CellCounts(CountLayoutChildren(), columns, rows);
    // Gaps lie only between cells: 3 columns of 100, spacing 10 and 20 of horizontal padding give
    // 20 + 300 + 20 = 340. Without a fixed count, the columns or rows depend on the rectangle's
    // present size, and so does this result.
    return {static_cast<float>(padding_.horizontal()) + columns * cellSize_.x + (columns - 1) * spacing_.x,
            static_cast<float>(padding_.vertical()) + rows * cellSize_.y + (rows - 1) * spacing_.y};
}

void GridLayoutGroup::SetLayout() {
    const int n = CountLayoutChildren();
    if (n == 0) return;
    int columns = 1, rows = 1;
    CellCounts(n, columns, rows);
    const Rect r = rectTransform().rect();
    const Vector2 used{columns * cellSize_.x + (columns - 1) * spacing_.x, rows * cellSize_.y + (rows - 1) * spacing_.y};
    const Vector2 align = AlignmentFraction(childAlignment_);
    // The alignment fraction shares out the space left over. Width 400, padding 10 on each side
    // and 320 used leave 60, so a fraction of 0.5 starts at 10 + 30 = 40. Cells that do not fit
    // make the rest negative, and a centred block then overhangs both sides.
    const float startX = static_cast<float>(padding_.left) +
                         (r.width - static_cast<float>(padding_.horizontal()) - used.x) * align.x;
    const float startY = static_cast<float>(padding_.top) +
                         (r.height - static_cast<float>(padding_.vertical()) - used.y) * align.y;
    const bool fromRight = startCorner_ == Corner::UpperRight || startCorner_ == Corner::LowerRight;
    const bool fromBottom = startCorner_ == Corner::LowerLeft || startCorner_ == Corner::LowerRight;
    for (int i = 0; i < n; ++i) {
        // With 3 columns and 2 rows, child 3 lands at column 0, row 1 when filling along rows, but
        // at column 1, row 1 when filling down columns.
        int x = startAxis_ == Axis::Horizontal ? i % columns : i / rows;
        int y = startAxis_ == Axis::Horizontal ? i / columns : i % rows;
        // Mirrors the cell within the whole grid: column 0 of 3 becomes 2. A last row that is not
        // full therefore gathers at the right.
        if (fromRight) x = columns - 1 - x;
        if (fromBottom) y = rows - 1 - y;
        RectTransform* child = LayoutChild(i);
        child->SetInsetAndSizeFromParentEdge(RectTransform::Edge::Left, startX + (cellSize_.x + spacing_.x) * x,
                                             cellSize_.x);
        child->SetInsetAndSizeFromParentEdge(RectTransform::Edge::Top, startY + (cellSize_.y + spacing_.y) * y,
                                             cellSize_.y);
    }
}

// --- line -------------------------------------------------------------------

void HorizontalOrVerticalLayoutGroup::SetSpacing(float spacing) { spacing_ = spacing; MarkDirty(); }
void HorizontalOrVerticalLayoutGroup::SetChildControlCrossSize(bool value) { controlCross_ = value; MarkDirty(); }

Vector2 HorizontalOrVerticalLayoutGroup::preferredSize() const {
    const int n = CountLayoutChildren();
    float along = 0, across = 0;
    for (int i = 0; i < n; ++i) {
        const Vector2 s = LayoutChild(i)->rect().size();
        along += vertical_ ? s.y : s.x;
        across = std::max(across, vertical_ ? s.x : s.y);
    }
    // Guarded because with no children n - 1 is -1, which would take one spacing off the padding.
    if (n > 1) along += spacing_ * static_cast<float>(n - 1);
    const float padAlong = static_cast<float>(vertical_ ? padding_.vertical() : padding_.horizontal());
    const float padAcross = static_cast<float>(vertical_ ? padding_.horizontal() : padding_.vertical());
    return vertical_ ? Vector2{across + padAcross, along + padAlong} : Vector2{along + padAlong, across + padAcross};
}

void HorizontalOrVerticalLayoutGroup::SetLayout() {
    const int n = CountLayoutChildren();
    if (n == 0) return;
    const Rect r = rectTransform().rect();
    const Vector2 pref = preferredSize();
    const Vector2 align = AlignmentFraction(childAlignment_);
    const float innerAcross =
        vertical_ ? r.width - static_cast<float>(padding_.horizontal()) : r.height - static_cast<float>(padding_.vertical());
    // The preferred size already includes padding, so the difference is pure spare space. A column
    // 200 high that prefers 140 starts 30 below its top padding at a fraction of 0.5.
    float cursor = vertical_ ? static_cast<float>(padding_.top) + (r.height - pref.y) * align.y
                             : static_cast<float>(padding_.left) + (r.width - pref.x) * align.x;
    for (int i = 0; i < n; ++i) {
        RectTransform* child = LayoutChild(i);
        const Vector2 s = child->rect().size();
        const float along = vertical_ ? s.y : s.x;
        // When the group controls the cross size, the child fills the inner size, so no spare
        // space remains below and its inset is just the padding.
        const float across = controlCross_ ? innerAcross : (vertical_ ? s.x : s.y);
        const float crossInset = (vertical_ ? static_cast<float>(padding_.left) : static_cast<float>(padding_.top)) +
                                 (innerAcross - across) * (vertical_ ? align.x : align.y);
        if (vertical_) {
            child->SetInsetAndSizeFromParentEdge(RectTransform::Edge::Top, cursor, along);
            child->SetInsetAndSizeFromParentEdge(RectTransform::Edge::Left, crossInset, across);
        } else {
            child->SetInsetAndSizeFromParentEdge(RectTransform::Edge::Left, cursor, along);
            child->SetInsetAndSizeFromParentEdge(RectTransform::Edge::Top, crossInset, across);
        }
        cursor += along + spacing_;
    }
}

// --- fitter -----------------------------------------------------------------

void ContentSizeFitter::SetFit(bool horizontal, bool vertical) {
    horizontal_ = horizontal;
    vertical_ = vertical;
    if (UISystem* ui = UISystem::Find()) ui->MarkLayoutDirty();
}

void ContentSizeFitter::OnEnable() {
    if (UISystem* ui = UISystem::Find()) ui->MarkLayoutDirty();
}

void ContentSizeFitter::Apply() {
    const LayoutGroup* group = GetComponent<LayoutGroup>();
    if (!group) return;
    // Read once, before either axis changes: a grid that derives its rows from its width gets a
    // height based on the width it had on entry.
    const Vector2 size = group->preferredSize();
    RectTransform& rt = RectTransform::Of(*gameObject());
    if (horizontal_) rt.SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, size.x);
    if (vertical_) rt.SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, size.y);
}

}  // namespace engine
