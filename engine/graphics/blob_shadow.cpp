/*
 * Binds the shadow's authored fields and keeps it listed in the render registry while it is
 * enabled.
 */
#include "engine/graphics/blob_shadow.h"

#include "engine/core/component_registry.h"
#include "engine/core/field_codecs.h"
#include "engine/core/runtime.h"
#include "engine/graphics/render_registry.h"

namespace engine {

void BlobShadow::DeclareFields(Fields<BlobShadow>& f) {
    f("_radius", &BlobShadow::_radius)("_strength", &BlobShadow::_strength)("_lift", &BlobShadow::_lift);
}
ENGINE_REGISTER_COMPONENT(BlobShadow);

void BlobShadow::OnEnable() { Runtime::Current().Service<RenderRegistry>().Add(this); }
void BlobShadow::OnDisable() {
    // Looks the registry up without requiring it, so disabling does nothing more when none is
    // found.
    if (auto* r = Runtime::Current().FindService<RenderRegistry>()) r->Remove(this);
}

}  // namespace engine
