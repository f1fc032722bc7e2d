#pragma once
// A road along a spline: a strip of `width` laid across the path's rider
// frame (right axis across, up along the surface normal), with side faces
// hanging `edgeHeight` below each edge so the strip reads as a raised slab
// that can be ridden off. Authored ranges of distance along the path cut
// gaps into it or give it another width; ranges may wrap past the end of
// the loop (start > end).
//
// BuildSplineRibbon gives both a mesh to draw (flat-shaded, clockwise
// from the front) and the triangles for a static MeshCollider (top
// surface and side faces, shared vertices). The SplineRibbon component
// builds one from a SplineComponent at Awake and hands it to the
// MeshRenderer and MeshCollider on its object. A road among children
// prepared ahead (Runtime::PrepareAhead) is built on the background
// worker, collision shape included, and found here by its exact inputs.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/field_codecs.h"
#include "engine/graphics/mesh.h"
#include "engine/path/spline_path.h"

namespace engine {

class SplineComponent;

// [start, end] along the path; start > end wraps across distance 0.
struct RibbonRange {
    float start = 0.0f;
    float end = 0.0f;
    float width = 0.0f;  // narrowings only
};

struct RibbonSettings {
    float width = 4.0f;
    float edgeHeight = 0.5f;       // 0: a flat strip without side faces
    float sampleSpacing = 1.0f;    // longest stretch between cross-sections
    float surfaceOffset = 0.0f;    // surface height above the path
    std::vector<RibbonRange> gaps;        // no road here
    std::vector<RibbonRange> narrowings;  // road of `width` here; the last listed wins

    // The most cross-sections one ribbon may have; beyond it the settings
    // are refused rather than filling memory.
    static constexpr int kMaxSections = 1 << 20;
};

struct RibbonGeometry {
    Mesh mesh;
    std::vector<Vector3> colliderVertices;
    std::vector<int> colliderIndices;
    int sectionCount = 0;
    int runCount = 0;  // separate stretches of road
};

// False, with `error` saying which setting is wrong, when the path is
// empty or a setting is not a usable number; `out` is then left empty.
bool BuildSplineRibbon(const SplinePath& path, const RibbonSettings& settings, RibbonGeometry& out,
                       std::string* error = nullptr);

// Builds the road at Awake from `_spline` (or the SplineComponent on its
// own object) in this object's local frame.
// Authored: "_spline", "_width", "_edgeHeight", "_sampleSpacing",
// "_surfaceOffset", "_gaps": [[start, end], ...],
// "_narrowings": [[start, end, width], ...].
class SplineRibbon : public Component {
    ENGINE_COMPONENT(SplineRibbon)
public:
    SplineRibbon() = default;

    // Rebuilds from the spline's current path; false (logged) when it
    // cannot, leaving the renderer and collider as they were.
    bool Rebuild();
    // Empty until built. Roads with the same path, settings and frame share
    // one built geometry.
    const RibbonGeometry& geometry() const;

    static void DeclareFields(Fields<SplineRibbon>& f);

protected:
    void Awake() override;

private:
    Ref<SplineComponent> _spline;
    float _width = RibbonSettings{}.width;
    float _edgeHeight = RibbonSettings{}.edgeHeight;
    float _sampleSpacing = RibbonSettings{}.sampleSpacing;
    float _surfaceOffset = RibbonSettings{}.surfaceOffset;
    std::vector<Vector2> _gaps;
    std::vector<Vector3> _narrowings;

    std::shared_ptr<const RibbonGeometry> geometry_;
};

}  // namespace engine
