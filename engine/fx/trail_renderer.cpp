/*
 * Keeps a moving object's recent positions in a ring buffer and derives width and colour along it.
 * Awake sizes the ring, and enabling hands the trail to the trail service, whose per-frame call to
 * Sample drops expired points before it lays a new one. Readers go through GetPoint, which counts
 * from the oldest live point.
 */
#include "engine/fx/trail_renderer.h"

#include <algorithm>

#include "engine/core/component_registry.h"
#include "engine/core/field_codecs.h"
#include "engine/core/runtime.h"
#include "engine/fx/trail_service.h"

namespace engine {

void TrailRenderer::DeclareFields(Fields<TrailRenderer>& f) {
    DeclareRendererFields(f);
    f("_time", &TrailRenderer::_time)("_minVertexDistance", &TrailRenderer::_minVertexDistance)(
        "_emitting", &TrailRenderer::_emitting)("_startWidth", &TrailRenderer::_startWidth)(
        "_endWidth", &TrailRenderer::_endWidth)("_widthMultiplier", &TrailRenderer::_widthMultiplier)(
        "_startColor", &TrailRenderer::_startColor)("_endColor", &TrailRenderer::_endColor)(
        "_capacity", &TrailRenderer::_capacity);
}
ENGINE_REGISTER_COMPONENT(TrailRenderer);

void TrailRenderer::Awake() {
    // Clamped before the resize, so an authored 0 or negative value still gives two slots and the
    // modulo by ring size in GetPoint and Sample has a non-zero divisor.
    _capacity = std::clamp(_capacity, 2, 1 << 16);
    ring_.resize(static_cast<size_t>(_capacity));
    Runtime::Current().Service<TrailService>().Reserve();
}

void TrailRenderer::OnDestroy() {
    if (auto* s = Runtime::Current().FindService<TrailService>()) s->Release();
}

void TrailRenderer::OnEnable() {
    Renderer::OnEnable();
    Runtime::Current().Service<TrailService>().Add(this);
}

void TrailRenderer::OnDisable() {
    Renderer::OnDisable();
    if (auto* s = Runtime::Current().FindService<TrailService>()) s->Remove(this);
}

const TrailPoint& TrailRenderer::GetPoint(int index) const {
    // Out-of-range indices land on the nearest end; with no points this yields the head slot,
    // whose content is not a live point, so check positionCount first.
    const int i = std::clamp(index, 0, std::max(count_ - 1, 0));
    return ring_[static_cast<size_t>((head_ + i) % static_cast<int>(ring_.size()))];
}

float TrailRenderer::WidthAt(float ageFraction) const {
    const float t = ageFraction < 0 ? 0 : (ageFraction > 1 ? 1 : ageFraction);
    return (_startWidth + (_endWidth - _startWidth) * t) * _widthMultiplier;
}

Color TrailRenderer::ColorAt(float ageFraction) const { return Color::Lerp(_startColor, _endColor, ageFraction); }

void TrailRenderer::Sample(float now) {
    if (ring_.empty()) return;
    const int size = static_cast<int>(ring_.size());
    // Points lie in birth order, so expiry can stop at the first one still young enough.
    while (count_ > 0 && now - ring_[static_cast<size_t>(head_)].birthTime >= _time) {
        head_ = (head_ + 1) % size;
        --count_;
    }
    if (!_emitting) return;
    const Vector3 here = transform()->position();
    // Distance counts from the last point laid, even once it has expired,
    // so a trail standing still does not keep laying points.
    if (hasLastLaid_ && Vector3::Distance(lastLaid_, here) < _minVertexDistance) return;
    lastLaid_ = here;
    hasLastLaid_ = true;
    // With 4 slots, head 3 and count 4, head wraps to 0 and count drops to 3, so the write below
    // lands in slot 3, the one just freed.
    if (count_ == size) {  // full: the oldest point gives way
        head_ = (head_ + 1) % size;
        --count_;
    }
    ring_[static_cast<size_t>((head_ + count_) % size)] = {here, now};
    ++count_;
}

}  // namespace engine
