#pragma once
// Slot choice for customization items: an entry's MaterialIndex is
// clamped into the renderer's material list, never rejected.
#include <cstddef>

namespace MorvaneNamespace::RendererMaterialSlots {

// The slot an index lands in; `count` must be at least 1.
inline size_t Clamp(int index, size_t count) {
    if (index <= 0) return 0;
    return static_cast<size_t>(index) >= count ? count - 1 : static_cast<size_t>(index);
}

}  // namespace MorvaneNamespace::RendererMaterialSlots
