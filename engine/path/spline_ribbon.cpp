/*
 * Sweeps a flat road, with side walls if wanted, along a SplinePath and hands it to the object's
 * renderer and collider. BuildSplineRibbon cuts the loop where gaps and narrowings begin and end,
 * joins stretches of equal width into runs and meshes each run as a row of cross-sections in world
 * space; BuildRoad then brings the result into the object's frame. Rebuild first looks for the
 * same inputs in a shared list of recent roads. BuildRoadAhead prepares an entry for that list
 * from a level's JSON, so it has to arrive at the same inputs, bit for bit, as Rebuild does.
 */
#include "engine/path/spline_ribbon.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>

#include "engine/core/children_ahead.h"
#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/transform.h"
#include "engine/graphics/mesh_renderer.h"
#include "engine/path/spline_component.h"
#include "engine/physics/mesh_collider.h"
#include "engine/physics/mesh_shape_cache.h"
#include "engine/physics/physics_world.h"

namespace engine {

namespace {

constexpr float kBreakEpsilon = 1e-4f;

// A stretch of the loop with both ends included. On a loop of 100, a range from 90 to 110 folds to
// start 90 and end 10 and wraps, so it contains 95 and 5 but not 50.
struct RangeTest {
    float start = 0.0f;  // folded
    float end = 0.0f;    // folded
    bool whole = false;
    bool wraps = false;
    bool Contains(float d) const { return whole || (wraps ? (d >= start || d <= end) : (d >= start && d <= end)); }
};

RangeTest MakeRange(const SplinePath& path, const RibbonRange& r) {
    RangeTest t;
    const float length = path.Length();
    // Decided on the unfolded ends, because folding loses the length: 0 to 100 on a loop of 100
    // folds to 0 and 0, which would otherwise read as a single point.
    t.whole = r.end - r.start >= length;
    t.start = path.FoldDistance(r.start);
    t.end = path.FoldDistance(r.end);
    t.wraps = t.start > t.end;
    return t;
}

struct Run {
    // Negative for a run that crosses distance 0; the path lookups fold it back onto the loop.
    float start = 0.0f;
    float end = 0.0f;
    float width = 0.0f;
    bool closed = false;  // the whole loop: its two ends meet
};

struct Section {
    Vector3 topLeft, topRight, bottomLeft, bottomRight;
    Vector3 up, right, forward;
    float distance = 0.0f;
};

Section MakeSection(const SplinePath& path, float distance, float width, const RibbonSettings& s) {
    Section sec;
    // Kept unfolded. The last section of a closed run reads the path at the loop's start again but
    // carries the loop's full length here, so the texture coordinate runs on to the seam and does
    // not jump back to 0 within the last quad.
    sec.distance = distance;
    const Quaternion frame = path.RotationAtDistance(distance) * Quaternion::Euler(0.0f, 0.0f, 90.0f);
    sec.right = frame * Vector3::right();
    sec.up = frame * Vector3::up();
    sec.forward = frame * Vector3::forward();
    // The offset follows the surface normal, not world up, and moves the whole section, since the
    // other corners are measured from this centre.
    const Vector3 centre = path.PointAtDistance(distance) + sec.up * s.surfaceOffset;
    sec.topLeft = centre - sec.right * (width * 0.5f);
    sec.topRight = centre + sec.right * (width * 0.5f);
    sec.bottomLeft = sec.topLeft - sec.up * s.edgeHeight;
    sec.bottomRight = sec.topRight - sec.up * s.edgeHeight;
    return sec;
}

bool Finite(float v) { return std::isfinite(v); }

// Two triangles over the quad a-b-c-d (in perimeter order), wound so that
// they face along `normal`.
template <class Index>
void AddQuad(std::vector<Index>& indices, const std::vector<Vector3>& vertices, Index a, Index b, Index c, Index d,
             Vector3 normal) {
    // The winding is chosen from the first three corners, so callers may list the perimeter either
    // way round. The vertices must already be in the list, and `normal` needs only to point to the
    // right side; its length does not matter.
    const Vector3 pa = vertices[static_cast<size_t>(a)];
    const Vector3 facing = Vector3::Cross(vertices[static_cast<size_t>(b)] - pa, vertices[static_cast<size_t>(c)] - pa);
    if (Vector3::Dot(facing, normal) >= 0.0f)
        indices.insert(indices.end(), {a, b, c, a, c, d});
    else
        indices.insert(indices.end(), {a, c, b, a, d, c});
}

// One flat face of the drawn mesh: a strip of two vertices per section.
void AddStripFace(Mesh& m, const std::vector<Section>& sections, Vector3 Section::*edgeA, Vector3 Section::*edgeB,
                  int normalSign, Vector3 Section::*normalAxis, float uA, float uB, float width) {
    // Each face gets vertices of its own, even along an edge it shares with the next face, so that
    // the normals stay separate and the edge is drawn sharp.
    const uint32_t first = static_cast<uint32_t>(m.vertices.size());
    for (const Section& s : sections) {
        const Vector3 n = s.*normalAxis * static_cast<float>(normalSign);
        m.vertices.push_back(s.*edgeA);
        m.vertices.push_back(s.*edgeB);
        m.normals.push_back(n);
        m.normals.push_back(n);
        // Dividing by the width makes the texture repeat once per width along the road: at
        // distance 10 on a road 4 wide, v is 2.5. The side walls pass 1, which leaves v in world
        // units.
        m.uv.push_back({uA, s.distance / width});
        m.uv.push_back({uB, s.distance / width});
    }
    for (size_t k = 0; k + 1 < sections.size(); ++k) {
        // Section k owns vertices 2k and 2k + 1 of this strip. With first = 0 and k = 1 the quad
        // is 2, 4, 5, 3, which goes round the perimeter as AddQuad needs.
        const uint32_t b = first + static_cast<uint32_t>(2 * k);
        const Vector3 n = sections[k].*normalAxis * static_cast<float>(normalSign);
        AddQuad<uint32_t>(m.indices, m.vertices, b, b + 2, b + 3, b + 1, n);
    }
}

void AddCap(Mesh& m, const Section& s, Vector3 normal) {
    const uint32_t b = static_cast<uint32_t>(m.vertices.size());
    for (Vector3 v : {s.topLeft, s.topRight, s.bottomRight, s.bottomLeft}) {
        m.vertices.push_back(v);
        m.normals.push_back(normal);
    }
    m.uv.insert(m.uv.end(), {{0, 1}, {1, 1}, {1, 0}, {0, 0}});
    AddQuad<uint32_t>(m.indices, m.vertices, b, b + 1, b + 2, b + 3, normal);
}

void AddRun(RibbonGeometry& out, const std::vector<Section>& sections, bool skirts, bool caps) {
    Mesh& m = out.mesh;
    // Needs at least two sections to make a surface; BuildSplineRibbon ensures that by taking at
    // least one step per run. Drawn mesh and collider are filled from the same sections, and
    // neither gets an underside.
    AddStripFace(m, sections, &Section::topLeft, &Section::topRight, 1, &Section::up, 0.0f, 1.0f,
                 std::max(1e-3f, Vector3::Distance(sections[0].topLeft, sections[0].topRight)));
    if (skirts) {
        AddStripFace(m, sections, &Section::topLeft, &Section::bottomLeft, -1, &Section::right, 1.0f, 0.0f, 1.0f);
        AddStripFace(m, sections, &Section::topRight, &Section::bottomRight, 1, &Section::right, 1.0f, 0.0f, 1.0f);
        if (caps) {
            AddCap(m, sections.front(), -sections.front().forward);
            AddCap(m, sections.back(), sections.back().forward);
        }
    }

    // Collider: shared corners, top and side faces.
    auto& cv = out.colliderVertices;
    auto& ci = out.colliderIndices;
    // Corners per section are top left, top right, bottom right, bottom left, in that order, and
    // the offsets below rely on it. With first = 0 and k = 1, a is 4 and b is 8, so the top quad
    // is 4, 8, 9, 5 and the left side 4, 7, 11, 8.
    const int perSection = skirts ? 4 : 2;
    const int first = static_cast<int>(cv.size());
    for (const Section& s : sections) {
        cv.push_back(s.topLeft);
        cv.push_back(s.topRight);
        if (skirts) {
            cv.push_back(s.bottomRight);
            cv.push_back(s.bottomLeft);
        }
    }
    for (size_t k = 0; k + 1 < sections.size(); ++k) {
        const int a = first + perSection * static_cast<int>(k);
        const int b = a + perSection;
        AddQuad<int>(ci, cv, a, b, b + 1, a + 1, sections[k].up);  // top
        if (skirts) {
            AddQuad<int>(ci, cv, a, a + 3, b + 3, b, -sections[k].right);    // left side
            AddQuad<int>(ci, cv, a + 1, b + 1, b + 2, a + 2, sections[k].right);  // right side
        }
    }
    // Ends are closed only when there are walls: without an edge height the end face has no area,
    // and the two bottom corners are not in the list.
    if (skirts && caps) {
        const int last = first + perSection * static_cast<int>(sections.size() - 1);
        AddQuad<int>(ci, cv, first, first + 1, first + 2, first + 3, -sections.front().forward);
        AddQuad<int>(ci, cv, last, last + 1, last + 2, last + 3, sections.back().forward);
    }
}

}  // namespace

bool BuildSplineRibbon(const SplinePath& path, const RibbonSettings& s, RibbonGeometry& out, std::string* error) {
    // Cleared first, and the checks that can fail all come before any meshing, so a failed call
    // leaves `out` empty rather than half built.
    out = RibbonGeometry{};
    auto fail = [error](std::string message) {
        if (error) *error = std::move(message);
        return false;
    };
    if (path.empty() || !(path.Length() > 0.0f)) return fail("the path is empty");
    if (!Finite(s.width) || s.width <= 0.0f) return fail("width must be a positive number");
    if (!Finite(s.edgeHeight) || s.edgeHeight < 0.0f) return fail("edge height must be zero or more");
    if (!Finite(s.sampleSpacing) || s.sampleSpacing <= 0.0f) return fail("sample spacing must be a positive number");
    if (!Finite(s.surfaceOffset)) return fail("surface offset must be a number");
    const float length = path.Length();
    // Checked before any sections are made, since the step count of each run below grows with this
    // ratio.
    if (length / s.sampleSpacing > static_cast<float>(RibbonSettings::kMaxSections))
        return fail("sample spacing " + std::to_string(s.sampleSpacing) + " is too fine for a path of length " +
                    std::to_string(length));

    std::vector<float> breaks{0.0f, length};
    std::vector<RangeTest> gaps, narrowings;
    for (size_t i = 0; i < s.gaps.size(); ++i) {
        const RibbonRange& r = s.gaps[i];
        if (!Finite(r.start) || !Finite(r.end)) return fail("gap " + std::to_string(i) + " is not a pair of numbers");
        gaps.push_back(MakeRange(path, r));
    }
    for (size_t i = 0; i < s.narrowings.size(); ++i) {
        const RibbonRange& r = s.narrowings[i];
        if (!Finite(r.start) || !Finite(r.end)) return fail("narrowing " + std::to_string(i) + " is not a pair of numbers");
        if (!Finite(r.width) || r.width <= 0.0f)
            return fail("narrowing " + std::to_string(i) + " needs a positive width");
        narrowings.push_back(MakeRange(path, r));
    }
    for (const RangeTest& r : gaps) breaks.insert(breaks.end(), {r.start, r.end});
    for (const RangeTest& r : narrowings) breaks.insert(breaks.end(), {r.start, r.end});
    std::sort(breaks.begin(), breaks.end());
    // Nearly equal cuts are merged so that no sliver of road thinner than kBreakEpsilon gets
    // sections of its own. Zero and the length are always among the cuts, so the intervals cover
    // the whole loop.
    breaks.erase(std::unique(breaks.begin(), breaks.end(), [](float a, float b) { return b - a < kBreakEpsilon; }),
                 breaks.end());
    if (breaks.back() < length) breaks.back() = length;  // the merge may have kept a value just short of it

    // Intervals between breaks, each a gap (width 0) or road of one width,
    // merged into runs of the same width.
    std::vector<Run> runs;
    for (size_t k = 0; k + 1 < breaks.size(); ++k) {
        const float a = breaks[k], b = breaks[k + 1];
        // Neither gap nor width changes between two neighbouring cuts, so the midpoint speaks for
        // the whole interval. The ends would not do: ranges include both their ends, so a cut also
        // belongs to the range that stops there.
        const float mid = 0.5f * (a + b);
        float width = s.width;
        bool gap = false;
        for (const RangeTest& g : gaps) gap = gap || g.Contains(mid);
        // Where narrowings overlap, the last one listed sets the width, and a gap beats them all.
        // Both lists share one index because each range was added in the order of s.narrowings.
        for (size_t i = 0; i < narrowings.size(); ++i)
            if (narrowings[i].Contains(mid)) width = s.narrowings[i].width;
        if (gap) continue;
        // Exact comparison is right here: the end was copied from the same entry of breaks that
        // now serves as a. After a gap the two differ, and a new run starts.
        if (!runs.empty() && runs.back().end == a && runs.back().width == width)
            runs.back().end = b;
        else
            runs.push_back({a, b, width});
    }
    // A single run over the whole loop has no ends to cap. A gap over the whole loop leaves no
    // runs at all, and the function then succeeds with empty geometry.
    if (runs.size() == 1 && runs[0].start == 0.0f && runs[0].end == length) {
        runs[0].closed = true;
    } else if (runs.size() > 1 && runs.front().start == 0.0f && runs.back().end == length &&
               runs.front().width == runs.back().width) {
        // The road continues across distance 0: one run from before the end.
        runs.front().start = runs.back().start - length;
        runs.pop_back();
    }

    std::vector<Section> sections;
    for (const Run& run : runs) {
        // Rounding up keeps the step at or below the spacing asked for: a run of 10 with spacing 3
        // gives 4 steps of 2.5, hence 5 sections.
        const int n = std::max(1, static_cast<int>(std::ceil((run.end - run.start) / s.sampleSpacing)));
        sections.clear();
        sections.reserve(static_cast<size_t>(n) + 1);
        for (int k = 0; k <= n; ++k) {
            // Worked out from k and not summed step by step, so rounding errors do not pile up
            // along a long run.
            const float d = run.start + (run.end - run.start) * static_cast<float>(k) / static_cast<float>(n);
            sections.push_back(MakeSection(path, d, run.width, s));
        }
        AddRun(out, sections, s.edgeHeight > 0.0f, !run.closed);
        out.sectionCount += static_cast<int>(sections.size());
        ++out.runCount;
    }
    return true;
}

void SplineRibbon::DeclareFields(Fields<SplineRibbon>& f) {
    // BuildRoadAhead reads the same keys straight from the JSON, so a key renamed here has to
    // change there too.
    f("_spline", &SplineRibbon::_spline)("_width", &SplineRibbon::_width)("_edgeHeight", &SplineRibbon::_edgeHeight)(
        "_sampleSpacing", &SplineRibbon::_sampleSpacing)("_surfaceOffset", &SplineRibbon::_surfaceOffset)(
        "_gaps", &SplineRibbon::_gaps)("_narrowings", &SplineRibbon::_narrowings);
}
ENGINE_REGISTER_COMPONENT(SplineRibbon);

// Works whether or not the spline's own Awake has run, since its path() builds on first use. A
// failure is logged by Rebuild, so the result can be dropped.
void SplineRibbon::Awake() { Rebuild(); }

const RibbonGeometry& SplineRibbon::geometry() const {
    static const RibbonGeometry empty;
    // Until a build succeeds the caller gets a shared empty geometry. The reference should not be
    // held across a Rebuild, which may release the geometry behind it.
    return geometry_ ? *geometry_ : empty;
}

namespace {

template <class T>
bool SameBytes(std::span<const T> a, std::span<const T> b) {
    // Comparing bytes is stricter than comparing values: 0 and -0 count as different, which at
    // worst costs a new build. It suits only types without padding, whose bytes could differ
    // between equal values.
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size_bytes()) == 0);
}
template <class T>
bool SameBytes(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// A road as built in its object's frame, with everything that decided it:
// the path's points and hints, the settings and the frame's world pose.
struct BuiltRoad {
    // These are the path's own points and hints, in world space with coincident points already
    // merged, not the authored lists.
    std::vector<Vector3> points, ups;
    RibbonSettings settings;
    AheadPose frame;
    std::shared_ptr<const RibbonGeometry> geometry;

    bool Matches(std::span<const Vector3> p, std::span<const Vector3> u, const RibbonSettings& s,
                 const AheadPose& f) const {
        // The pose is part of the key because the geometry is stored in the object's frame: the
        // same world path under another pose needs other local vertices.
        return SameBytes<Vector3>(points, p) && SameBytes<Vector3>(ups, u) && SameBytes(settings.width, s.width) &&
               SameBytes(settings.edgeHeight, s.edgeHeight) && SameBytes(settings.sampleSpacing, s.sampleSpacing) &&
               SameBytes(settings.surfaceOffset, s.surfaceOffset) && SameBytes<RibbonRange>(settings.gaps, s.gaps) &&
               SameBytes<RibbonRange>(settings.narrowings, s.narrowings) && SameBytes(frame.position, f.position) &&
               SameBytes(frame.rotation, f.rotation) && SameBytes(frame.scale, f.scale);
    }
};

// The roads built last, newest first: a level's retry, and a later visit
// while few others came between, lay the same road again from here.
std::deque<BuiltRoad>& BuiltRoads() {
    static std::deque<BuiltRoad> roads;
    return roads;
}
constexpr size_t kRoadsKept = 24;

void Remember(BuiltRoad road) {
    auto& roads = BuiltRoads();
    roads.push_front(std::move(road));
    // Drops the list's share only; a ribbon still using that geometry keeps it alive through its
    // own pointer. The list has no lock, so work done ahead on another thread must leave it to
    // Install.
    if (roads.size() > kRoadsKept) roads.pop_back();
}

// Builds the road in the frame's space (the path is in world space; the
// renderer and collider want the object's). Touches nothing shared, so a
// road can be built ahead on another thread; false with `error` as
// BuildSplineRibbon gives it.
bool BuildRoad(const SplinePath& path, const RibbonSettings& settings, const AheadPose& frame, BuiltRoad& out,
               std::string& error) {
    auto built = std::make_shared<RibbonGeometry>();
    if (!BuildSplineRibbon(path, settings, *built, &error)) return false;
    // The road was measured in world units before this step, so once the object's scale is applied
    // again a width of 4 is still 4 in the world.
    for (Vector3& v : built->mesh.vertices) v = frame.InverseTransformPoint(v);
    for (Vector3& n : built->mesh.normals) n = frame.InverseTransformDirection(n).normalized();
    for (Vector3& v : built->colliderVertices) v = frame.InverseTransformPoint(v);
    const auto controlPoints = path.controlPoints();
    const auto upHints = path.upHints();
    out.points.assign(controlPoints.begin(), controlPoints.end());
    out.ups.assign(upHints.begin(), upHints.end());
    out.settings = settings;
    out.frame = frame;
    out.geometry = std::move(built);
    return true;
}

RibbonSettings SettingsOf(float width, float edgeHeight, float sampleSpacing, float surfaceOffset,
                          const std::vector<Vector2>& gaps, const std::vector<Vector3>& narrowings) {
    RibbonSettings settings;
    settings.width = width;
    settings.edgeHeight = edgeHeight;
    settings.sampleSpacing = sampleSpacing;
    settings.surfaceOffset = surfaceOffset;
    // x and y are the start and end distances; a narrowing also carries its width in z. A gap's
    // width is not used for building but is compared by Matches, so it has to be the same constant
    // each time.
    for (Vector2 g : gaps) settings.gaps.push_back({g.x, g.y, 0.0f});
    for (Vector3 n : narrowings) settings.narrowings.push_back({n.x, n.y, n.z});
    return settings;
}

// The road on its collider is smooth across its seams (see Rebuild).
constexpr bool kSmoothSeams = true;

Vector3 ColliderScale(const AheadPose& frame) {
    // A mirrored axis counts by its size: a scale of (-2, 1, 1) gives (2, 1, 1).
    return {std::fabs(frame.scale.x), std::fabs(frame.scale.y), std::fabs(frame.scale.z)};
}

// A road and its collision shape built ahead, taken by the caches.
class RoadAhead final : public AheadResult {
public:
    BuiltRoad road;
    std::shared_ptr<MeshShapeCache::Entry> shape;

    void Install(Runtime& runtime) override {
        auto& roads = BuiltRoads();
        // Objects with identical inputs can each bring a road, and a second copy would push
        // another out of the limited list. The shape is handed on either way.
        const bool known = std::any_of(roads.begin(), roads.end(), [this](const BuiltRoad& r) {
            return r.Matches(road.points, road.ups, road.settings, road.frame);
        });
        if (!known) Remember(std::move(road));
        if (shape) runtime.Service<PhysicsWorld>().meshShapes().Adopt(std::move(shape));
    }
};

const Json* Member(const Json& object, const char* key) {
    // A key set to null counts as absent, so ReadField then leaves the default in place.
    auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

template <class T>
void ReadField(const Json& component, const char* key, T& out, BindContext& ctx) {
    if (const Json* value = Member(component, key)) FieldCodec<T>::Read(*value, out, ctx);
}

// The road a SplineRibbon entry will build at Awake, when it follows the
// SplineComponent on its own object (as authored levels do).
std::unique_ptr<AheadResult> BuildRoadAhead(const AheadEntry& entry) {
    // With an explicit reference the spline may sit on another object, whose points and pose are
    // not looked up here. Returning null, here and below, just leaves the work to Rebuild at
    // Awake, which also reports errors.
    if (Member(entry.component, "_spline")) return nullptr;
    const Json* spline = nullptr;
    bool collides = false;
    for (const Json& c : entry.object["components"].get_ref<const Json::array_t&>()) {
        const Json* type = c.is_object() ? Member(c, "type") : nullptr;
        if (!type || !type->is_string()) continue;
        const std::string& name = type->get_ref<const std::string&>();
        if (name == "SplineComponent" && !spline) spline = &c;
        if (name == "MeshCollider") collides = true;
    }
    if (!spline) return nullptr;

    AheadBindContext ctx;
    std::vector<Vector3> points, ups;
    ReadField(*spline, "_controlPoints", points, ctx);
    ReadField(*spline, "_upHints", ups, ctx);
    // Repeats what SplineComponent::Rebuild does with its transform. The results must agree to the
    // last bit, or Matches fails and the road built ahead goes unused.
    for (Vector3& p : points) p = entry.pose.TransformPoint(p);
    for (Vector3& u : ups) u = entry.pose.TransformDirection(u);
    SplinePath path;
    std::string error;
    if (!path.Build(points, ups, &error)) return nullptr;

    // A key missing from the level keeps these defaults, while Rebuild reads the component's
    // members, so the two sets of defaults have to agree for the road to be found.
    const RibbonSettings defaults;
    float width = defaults.width, edgeHeight = defaults.edgeHeight, sampleSpacing = defaults.sampleSpacing,
          surfaceOffset = defaults.surfaceOffset;
    std::vector<Vector2> gaps;
    std::vector<Vector3> narrowings;
    ReadField(entry.component, "_width", width, ctx);
    ReadField(entry.component, "_edgeHeight", edgeHeight, ctx);
    ReadField(entry.component, "_sampleSpacing", sampleSpacing, ctx);
    ReadField(entry.component, "_surfaceOffset", surfaceOffset, ctx);
    ReadField(entry.component, "_gaps", gaps, ctx);
    ReadField(entry.component, "_narrowings", narrowings, ctx);

    auto result = std::make_unique<RoadAhead>();
    if (!BuildRoad(path, SettingsOf(width, edgeHeight, sampleSpacing, surfaceOffset, gaps, narrowings), entry.pose,
                   result->road, error))
        return nullptr;
    // Built from the local vertices, with the scale passed separately, and with the same smooth
    // seams flag that Rebuild sets on the collider. Without a MeshCollider on the object, or
    // without triangles, there is no shape to prepare.
    if (collides && !result->road.geometry->colliderIndices.empty())
        result->shape = MeshShapeCache::Build(result->road.geometry->colliderVertices,
                                              result->road.geometry->colliderIndices, ColliderScale(entry.pose),
                                              kSmoothSeams);
    return result;
}

// Initialising this constant is what registers the builder, through the comma expression, before
// any level asks for it. Nothing reads the value itself.
[[maybe_unused]] const bool kRoadAheadRegistered = (RegisterAheadBuilder("SplineRibbon", &BuildRoadAhead), true);

}  // namespace

bool SplineRibbon::Rebuild() {
    // An assigned spline takes precedence over one on the same object.
    SplineComponent* spline = _spline.get();
    if (!spline) spline = GetComponent<SplineComponent>();
    const std::string where = "SplineRibbon on \"" + std::string(gameObject()->name()) + "\": ";
    if (!spline) {
        Log::Error(where + "no SplineComponent to follow", this);
        return false;
    }
    const RibbonSettings settings = SettingsOf(_width, _edgeHeight, _sampleSpacing, _surfaceOffset, _gaps, _narrowings);
    const SplinePath& path = spline->path();
    const Transform* frame = transform();
    const AheadPose pose{frame->position(), frame->rotation(), frame->lossyScale()};
    auto& roads = BuiltRoads();
    auto found = std::find_if(roads.begin(), roads.end(), [&](const BuiltRoad& r) {
        return r.Matches(path.controlPoints(), path.upHints(), settings, pose);
    });
    if (found != roads.end()) {
        // Moves the match to the front and shifts those before it back by one, so A, B, C with C
        // found becomes C, A, B. Roads in use thus stay clear of the end, where Remember drops
        // them.
        std::rotate(roads.begin(), found, found + 1);
    } else {
        BuiltRoad road;
        std::string error;
        if (!BuildRoad(path, settings, pose, road, error)) {
            // Returning here leaves geometry_, the renderer and the collider with the road they
            // had.
            Log::Error(where + error, this);
            return false;
        }
        Remember(std::move(road));
    }
    // Both branches above leave the wanted road at the front of the list.
    geometry_ = roads.front().geometry;

    // The pointer given to the renderer points at the mesh inside the geometry but shares
    // ownership of the whole, so the mesh is not copied and outlives its entry in the list.
    if (auto* renderer = GetComponent<MeshRenderer>())
        renderer->SetMesh(std::shared_ptr<const Mesh>(geometry_, &geometry_->mesh));
    if (auto* collider = GetComponent<MeshCollider>()) {
        // Riders slide along the road at speed across every seam.
        collider->SetSmoothSeams(kSmoothSeams);
        collider->SetMesh(geometry_->colliderVertices, geometry_->colliderIndices);
    }
    return true;
}

}  // namespace engine
