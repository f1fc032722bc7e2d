/*
 * Drags a trail renderer along x in ticks of a tenth of a second and checks which points it keeps.
 * Distance lays points, age or a full ring removes them, and switching off emission or drawing
 * keeps new ones from being laid. The fixture's Step moves before it ticks, so a tick sees the new
 * position.
 */
#include <gtest/gtest.h>

#include "engine/core/runtime.h"
#include "engine/fx/trail_renderer.h"
#include "engine/graphics/render_registry.h"
#include "tests/support/allocation_counter.h"

using namespace engine;

namespace {

class TrailTest : public ::testing::Test {
protected:
    TrailRenderer* trail = nullptr;
    void SetUp() override {
        trail = GameObject::Create("Wheel")->AddComponent<TrailRenderer>();
        trail->SetTime(0.5f);
        trail->SetMinVertexDistance(0.1f);
    }
    void Step(float dx) {
        trail->transform()->Translate({dx, 0, 0});
        runtime.Tick(0.1);
    }
    Runtime runtime;
};

TEST_F(TrailTest, PointsAreLaidByDistanceAndExpireAfterTheirTime) {
    for (int i = 0; i < 4; ++i) Step(1.0f);
    EXPECT_EQ(trail->positionCount(), 4);
    EXPECT_FLOAT_EQ(trail->GetPosition(0).x, 1.0f);
    EXPECT_FLOAT_EQ(trail->GetPosition(3).x, 4.0f);
    Step(0.05f);  // too close to the last point
    EXPECT_EQ(trail->positionCount(), 4);
    // The last point was laid one tick before this loop, so it is 0.6 s old at the end, past the
    // 0.5 s limit.
    for (int i = 0; i < 5; ++i) Step(0.0f);  // standing still: everything expires
    EXPECT_EQ(trail->positionCount(), 0);

    trail->SetEmitting(false);
    Step(1.0f);
    EXPECT_EQ(trail->positionCount(), 0);
    trail->SetEmitting(true);
    Step(1.0f);
    EXPECT_EQ(trail->positionCount(), 1);
    trail->Clear();
    EXPECT_EQ(trail->positionCount(), 0);
}

TEST_F(TrailTest, FullRingDropsTheOldestWithoutAllocating) {
    // A long lifetime rules out expiry, so only the ring's capacity can remove points.
    trail->SetTime(100.0f);
    const int capacity = trail->capacity();
    for (int i = 0; i < capacity; ++i) Step(1.0f);
    testing_support::AllocationScope scope;
    for (int i = 0; i < 10; ++i) Step(1.0f);
    EXPECT_EQ(scope.allocations(), 0);
    EXPECT_EQ(trail->positionCount(), capacity);
    // Ten extra steps pushed out the points at x 1 to 10.
    EXPECT_FLOAT_EQ(trail->GetPosition(0).x, 11.0f);
    EXPECT_FLOAT_EQ(trail->GetPosition(capacity - 1).x, static_cast<float>(capacity + 10));
}

TEST_F(TrailTest, WhileNothingDrawsNoPointsAreLaid) {
    runtime.Service<RenderRegistry>().SetDrawn(false);
    for (int i = 0; i < 3; ++i) Step(1.0f);
    EXPECT_EQ(trail->positionCount(), 0);
    runtime.Service<RenderRegistry>().SetDrawn(true);
    // Only this step's point appears; the three units moved undrawn are not filled in.
    Step(1.0f);
    EXPECT_EQ(trail->positionCount(), 1);
}

}  // namespace
