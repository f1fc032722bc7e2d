/*
 * Defines the window the fixture's tests share, and the helpers that save a test's picture and set
 * up its tagged camera.
 */
#include "tests/render/render_fixture.h"

#include "engine/camera/camera.h"
#include <cstdlib>
#include <filesystem>

#include "engine/core/transform.h"
#include "engine/render/png_file.h"

namespace render_test {

// Made and released once per test suite, so the context outlasts each test's renderer.
std::unique_ptr<Window> RenderFixture::window_;

void RenderFixture::SavePictureForReview() const {
    const char* folder = std::getenv("SKATER_RENDER_TEST_PICTURES");
    if (!folder || !*folder) return;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Named by test alone, so every Frames call of one test writes to the same path.
    const std::string name = std::string(info->test_suite_name()) + "." + info->name() + ".png";
    std::string error;
    // A failed write marks the test failed but lets it run on.
    if (!WritePng(std::filesystem::path(folder) / name, kWidth, kHeight, pixels_, &error)) ADD_FAILURE() << error;
}

GameObject* RenderFixture::MakeCamera(Vector3 position, Vector3 euler, Color background) {
    GameObject* o = GameObject::Create("Main Camera");
    o->SetTag("MainCamera");
    o->transform()->SetPosition(position);
    o->transform()->SetEulerAngles(euler);
    Camera* camera = o->AddComponent<Camera>();
    camera->SetBackgroundColor(background);
    return o;
}

}  // namespace render_test
