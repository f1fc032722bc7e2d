// The world drawn smaller than the picture: the sizes chosen for a budget,
// and that a world drawn at half size still shows each object where the
// camera projects it, stretched over the whole picture.
#include <iterator>
#include <utility>
#include <vector>

#include "engine/camera/camera.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/mesh_renderer.h"
#include "engine/core/transform.h"
#include "engine/render/world_resolution.h"
#include "tests/render/render_fixture.h"

namespace render_test {
namespace {

// Runs WorldPictureSize over a table of pictures. The two numbers in braces are the budget in
// megapixels and the smallest scale allowed. A 720 x 1280 picture has 921,600 pixels against a
// budget of 450,000, so both sides shrink by sqrt(0.488) = 0.699, to 503 x 894.
TEST(WorldResolution, TheWorldsPictureFitsTheBudgetWithinItsFloor) {
    struct Case {
        const char* name;
        WorldResolution resolution;
        int width, height;
        int expectedWidth, expectedHeight;
    };
    const Case cases[] = {
        {"within the budget: full size", {0.45f, 0.5f}, 540, 830, 540, 830},
        {"a phone portrait window", {0.45f, 0.5f}, 720, 1280, 503, 894},
        {"landscape keeps its shape", {0.45f, 0.5f}, 1280, 720, 894, 503},
        {"a huge screen stops at the floor", {0.45f, 0.5f}, 2160, 3840, 1080, 1920},
        {"no budget: full size", {0.0f, 0.5f}, 2160, 3840, 2160, 3840},
        {"a floor of 1: full size", {0.45f, 1.0f}, 2160, 3840, 2160, 3840},
        {"an empty picture is one pixel", {0.45f, 0.5f}, 0, -3, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PixelSize size = WorldPictureSize(c.resolution, c.width, c.height);
        EXPECT_EQ(size.width, c.expectedWidth);
        EXPECT_EQ(size.height, c.expectedHeight);
        // The budget binds only where the floor did not stop the scale and the picture really
        // shrank. The 2160 x 3840 case ends at 1080 x 1920, about 2.07 million pixels, well over
        // the 450,000 asked for.
        if (WorldScale(c.resolution, c.width, c.height) > c.resolution.minScale && size.width < c.width) {
            EXPECT_LE(static_cast<double>(size.width) * size.height, c.resolution.maxMegapixels * 1e6);
        }
    }
}

using WorldResolutionPictureTest = RenderFixture;

TEST_F(WorldResolutionPictureTest, AWorldDrawnAtHalfSizeStillPutsShapesWhereTheCameraProjectsThem) {
    Camera* camera = MakeCamera({0, 3, -6}, {15, 10, 0}, {0.1f, 0.1f, 0.1f, 1})->GetComponent<Camera>();
    camera->SetFieldOfView(50);
    struct Shape {
        Color color;
        Vector3 position;
        bool (*looksRight)(Rgba);
    };
    const Shape shapes[] = {
        {{1, 0, 0, 1}, {-0.2f, 0.5f, 1}, IsRed},
        {{0, 1, 0, 1}, {1.5f, 0.3f, 5}, IsGreen},
        {{0, 0, 1, 1}, {3.5f, 1, 8}, IsBlue},
    };
    for (const Shape& s : shapes) {
        GameObject* o = GameObject::Create("Shape");
        o->transform()->SetPosition(s.position);
        auto* r = o->AddComponent<MeshRenderer>();
        r->SetMesh(Mesh::Box({0.6f, 0.6f, 0.6f}));
        r->SetColor(s.color);
    }
    const std::pair<int, int> corners[] = {{0, 0}, {kWidth - 1, 0}, {0, kHeight - 1}, {kWidth - 1, kHeight - 1}};
    // A budget of zero means full size, so this frame gives the corner pixels to compare with.
    // They are copied out before the next frame redraws the picture.
    renderer_->SetWorldResolution({0.0f, 0.5f});
    Frames(1);
    std::vector<Rgba> fullCorners;
    for (const auto& [x, y] : corners) fullCorners.push_back(At(x, y));

    // A budget of 10,000 pixels is small enough for the floor of 0.5 to decide, as the next two
    // asserts confirm. Without them the rest could pass on a world still drawn at full size.
    renderer_->SetWorldResolution({0.01f, 0.5f});
    Frames(1);
    ASSERT_EQ(renderer_->worldSize().width, kWidth / 2);
    ASSERT_EQ(renderer_->worldSize().height, kHeight / 2);
    ASSERT_EQ(renderer_->width(), kWidth) << "the picture itself keeps its size";
    for (const Shape& s : shapes) {
        const Vector3 screen = camera->WorldToScreenPoint(s.position);
        SCOPED_TRACE(testing::Message() << "at " << screen.x << ", " << screen.y);
        // A depth of zero or less would put the shape behind the camera, where the projected x and
        // y do not tell where it is drawn.
        ASSERT_GT(screen.z, 0);
        EXPECT_TRUE(s.looksRight(AtScreen(screen.x, screen.y)));
    }
    // Stretched over the whole picture: every corner shows what it shows
    // with the world drawn at full size.
    for (size_t i = 0; i < std::size(corners); ++i) {
        const Rgba c = At(corners[i].first, corners[i].second);
        SCOPED_TRACE(testing::Message() << "corner " << corners[i].first << ", " << corners[i].second);
        // Eight levels per channel leave room for small differences brought in by the stretching.
        EXPECT_NEAR(c.r, fullCorners[i].r, 8);
        EXPECT_NEAR(c.g, fullCorners[i].g, 8);
        EXPECT_NEAR(c.b, fullCorners[i].b, 8);
    }
}

}  // namespace
}  // namespace render_test
