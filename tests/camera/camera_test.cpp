/*
 * Checks the camera's projections and the virtual camera rigs that steer it. The base fixture
 * makes a tagged main camera on a 1280 by 720 screen, and the derived one adds a rider and a rig
 * that follows and looks at it. Rig tests move the rider or change rig settings, tick the runtime,
 * and read the result from the main camera, because a rig has no effect there until a frame has
 * run.
 */
#include <gtest/gtest.h>

#include "engine/camera/camera.h"
#include "engine/camera/virtual_camera.h"
#include "engine/core/runtime.h"

using namespace engine;

namespace {

void ExpectNear(Vector3 a, Vector3 b, float eps = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

class CameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The expected aspect and pixel positions in the tests depend on this size.
        runtime.input().SetScreenSize(1280, 720);
        GameObject* go = GameObject::Create("Main Camera");
        go->SetTag("MainCamera");
        camera = go->AddComponent<Camera>();
    }
    Runtime runtime;
    Camera* camera = nullptr;
};

TEST_F(CameraTest, MainCameraIsTheTaggedOne) {
    GameObject::Create("Other")->AddComponent<Camera>();
    EXPECT_EQ(Camera::main(), camera);
    camera->SetEnabled(false);
    // The other camera is enabled but untagged, and it is not used as a fallback.
    EXPECT_EQ(Camera::main(), nullptr);
}

TEST_F(CameraTest, WorldToScreenRoundTripsInBothProjections) {
    camera->transform()->SetPositionAndRotation({1, 2, -5}, Quaternion::Euler(10, 30, 0));
    EXPECT_FLOAT_EQ(camera->aspect(), 1280.0f / 720.0f);
    for (bool ortho : {false, true}) {
        camera->SetOrthographic(ortho);
        for (Vector3 p : {Vector3{0, 0, 0}, Vector3{3, -1, 4}, Vector3{-2, 5, 10}}) {
            const Vector3 screen = camera->WorldToScreenPoint(p);
            // The round trip works because the screen point keeps the distance from the camera in
            // z; x and y alone would only give a line of points.
            ExpectNear(camera->ScreenToWorldPoint(screen), p);
        }
    }
    // A point straight ahead lands in the screen's centre at its distance.
    camera->SetOrthographic(false);
    const Vector3 ahead = camera->transform()->position() + camera->transform()->forward() * 7.0f;
    ExpectNear(camera->WorldToScreenPoint(ahead), {640, 360, 7});
    // The top edge of the view at distance d is d * tan(fov / 2) above the axis.
    camera->transform()->SetPositionAndRotation({0, 0, 0}, Quaternion::identity());
    // The 30 degrees is half of the default field of view, so the top edge at distance 2 is 2 *
    // tan(30°), about 1.155, above the axis.
    ExpectNear(camera->ViewportToWorldPoint({0.5f, 1.0f, 2.0f}), {0, 2.0f * std::tan(30.0f * Mathf::Deg2Rad), 2});
}

class RigTest : public CameraTest {
protected:
    void SetUp() override {
        // The base set-up comes first because the rig drives the main camera made there.
        CameraTest::SetUp();
        target = GameObject::Create("Rider")->transform();
        rig = GameObject::Create("Rig")->AddComponent<VirtualCamera>();
        rig->m_Follow = target;
        rig->m_LookAt = target;
        rig->transposer().m_FollowOffset = {0, 2, -5};
    }
    Transform* target = nullptr;
    VirtualCamera* rig = nullptr;
};

TEST_F(RigTest, FollowOffsetIsInTheTargetsFrameAndDrivesTheMainCamera) {
    target->SetPositionAndRotation({10, 0, 0}, Quaternion::Euler(0, 90, 0));  // facing +x
    rig->m_Lens.FieldOfView = 42.0f;
    runtime.Tick(1.0 / 60);
    // The rider's yaw of 90 degrees turns "5 behind" from -z to -x, so the camera sits at 10 - 5 =
    // 5 on x. The first tick puts it there at once, with no damping from where it was.
    ExpectNear(camera->transform()->position(), {5, 2, 0});
    EXPECT_FLOAT_EQ(camera->fieldOfView(), 42.0f);
    // Looking at the rider.
    const Vector3 toRider = (target->position() - camera->transform()->position()).normalized();
    ExpectNear(camera->transform()->forward(), toRider);
}

TEST_F(RigTest, DampingClosesTheGapGraduallyAndZeroDampingSnaps) {
    runtime.Tick(1.0 / 60);
    target->SetPosition({0, 0, 10});
    // The goal is now z = 10 - 5 = 5, and one damped tick must end strictly between the old place
    // and the new one.
    runtime.Tick(1.0 / 60);
    const float z = camera->transform()->position().z;
    EXPECT_GT(z, -5.0f);
    EXPECT_LT(z, 5.0f);
    for (int i = 0; i < 120; ++i) runtime.Tick(1.0 / 60);  // two damping times
    EXPECT_NEAR(camera->transform()->position().z, 5.0f, 1e-3f);

    rig->transposer().m_ZDamping = 0.0f;
    target->SetPosition({0, 0, 20});
    runtime.Tick(1.0 / 60);
    EXPECT_NEAR(camera->transform()->position().z, 15.0f, 1e-4f);
}

TEST_F(RigTest, NoiseGainsZeroMeansNoShakeAndShakeIsDeterministic) {
    // Damping is off so that it neither smooths the shake nor adds movement of its own.
    rig->transposer().m_XDamping = rig->transposer().m_YDamping = rig->transposer().m_ZDamping = 0.0f;
    rig->m_AimDamping = 0.0f;
    rig->noise().m_NoiseProfile.position[0] = {0.5f, 2.0f};
    rig->noise().m_AmplitudeGain = 0.0f;
    rig->noise().m_FrequencyGain = 0.0f;
    for (int i = 0; i < 30; ++i) {
        runtime.Tick(1.0 / 60);
        ExpectNear(camera->transform()->position(), {0, 2, -5}, 1e-5f);
    }
    rig->noise().m_AmplitudeGain = 1.1f;
    rig->noise().m_FrequencyGain = 0.8f;
    float maxShake = 0.0f;
    std::vector<float> xs;
    for (int i = 0; i < 120; ++i) {
        runtime.Tick(1.0 / 60);
        xs.push_back(camera->transform()->position().x);
        maxShake = std::max(maxShake, std::fabs(xs.back()));
    }
    EXPECT_GT(maxShake, 0.02f);
    // The profile's amplitude of 0.5 times the gain of 1.1 is the furthest the shake may push the
    // camera.
    EXPECT_LE(maxShake, 0.5f * 1.1f + 1e-4f);
    // The same noise time gives the same shake.
    for (int i = 0; i < 50; ++i) EXPECT_FLOAT_EQ(GradientNoise(i * 0.37), GradientNoise(i * 0.37));
    // Gradient noise is zero at whole numbers, so sampling only there would never show any
    // movement.
    EXPECT_FLOAT_EQ(GradientNoise(3.0), 0.0f);
}

TEST_F(RigTest, HighestPriorityRigIsLive) {
    VirtualCamera* other = GameObject::Create("Overview")->AddComponent<VirtualCamera>();
    other->transform()->SetPosition({0, 50, 0});
    other->m_Lens.FieldOfView = 30.0f;
    other->m_Priority = 5;
    // The rig's untouched default priority beats 5 here and loses to 20 below.
    runtime.Tick(1.0 / 60);
    EXPECT_TRUE(rig->isLive());
    other->m_Priority = 20;
    runtime.Tick(1.0 / 60);
    EXPECT_TRUE(other->isLive());
    // This rig follows nothing, so the camera takes the rig's own position, and it does so in the
    // first tick after the priority changes.
    ExpectNear(camera->transform()->position(), {0, 50, 0});
    EXPECT_FLOAT_EQ(camera->fieldOfView(), 30.0f);
}

}  // namespace
