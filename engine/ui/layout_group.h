#pragma once
// Layout groups place the active children of their rectangle (children with
// a RectTransform, in sibling order). The layout pass runs them parents
// first whenever anything changed; a group notices its own children being
// added, removed, reordered or switched on and off.
#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/field_codecs.h"
#include "engine/math/vector2.h"
#include "engine/ui/text_anchor.h"

namespace engine {

class RectTransform;

struct RectOffset {
    int left = 0, right = 0, top = 0, bottom = 0;
    int horizontal() const { return left + right; }
    int vertical() const { return top + bottom; }
};

// Scene files give padding as [left, right, top, bottom].
template <>
struct FieldCodec<RectOffset> {
    static void Read(const Json& v, RectOffset& out, BindContext& ctx);
};

class LayoutGroup : public Component {
public:
    RectOffset padding() const { return padding_; }
    void SetPadding(RectOffset padding);
    TextAnchor childAlignment() const { return childAlignment_; }
    void SetChildAlignment(TextAnchor anchor);

    // Places the children now.
    virtual void SetLayout() = 0;
    // Size the children need, padding included (for content size fitting).
    virtual Vector2 preferredSize() const = 0;

    // A cheap fingerprint of the children; the pass re-runs the group when
    // it changes.
    uint64_t ChildrenSignature() const;
    uint64_t lastSignature = 0;

protected:
    LayoutGroup() = default;
    void OnEnable() override;
    void OnDisable() override;
    void MarkDirty() const;
    int CountLayoutChildren() const;
    RectTransform* LayoutChild(int index) const;
    RectTransform& rectTransform() const;

    RectOffset padding_{};
    TextAnchor childAlignment_ = TextAnchor::UpperLeft;
};

// Fixed-size cells in rows and columns.
class GridLayoutGroup : public LayoutGroup {
    ENGINE_COMPONENT(GridLayoutGroup)
public:
    enum class Corner : int32_t { UpperLeft, UpperRight, LowerLeft, LowerRight };
    enum class Axis : int32_t { Horizontal, Vertical };
    enum class Constraint : int32_t { Flexible, FixedColumnCount, FixedRowCount };

    Vector2 cellSize() const { return cellSize_; }
    void SetCellSize(Vector2 size);
    Vector2 spacing() const { return spacing_; }
    void SetSpacing(Vector2 spacing);
    Corner startCorner() const { return startCorner_; }
    void SetStartCorner(Corner corner);
    Axis startAxis() const { return startAxis_; }
    void SetStartAxis(Axis axis);
    Constraint constraint() const { return constraint_; }
    void SetConstraint(Constraint constraint);
    int constraintCount() const { return constraintCount_; }
    void SetConstraintCount(int count);  // at least 1

    // Columns and rows used for `childCount` children in the current width.
    void CellCounts(int childCount, int& columns, int& rows) const;

    void SetLayout() override;
    Vector2 preferredSize() const override;

    static void DeclareFields(Fields<GridLayoutGroup>& f);

private:
    Vector2 cellSize_{100.0f, 100.0f};
    Vector2 spacing_{};
    Corner startCorner_ = Corner::UpperLeft;
    Axis startAxis_ = Axis::Horizontal;
    Constraint constraint_ = Constraint::Flexible;
    int constraintCount_ = 2;
};

// Children side by side (horizontal) or stacked (vertical), each keeping
// its own size along the axis, packed from the child alignment.
class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
public:
    float spacing() const { return spacing_; }
    void SetSpacing(float spacing);
    // Stretch children across the other axis to the group's inner size.
    bool childControlCrossSize() const { return controlCross_; }
    void SetChildControlCrossSize(bool value);

    void SetLayout() override;
    Vector2 preferredSize() const override;

protected:
    explicit HorizontalOrVerticalLayoutGroup(bool vertical) : vertical_(vertical) {}
    template <class G>
    static void DeclareLineFields(Fields<G>& f) {
        f("padding", &G::padding_)("childAlignment", &G::childAlignment_)("spacing", &G::spacing_)(
            "childControlCrossSize", &G::controlCross_);
    }

private:
    bool vertical_;
    float spacing_ = 0.0f;
    bool controlCross_ = false;
};

class HorizontalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
    ENGINE_COMPONENT(HorizontalLayoutGroup)
public:
    HorizontalLayoutGroup() : HorizontalOrVerticalLayoutGroup(false) {}
    static void DeclareFields(Fields<HorizontalLayoutGroup>& f) { DeclareLineFields(f); }
};

class VerticalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
    ENGINE_COMPONENT(VerticalLayoutGroup)
public:
    VerticalLayoutGroup() : HorizontalOrVerticalLayoutGroup(true) {}
    static void DeclareFields(Fields<VerticalLayoutGroup>& f) { DeclareLineFields(f); }
};

// Sizes its rectangle to the preferred size of the layout group beside it,
// on the axes asked for (a scroll view's content growing with its grid).
class ContentSizeFitter : public Component {
    ENGINE_COMPONENT(ContentSizeFitter)
public:
    bool fitHorizontal() const { return horizontal_; }
    bool fitVertical() const { return vertical_; }
    void SetFit(bool horizontal, bool vertical);
    void Apply();

    static void DeclareFields(Fields<ContentSizeFitter>& f) {
        f("horizontalFit", &ContentSizeFitter::horizontal_)("verticalFit", &ContentSizeFitter::vertical_);
    }

protected:
    void OnEnable() override;

private:
    bool horizontal_ = false;
    bool vertical_ = true;
};

}  // namespace engine
