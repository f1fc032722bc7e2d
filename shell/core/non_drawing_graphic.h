#pragma once
// An interface graphic that draws nothing but still takes pointer events
// when it is a raycast target: an invisible hit area.
#include "engine/ui/graphic.h"

namespace MorvaneNamespace {

class NonDrawingGraphic final : public engine::Graphic {
    ENGINE_COMPONENT(NonDrawingGraphic)
public:
    void SetMaterialDirty() override {}
    void SetVerticesDirty() override {}

protected:
    void OnPopulateMesh(engine::VertexHelper& vh) const override;
};

}  // namespace MorvaneNamespace
