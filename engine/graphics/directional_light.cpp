/*
 * Feeds a scene's sun light to the render registry: an enabled light adds itself and a disabled
 * one removes itself, while the static lookup asks the current runtime's registry for the main
 * one.
 */
#include "engine/graphics/directional_light.h"

#include "engine/core/component_registry.h"
#include "engine/core/field_codecs.h"
#include "engine/core/runtime.h"
#include "engine/graphics/render_registry.h"

namespace engine {

void DirectionalLight::DeclareFields(Fields<DirectionalLight>& f) {
    f("_color", &DirectionalLight::_color)("_intensity", &DirectionalLight::_intensity)(
        "_ambient", &DirectionalLight::_ambient);
}
ENGINE_REGISTER_COMPONENT(DirectionalLight);

Vector3 DirectionalLight::direction() const { return transform()->forward(); }

DirectionalLight* DirectionalLight::main() {
    if (!Runtime::HasCurrent()) return nullptr;
    auto* registry = Runtime::Current().FindService<RenderRegistry>();
    return registry ? registry->mainLight() : nullptr;
}

void DirectionalLight::OnEnable() { Runtime::Current().Service<RenderRegistry>().Add(this); }
void DirectionalLight::OnDisable() {
    // Asks with the lookup that can give null, so disabling does nothing when the registry is
    // absent.
    if (auto* r = Runtime::Current().FindService<RenderRegistry>()) r->Remove(this);
}

}  // namespace engine
