#pragma once
// The wedge of a radially filled image: a fan around the fill's pivot (the
// centre for a full turn, an edge's middle for a half turn, a corner for a
// quarter) from the origin side, clockwise or not, over the fill amount of
// the turn, cut to the rectangle.
#include "engine/math/color.h"
#include "engine/math/rect.h"
#include "engine/ui/image.h"
#include "engine/ui/vertex_helper.h"

namespace engine {

bool IsRadial(Image::FillMethod method);
void BuildRadialFill(Rect rect, Image::FillMethod method, int origin, bool clockwise, float amount, Color color,
                     VertexHelper& out);

}  // namespace engine
