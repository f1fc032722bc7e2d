/*
 * Keeps a renderer's material slots and implements the registry that lists what is to be drawn.
 * Each slot pairs a material with an instanced flag, and that flag decides whether material() and
 * materials() make a copy or hand back the one already there. Enabling a renderer puts its raw
 * pointer in the current runtime's registry, and disabling takes it out.
 */
#include "engine/graphics/renderer.h"

#include <algorithm>

#include "engine/core/field_codecs.h"
#include "engine/core/runtime.h"
#include "engine/graphics/directional_light.h"
#include "engine/graphics/render_registry.h"

namespace engine {

// Returns a reference, so the empty case needs a static null pointer to refer to. Otherwise it
// points into slots_ and does not outlive a change to the list.
const std::shared_ptr<Material>& Renderer::sharedMaterialPtr() const {
    static const std::shared_ptr<Material> none;
    return slots_.empty() ? none : slots_.front().material;
}

void Renderer::SetSharedMaterial(std::shared_ptr<Material> material) {
    if (slots_.empty()) slots_.emplace_back();
    slots_.front() = {std::move(material), false};
}

Material* Renderer::material() {
    if (slots_.empty()) return nullptr;
    MaterialSlot& slot = slots_.front();
    // The flag set here makes later calls return the same copy. Only this slot is repointed, so
    // other renderers keep the shared asset.
    if (slot.material && !slot.instanced) slot = {slot.material->Instantiate(), true};
    return slot.material.get();
}

void Renderer::SetMaterial(std::shared_ptr<Material> material) {
    if (slots_.empty()) slots_.emplace_back();
    // A null material is not marked as own, so hasInstancedMaterial() stays false for an emptied
    // slot.
    const bool own = material != nullptr;
    slots_.front() = {std::move(material), own};
}

MaterialList Renderer::sharedMaterials() const {
    MaterialList list;
    list.reserve(slots_.size());
    for (const MaterialSlot& slot : slots_) list.push_back(slot.material);
    return list;
}

void Renderer::SetSharedMaterials(const MaterialList& materials) {
    slots_.clear();
    for (const std::shared_ptr<Material>& material : materials) slots_.push_back({material, false});
}

MaterialList Renderer::materials() {
    MaterialList list;
    list.reserve(slots_.size());
    for (MaterialSlot& slot : slots_) {
        if (slot.material && !slot.instanced) slot = {slot.material->Instantiate(), true};
        list.push_back(slot.material);
    }
    return list;
}

void Renderer::SetMaterials(const MaterialList& materials) {
    slots_.clear();
    for (const std::shared_ptr<Material>& material : materials) slots_.push_back({material, material != nullptr});
}

void Renderer::OnEnable() { Runtime::Current().Service<RenderRegistry>().Add(this); }
void Renderer::OnDisable() {
    // With no registry there is no entry to take out.
    if (auto* r = Runtime::Current().FindService<RenderRegistry>()) r->Remove(this);
}

namespace {
template <class T>
void AddOnce(std::vector<T*>& list, T* item) {
    // An item already listed keeps its place, so adding an environment again does not make it the
    // one in force.
    if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}
template <class T>
void RemoveItem(std::vector<T*>& list, T* item) {
    // The rest keep their order, so when the front light goes, the next one enabled becomes the
    // main light.
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}
}  // namespace

void FieldCodec<std::vector<MaterialSlot>>::Read(const Json& v, std::vector<MaterialSlot>& out, BindContext& ctx) {
    // Both field names bind to the same slots, so a later read replaces the earlier one instead of
    // appending.
    out.clear();
    if (!v.is_array()) {
        std::shared_ptr<Material> material;
        FieldCodec<std::shared_ptr<Material>>::Read(v, material, ctx);
        out.push_back({std::move(material), false});
        return;
    }
    for (size_t i = 0; i < v.size(); ++i) {
        BindContext::Scope scope(ctx, i);
        std::shared_ptr<Material> material;
        FieldCodec<std::shared_ptr<Material>>::Read(v[i], material, ctx);
        out.push_back({std::move(material), false});
    }
}

void RenderRegistry::Add(Renderer* renderer) { AddOnce(renderers_, renderer); }
void RenderRegistry::Remove(Renderer* renderer) { RemoveItem(renderers_, renderer); }
void RenderRegistry::Add(DirectionalLight* light) { AddOnce(lights_, light); }
void RenderRegistry::Remove(DirectionalLight* light) { RemoveItem(lights_, light); }
void RenderRegistry::Add(Environment* environment) { AddOnce(environments_, environment); }
void RenderRegistry::Remove(Environment* environment) { RemoveItem(environments_, environment); }
void RenderRegistry::Add(BlobShadow* blob) { AddOnce(blobs_, blob); }
void RenderRegistry::Remove(BlobShadow* blob) { RemoveItem(blobs_, blob); }

}  // namespace engine
