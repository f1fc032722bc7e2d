#pragma once
// Trail renderer: remembers where its object has been. A new point is laid
// whenever the object has moved at least minVertexDistance from the last
// one; each point lives `time` seconds. Points sit in a fixed ring buffer
// (sized when the trail wakes), so a running trail allocates nothing; when
// it is full the oldest point gives way.
//
// Authored: "_time", "_minVertexDistance", "_emitting", "_startWidth",
// "_endWidth", "_widthMultiplier", "_startColor", "_endColor",
// "_capacity", "_material" (by name).
#include <vector>

#include "engine/graphics/renderer.h"
#include "engine/math/color.h"
#include "engine/math/vector3.h"

namespace engine {

struct TrailPoint {
    Vector3 position;
    float birthTime = 0.0f;
};

class TrailRenderer : public Renderer {
    ENGINE_COMPONENT(TrailRenderer)
public:
    TrailRenderer() = default;

    float time() const { return _time; }
    void SetTime(float seconds) { _time = seconds > 0.0f ? seconds : 0.0f; }
    float minVertexDistance() const { return _minVertexDistance; }
    void SetMinVertexDistance(float d) { _minVertexDistance = d > 0.0f ? d : 0.0f; }
    bool emitting() const { return _emitting; }
    void SetEmitting(bool emitting) { _emitting = emitting; }
    float startWidth() const { return _startWidth; }
    float endWidth() const { return _endWidth; }
    void SetWidths(float start, float end) { _startWidth = start; _endWidth = end; }
    float widthMultiplier() const { return _widthMultiplier; }
    void SetWidthMultiplier(float m) { _widthMultiplier = m; }
    Color startColor() const { return _startColor; }
    Color endColor() const { return _endColor; }
    void SetColors(Color start, Color end) { _startColor = start; _endColor = end; }

    // Points from the oldest (index 0) to the newest.
    int positionCount() const { return count_; }
    const TrailPoint& GetPoint(int index) const;
    Vector3 GetPosition(int index) const { return GetPoint(index).position; }
    // Width and colour of a point by its age fraction (0 new, 1 expiring).
    float WidthAt(float ageFraction) const;
    Color ColorAt(float ageFraction) const;
    void Clear() {
        count_ = 0;
        hasLastLaid_ = false;
    }
    int capacity() const { return static_cast<int>(ring_.size()); }

    // Expires old points and lays a new one; the trail service calls it.
    void Sample(float now);

    static void DeclareFields(Fields<TrailRenderer>& f);

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    float _time = 5.0f;
    float _minVertexDistance = 0.1f;
    bool _emitting = true;
    float _startWidth = 1.0f;
    float _endWidth = 0.0f;
    float _widthMultiplier = 1.0f;
    Color _startColor = Color::white();
    Color _endColor = Color::white();
    int _capacity = 256;

    std::vector<TrailPoint> ring_;
    int head_ = 0;  // slot of the oldest point
    int count_ = 0;
    Vector3 lastLaid_;
    bool hasLastLaid_ = false;
};

}  // namespace engine
