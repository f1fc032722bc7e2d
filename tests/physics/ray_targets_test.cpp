// Ray casts cast at a mask's few objects, and through a mesh's ray grid,
// must answer exactly as Bullet's walk through the whole broadphase does:
// the same hit or miss, point, normal, distance, collider and triangle, to
// the bit. A ray that only asks whether anything is hit must get the same
// yes or no.
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/path/spline_path.h"
#include "tests/physics/level_roads.h"
#include "tests/physics/physics_fixture.h"

using namespace physics_test;

namespace {

constexpr int kGroundLayer = 8;
constexpr uint32_t kGround = 1u << kGroundLayer;

struct Ray {
    Vector3 origin, direction;
    float length;
    uint32_t mask;
    bool triggers;
};

std::string Describe(const Ray& r) {
    char text[200];
    std::snprintf(text, sizeof text, "ray from (%.9g, %.9g, %.9g) along (%g, %g, %g), length %g, mask %x%s",
                  r.origin.x, r.origin.y, r.origin.z, r.direction.x, r.direction.y, r.direction.z, r.length, r.mask,
                  r.triggers ? ", triggers" : "");
    return text;
}

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool SameBits(Vector3 a, Vector3 b) { return SameBits(a.x, b.x) && SameBits(a.y, b.y) && SameBits(a.z, b.z); }

// Empty when all paths give the same answer: the closest hit cast
// directly and through the broadphase, and the yes or no of the any-hit
// query.
std::string Disagreement(const PhysicsWorld& world, const Ray& r) {
    RaycastHit fast, walked;
    const bool a = world.Raycast(r.origin, r.direction, r.length, r.mask, fast, r.triggers);
    const bool b = world.RaycastThroughBroadphase(r.origin, r.direction, r.length, r.mask, walked, r.triggers);
    const bool any = world.RaycastAny(r.origin, r.direction, r.length, r.mask, r.triggers);
    if (a != b) return Describe(r) + (a ? ": hit only on the direct path" : ": hit only through the broadphase");
    if (any != a) return Describe(r) + (any ? ": a hit only for the any-hit query" : ": no hit for the any-hit query");
    if (!a) return "";
    if (fast.collider.get() != walked.collider.get()) return Describe(r) + ": another collider";
    if (fast.triangleIndex != walked.triangleIndex)
        return Describe(r) + ": triangle " + std::to_string(fast.triangleIndex) + " against " +
               std::to_string(walked.triangleIndex);
    if (!SameBits(fast.point, walked.point) || !SameBits(fast.normal, walked.normal) ||
        !SameBits(fast.distance, walked.distance))
        return Describe(r) + ": point, normal or distance differ";
    return "";
}

Vector3 RightOf(Vector3 direction) {
    const Vector3 right{direction.z, 0.0f, -direction.x};
    return right / right.magnitude();
}

class RayTargetsTest : public PhysicsTest {
protected:
    GameObject* Keep(GameObject* object) {
        made.push_back(object);
        return object;
    }
    void DestroyAll() {
        for (GameObject* object : made) runtime.DestroyImmediate(object);
        made.clear();
    }

    std::vector<GameObject*> made;

    // A level's clutter near the road: coins and zones as triggers, solid
    // props, a few on the ground's own layer.
    void Clutter(const SplinePath& path) {
        for (float d = 3.0f; d < path.Length(); d += 7.0f) {
            const Vector3 at = path.PointAtDistance(d);
            const Vector3 right = RightOf(path.DirectionAtDistance(d));
            Keep(MakeStaticBox("Coin", at + right * 1.0f + Vector3{0, 0.6f, 0}, {0.4f, 0.4f, 0.4f}, true)->gameObject());
            BoxCollider* zone = MakeStaticBox("Zone", at - right * 1.5f + Vector3{0, 0.5f, 0}, {1, 1, 1}, true);
            Keep(zone->gameObject());
            if (static_cast<int>(d) % 3 == 0) zone->gameObject()->SetLayer(kGroundLayer);
        }
        for (float d = 10.0f; d < path.Length(); d += 40.0f) {
            const Vector3 at = path.PointAtDistance(d) + RightOf(path.DirectionAtDistance(d)) * 4.0f;
            Keep(MakeStaticBox("Prop", at + Vector3{0, 0.5f, 0}, {1, 1, 1})->gameObject());
        }
    }

    // Rays a level throws at its road, and rays that go looking for trouble.
    static std::vector<Ray> RaysAt(const LevelRoad& road) {
        std::vector<Ray> rays;
        const SplinePath& path = road.path;
        for (float d = 0.0f; d < path.Length(); d += 1.37f) {
            const Vector3 centre = path.PointAtDistance(d);
            const Vector3 right = RightOf(path.DirectionAtDistance(d));
            for (float lateral = -4.0f; lateral <= 4.0f; lateral += 0.25f) {
                const Vector3 at = centre + right * lateral;
                rays.push_back({at + Vector3{0, 2, 0}, Vector3::down(), 4.0f, kGround, false});  // the bot's
                rays.push_back({at + Vector3{0, 0.6f, 0}, Vector3::down(), 1.0f, kGround, false});  // the rider's
            }
            // Long and slanted: across many columns, and from below.
            rays.push_back({centre + Vector3{0, 3, 0}, right + Vector3{0, -0.2f, 0}, 30.0f, kGround, false});
            rays.push_back({centre + Vector3{0, -2, 0}, Vector3::up(), 4.0f, kGround, false});
            rays.push_back({centre + Vector3{0, 0.3f, 0} - right * 6.0f, right, 12.0f, kGround, false});
        }
        // Straight through vertices and along edges, where triangles tie.
        const auto& v = road.geometry.colliderVertices;
        const auto& index = road.geometry.colliderIndices;
        for (size_t t = 0; t + 2 < index.size(); t += 3 * 7) {
            const Vector3 a = v[static_cast<size_t>(index[t])], b = v[static_cast<size_t>(index[t + 1])];
            rays.push_back({a + Vector3{0, 2, 0}, Vector3::down(), 4.0f, kGround, false});
            rays.push_back({(a + b) * 0.5f + Vector3{0, 2, 0}, Vector3::down(), 4.0f, kGround, false});
            rays.push_back({a + Vector3{0, 1, 0}, Vector3::down(), 1.0f, kGround, false});  // ends on the surface
            rays.push_back({a + Vector3{0, 0.5f, 0}, b - a + Vector3{0, -0.5f, 0}, 3.0f, kGround, false});
        }
        // Other masks: the ground's layer with its triggers, everything.
        const size_t single = rays.size();
        for (size_t i = 0; i < single; i += 5) {
            Ray r = rays[i];
            r.triggers = true;
            rays.push_back(r);
            r.mask = kGround | 1u;
            rays.push_back(r);
            r.mask = Physics::AllLayers;
            r.triggers = false;
            rays.push_back(r);
        }
        return rays;
    }
};

TEST_F(RayTargetsTest, EveryShippedRoadAnswersAsTheBroadphaseDoes) {
    const std::vector<LevelRoad> roads = ShippedLevelRoads();
    ASSERT_GE(roads.size(), 20u);
    for (const LevelRoad& road : roads) {
        SCOPED_TRACE(road.level);
        GameObject* track = Keep(GameObject::Create("Track"));
        track->SetLayer(kGroundLayer);
        auto* mesh = track->AddComponent<MeshCollider>();
        mesh->SetSmoothSeams(true);
        mesh->SetMesh(road.geometry.colliderVertices, road.geometry.colliderIndices);
        Clutter(road.path);
        Run(1);

        const PhysicsWorld::RayStats before = world().rayStats();
        int hits = 0, failures = 0;
        for (const Ray& r : RaysAt(road)) {
            const std::string difference = Disagreement(world(), r);
            if (!difference.empty() && ++failures <= 5) ADD_FAILURE() << difference;
            hits += Physics::Raycast(r.origin, r.direction, r.length, r.mask);
        }
        EXPECT_EQ(failures, 0);
        const PhysicsWorld::RayStats after = world().rayStats();
        EXPECT_GT(hits, 1000) << "the rays find the road";
        EXPECT_GT(after.meshGridCasts - before.meshGridCasts, after.broadphaseWalks - before.broadphaseWalks)
            << "most rays go through the road's grid";

        DestroyAll();
    }
}

}  // namespace

namespace {

// Flat, axis-aligned triangles tie exactly where they meet: Bullet keeps
// the first of its walk, and so must the grid, triangle index and all.
TEST_F(RayTargetsTest, TiesKeepBulletsChoice) {
    // A grid of 8 x 8 squares, two triangles each, on the ground's layer.
    std::vector<Vector3> vertices;
    std::vector<int> indices;
    for (int z = 0; z <= 8; ++z)
        for (int x = 0; x <= 8; ++x) vertices.push_back({x - 4.0f, 0.0f, z - 4.0f});
    for (int z = 0; z < 8; ++z) {
        for (int x = 0; x < 8; ++x) {
            const int a = z * 9 + x, b = a + 1, c = a + 9, d = a + 10;
            indices.insert(indices.end(), {a, c, d, a, d, b});
        }
    }
    GameObject* flat = GameObject::Create("Flat");
    flat->SetLayer(kGroundLayer);
    flat->AddComponent<MeshCollider>()->SetMesh(vertices, indices);
    // The same floor turned, moved and scaled, on another layer.
    GameObject* turned = GameObject::Create("Turned");
    turned->SetLayer(kGroundLayer + 1);
    turned->transform()->SetPositionAndRotation({20, 1, 0}, Quaternion::Euler(10, 30, 0));
    turned->transform()->SetLocalScale({1.5f, 1, 0.5f});
    turned->AddComponent<MeshCollider>()->SetMesh(vertices, indices);
    Run(1);

    int tiedTriangles = 0;
    for (int z = 0; z <= 16; ++z) {
        for (int x = 0; x <= 16; ++x) {
            // Through every corner and the middle of every edge.
            const Vector3 at{x * 0.5f - 4.0f, 0.0f, z * 0.5f - 4.0f};
            for (const Ray& r : {Ray{at + Vector3{0, 2, 0}, Vector3::down(), 4, kGround, false},
                                 Ray{at + Vector3{0, 1, 0}, Vector3::down(), 1, kGround, false},
                                 Ray{at + Vector3{20, 5, 0}, Vector3::down(), 10, kGround << 1, false},
                                 Ray{at + Vector3{0, 2, 0}, {0.3f, -1, 0.2f}, 4, kGround, false},
                                 Ray{at, Vector3::down(), 0, kGround, false}}) {
                EXPECT_EQ(Disagreement(world(), r), "");
            }
            RaycastHit hit;
            if (Physics::Raycast(at + Vector3{0, 2, 0}, Vector3::down(), 4, kGround, hit)) tiedTriangles += hit.triangleIndex % 2;
        }
    }
    EXPECT_GT(tiedTriangles, 0) << "rays meet both halves of the squares";
    EXPECT_EQ(world().rayStats().broadphaseWalks, 0);
}

// Hundreds of triangles as wide as the whole mesh, one above the other:
// the grid's columns grow coarse rather than list each everywhere.
TEST_F(RayTargetsTest, WideOverlappingTrianglesStillAnswerAsBulletDoes) {
    std::vector<Vector3> vertices;
    std::vector<int> indices;
    for (int i = 0; i < 300; ++i) {
        const float y = 0.01f * static_cast<float>(i);
        const int first = static_cast<int>(vertices.size());
        vertices.insert(vertices.end(), {{-50, y, -50}, {-50 + 0.1f * i, y, 50}, {50, y, -50 + 0.2f * i}});
        indices.insert(indices.end(), {first, first + 1, first + 2});
    }
    GameObject* stack = GameObject::Create("Stack");
    stack->SetLayer(kGroundLayer);
    stack->AddComponent<MeshCollider>()->SetMesh(vertices, indices);
    Run(1);
    for (float x = -45; x < 45; x += 4.5f)
        for (float z = -45; z < 45; z += 4.5f)
            EXPECT_EQ(Disagreement(world(), {{x, 5, z}, Vector3::down(), 10, kGround, false}), "");
    EXPECT_GT(world().rayStats().meshGridCasts, 0);
}

// The lists of objects a mask can hit follow every change, steps or none.
TEST_F(RayTargetsTest, TargetsFollowTheWorld) {
    MeshCollider* ground = MakeGround(10.0f);
    ground->gameObject()->SetLayer(kGroundLayer);
    BoxCollider* crate = MakeStaticBox("Crate", {0, 0.5f, 0}, {1, 1, 1});
    BoxCollider* coin = MakeStaticBox("Coin", {3, 0.5f, 0}, {0.5f, 0.5f, 0.5f}, true);
    Rigidbody* cart = MakeBox("Cart", {-3, 0.5f, 0});
    cart->SetKinematic(true);
    Run(1);

    struct Step {
        const char* what;
        std::function<void()> change;
        Vector3 origin;
        uint32_t mask;
        bool triggers;
        const char* hit;
    };
    const Step steps[] = {
        {"the ground alone", [] {}, {0, 3, 0}, kGround, false, "Ground"},
        {"a crate joins the ground's layer", [&] { crate->gameObject()->SetLayer(kGroundLayer); }, {0, 3, 0}, kGround,
         false, "Crate"},
        {"a trigger is passed over", [] {}, {3, 3, 0}, kGround | 1u, false, "Ground"},
        {"unless asked for", [] {}, {3, 3, 0}, kGround | 1u, true, "Coin"},
        {"the trigger turns solid", [&] { coin->SetIsTrigger(false); }, {3, 3, 0}, 1u, false, "Coin"},
        {"the crate is switched off", [&] { crate->SetEnabled(false); }, {0, 3, 0}, kGround, false, "Ground"},
        {"a body on the ground's layer", [&] { cart->gameObject()->SetLayer(kGroundLayer); }, {-3, 3, 0}, kGround,
         false, "Cart"},
        {"the body's collider leaves it", [&] { cart->SetEnabled(false); }, {-3, 3, 0}, kGround, false, "Cart"},
        {"the ground goes", [&] { ground->gameObject()->SetActive(false); }, {1, 3, 1}, kGround, false, nullptr},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.change();
        const Ray r{s.origin, Vector3::down(), 5, s.mask, s.triggers};
        EXPECT_EQ(Disagreement(world(), r), "");
        RaycastHit hit;
        const bool found = Physics::Raycast(r.origin, r.direction, r.length, r.mask, hit, r.triggers);
        ASSERT_EQ(found, s.hit != nullptr);
        if (found) {
            EXPECT_EQ(hit.collider->gameObject()->name(), s.hit);
        }
    }
    EXPECT_EQ(world().rayStats().broadphaseWalks, 0) << "a few objects are cast at directly";
}

// Two objects hit at the same distance: only Bullet's walk knows which it keeps.
TEST_F(RayTargetsTest, EqualHitsOnTwoObjectsGoThroughTheBroadphase) {
    MakeGround(5.0f, 0.0f, "A")->gameObject()->SetLayer(kGroundLayer);
    MakeGround(5.0f, 0.0f, "B")->gameObject()->SetLayer(kGroundLayer);
    MakeGround(5.0f, -1.0f, "Below")->gameObject()->SetLayer(kGroundLayer);
    Run(1);
    const Ray r{{1, 3, 1}, Vector3::down(), 5, kGround, false};
    EXPECT_EQ(Disagreement(world(), r), "");
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(r.origin, r.direction, r.length, r.mask, hit));
    EXPECT_NE(hit.collider->gameObject()->name(), "Below");
    EXPECT_GT(world().rayStats().broadphaseWalks, 0);
}

}  // namespace

namespace {

// What the any-hit query must pass over to give the closest-hit query's
// answer: children of a body on other layers, triggers, back faces, rays
// that start inside a shape or have no length, and masks so wide that
// they walk the whole broadphase.
TEST_F(RayTargetsTest, AnyHitPassesOverWhatTheClosestHitQueryPassesOver) {
    MakeGround(10.0f)->gameObject()->SetLayer(kGroundLayer);
    // A body whose upper child sits on another layer than its lower one.
    GameObject* stack = GameObject::Create("Stack");
    stack->transform()->SetPosition({4, 0, 0});
    stack->AddComponent<Rigidbody>()->SetKinematic(true);
    GameObject* upper = GameObject::Create("Upper", stack->transform());
    upper->transform()->SetLocalPosition({0, 3, 0});
    upper->AddComponent<SphereCollider>()->SetRadius(0.5f);
    upper->SetLayer(3);
    GameObject* lower = GameObject::Create("Lower", stack->transform());
    lower->transform()->SetLocalPosition({0, 1, 0});
    lower->AddComponent<SphereCollider>()->SetRadius(0.5f);
    lower->SetLayer(kGroundLayer + 1);
    // A trigger on the ground's layer above the ground, and a solid crate.
    MakeStaticBox("Zone", {-4, 1, 0}, {2, 2, 2}, true)->gameObject()->SetLayer(kGroundLayer);
    MakeStaticBox("Crate", {0, 5, 0}, {2, 2, 2})->gameObject()->SetLayer(kGroundLayer + 1);
    // Enough clutter on layer 0 that a mask with it walks the broadphase.
    for (int i = 0; i < 2 * RayTargets::kMaxObjects; ++i)
        MakeStaticBox("Coin", {-8.0f + i, 0.5f, 8}, {0.3f, 0.3f, 0.3f}, i % 2 == 0);
    Run(1);

    const uint32_t lowerMask = kGround << 1;
    struct Case {
        const char* what;
        Ray ray;
        bool hit;
    } cases[] = {
        {"through the other-layer child to the lower one", {{4, 6, 0}, Vector3::down(), 10, lowerMask, false}, true},
        {"the upper child on its own layer", {{4, 6, 0}, Vector3::down(), 10, 1u << 3, false}, true},
        {"only the upper child in reach", {{4, 6, 0}, Vector3::down(), 3.0f, lowerMask, false}, false},
        {"past the trigger to the ground", {{-4, 3, 0}, Vector3::down(), 2.5f, kGround, false}, false},
        {"the trigger when asked for", {{-4, 3, 0}, Vector3::down(), 2.5f, kGround, true}, true},
        {"up through the ground's back", {{1, -1, 1}, Vector3::up(), 2, kGround, false}, true},
        {"from inside the crate", {{0, 5, 0}, Vector3::up(), 3, lowerMask, false}, false},
        {"from inside the crate, down", {{0, 5, 0}, Vector3::down(), 5.5f, lowerMask | kGround, false}, true},
        {"from inside the lower child", {{4, 1, 0}, Vector3::right(), 3, lowerMask, false}, false},
        {"no length", {{1, 0, 1}, Vector3::down(), 0, kGround, false}, false},
        {"ending on the ground", {{1, 1, 1}, Vector3::down(), 1, kGround, false}, false},
        {"walked: every layer", {{-8, 3, 8}, Vector3::down(), 5, Physics::AllLayers, false}, true},
        {"walked: past the coin trigger", {{-8, 3, 8}, Vector3::down(), 2.6f, Physics::AllLayers, false}, false},
        {"walked: the coin trigger", {{-8, 3, 8}, Vector3::down(), 2.6f, Physics::AllLayers, true}, true},
        {"walked: the body's children", {{4, 6, 0}, Vector3::down(), 10, ~kGround, false}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Disagreement(world(), c.ray), "");
        EXPECT_EQ(world().RaycastAny(c.ray.origin, c.ray.direction, c.ray.length, c.ray.mask, c.ray.triggers), c.hit);
        if (!c.ray.triggers) {
            EXPECT_EQ(Physics::Raycast(c.ray.origin, c.ray.direction, c.ray.length, c.ray.mask), c.hit);
        }
    }
    EXPECT_GT(world().rayStats().broadphaseWalks, 0) << "the wide masks walk the broadphase";
}

}  // namespace
