#pragma once
// A sprite (by name) drawn into the rectangle: stretched (Simple), with
// fixed borders (Sliced), repeated (Tiled), cut down to a fill amount
// (Filled), or sliced and cut down to the fill amount along a horizontal or
// vertical fill (SlicedFilled, for progress bars with rounded ends). Scene
// files give the image type as "imageType" ("type" names the component).
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/math/rect.h"
#include "engine/ui/graphic.h"

namespace engine {

class Image : public Graphic {
    ENGINE_COMPONENT(Image)
public:
    enum class Type : int32_t { Simple, Sliced, Tiled, Filled, SlicedFilled };
    enum class FillMethod : int32_t { Horizontal, Vertical, Radial90, Radial180, Radial360 };
    // Horizontal: Left, Right. Vertical: Bottom, Top. Radial: a corner or edge.
    enum class OriginHorizontal : int32_t { Left, Right };
    enum class OriginVertical : int32_t { Bottom, Top };

    std::string_view sprite() const { return sprite_; }
    void SetSprite(std::string_view name);
    Type type() const { return type_; }
    void SetType(Type type);
    FillMethod fillMethod() const { return fillMethod_; }
    void SetFillMethod(FillMethod method);
    int fillOrigin() const { return fillOrigin_; }
    void SetFillOrigin(int origin);
    bool fillClockwise() const { return fillClockwise_; }
    void SetFillClockwise(bool clockwise);
    float fillAmount() const { return fillAmount_; }
    void SetFillAmount(float amount);  // clamped to 0..1; NaN counts as 0
    bool preserveAspect() const { return preserveAspect_; }
    void SetPreserveAspect(bool value) { preserveAspect_ = value; }

    // The part of the local rectangle that is drawn: the whole rectangle, or
    // for linear fills the part up to the fill amount from the fill origin.
    // Radial fills report the whole rectangle (the mesh cuts the wedge).
    Rect visibleRect() const;

    void OnPopulateMesh(VertexHelper& vh) const override;

    static void DeclareFields(Fields<Image>& f);

private:
    bool linearFill() const;

    std::string sprite_;
    Type type_ = Type::Simple;
    FillMethod fillMethod_ = FillMethod::Radial360;
    int fillOrigin_ = 0;
    bool fillClockwise_ = true;
    float fillAmount_ = 1.0f;
    bool preserveAspect_ = false;
};

}  // namespace engine
