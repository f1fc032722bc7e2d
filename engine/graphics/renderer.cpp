#include "engine/graphics/renderer.h"

#include <algorithm>

#include "engine/core/runtime.h"
#include "engine/graphics/directional_light.h"
#include "engine/graphics/render_registry.h"

namespace engine {

void Renderer::SetSharedMaterial(std::shared_ptr<Material> material) {
    material_ = std::move(material);
    instanced_ = false;
}

Material* Renderer::material() {
    if (!material_) return nullptr;
    if (!instanced_) {
        material_ = material_->Instantiate();
        instanced_ = true;
    }
    return material_.get();
}

void Renderer::SetMaterial(std::shared_ptr<Material> material) {
    material_ = std::move(material);
    instanced_ = material_ != nullptr;
}

void Renderer::OnEnable() { Runtime::Current().Service<RenderRegistry>().Add(this); }
void Renderer::OnDisable() {
    if (auto* r = Runtime::Current().FindService<RenderRegistry>()) r->Remove(this);
}

namespace {
template <class T>
void AddOnce(std::vector<T*>& list, T* item) {
    if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}
template <class T>
void RemoveItem(std::vector<T*>& list, T* item) {
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}
}  // namespace

void RenderRegistry::Add(Renderer* renderer) { AddOnce(renderers_, renderer); }
void RenderRegistry::Remove(Renderer* renderer) { RemoveItem(renderers_, renderer); }
void RenderRegistry::Add(DirectionalLight* light) { AddOnce(lights_, light); }
void RenderRegistry::Remove(DirectionalLight* light) { RemoveItem(lights_, light); }
void RenderRegistry::Add(Environment* environment) { AddOnce(environments_, environment); }
void RenderRegistry::Remove(Environment* environment) { RemoveItem(environments_, environment); }
void RenderRegistry::Add(BlobShadow* blob) { AddOnce(blobs_, blob); }
void RenderRegistry::Remove(BlobShadow* blob) { RemoveItem(blobs_, blob); }

}  // namespace engine
