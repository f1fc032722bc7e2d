#pragma once
// The interface toolkit's service: it knows the enabled canvases and layout
// groups and runs the layout pass. The pass runs before the event system's
// hit tests and before rendering, and only when something changed: a
// rectangle setter, a layout group's children, the screen size or a scaler.
#include <vector>

#include "engine/core/runtime_service.h"

namespace engine {

class Canvas;
class LayoutGroup;

class UISystem final : public RuntimeService {
public:
    // The current runtime's instance (created on first use).
    static UISystem& Get();
    // The current runtime's instance if there is one; null otherwise.
    static UISystem* Find();

    void MarkLayoutDirty() { layoutDirty_ = true; }
    bool layoutDirty() const { return layoutDirty_; }
    // Lays out every enabled canvas when anything changed since last time.
    void UpdateLayout();

    void Register(Canvas& canvas);
    void Unregister(Canvas& canvas);
    void Register(LayoutGroup& group);
    void Unregister(LayoutGroup& group);
    // Enabled canvases in the order they were enabled.
    const std::vector<Canvas*>& canvases() const { return canvases_; }

    void Render() override { UpdateLayout(); }

private:
    std::vector<Canvas*> canvases_;
    std::vector<LayoutGroup*> layoutGroups_;
    bool layoutDirty_ = true;
};

}  // namespace engine
