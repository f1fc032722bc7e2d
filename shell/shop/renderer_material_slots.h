#pragma once
// A renderer's material list, as customization items see it. Renderers of
// this engine draw with one material, so the list has exactly one slot
// (which may hold no material); indices are clamped into it.
#include <memory>
#include <vector>

#include "engine/graphics/renderer.h"

namespace MorvaneNamespace::RendererMaterialSlots {

using SharedList = std::vector<std::shared_ptr<engine::Material>>;

inline SharedList SharedMaterials(const engine::Renderer& renderer) { return {renderer.sharedMaterialPtr()}; }
inline void SetSharedMaterials(engine::Renderer& renderer, const SharedList& list) {
    renderer.SetSharedMaterial(list.empty() ? nullptr : list.front());
}

// The renderer's own material instances (copies made on first access).
inline std::vector<engine::Material*> Materials(engine::Renderer& renderer) { return {renderer.material()}; }

inline int Clamp(int index, size_t count) {
    if (index < 0 || count == 0) return 0;
    return index >= static_cast<int>(count) ? static_cast<int>(count) - 1 : index;
}

}  // namespace MorvaneNamespace::RendererMaterialSlots
