/*
 * Instantiates the track prop templates by themselves, then places some of them in a level, to
 * check that they load without complaints and that their references resolve. References within a
 * template have to point at the instance's own parts, while references between props come from
 * overrides in the level.
 */
#include "engine/core/log.h"
#include "engine/core/template.h"
#include "engine/fx/trail_renderer.h"
#include "engine/graphics/mesh_renderer.h"
#include "game/track/blink_controller.h"
#include "game/track/car_move_controller.h"
#include "game/track/rotation_behaviour.h"
#include "game/track/trail_detector.h"
#include "tests/track/track_fixture.h"

using namespace track_test;

namespace {
class PropTemplates : public TrackTest {};
}  // namespace

TEST_F(PropTemplates, EveryPropTemplateBuildsCleanly) {
    for (const char* name : {"props/Car", "props/CarGate", "props/SpinningPickup", "props/BlinkWall", "props/TrailGate"}) {
        SCOPED_TRACE(name);
        // A fresh capture for each template keeps one prop's messages from being blamed on the
        // next.
        LogCapture capture;
        const Template* source = Template::Load(name);
        ASSERT_NE(source, nullptr);
        GameObject* prop = runtime.Instantiate(*source);
        ASSERT_NE(prop, nullptr);
        // Messages are read only after two frames, so complaints raised while the prop starts and
        // updates are included. Missing splines are tolerated because a prop on its own has no
        // road to refer to.
        Run(2);
        for (const LogEntry& e : capture.entries())
            if (e.level != LogLevel::Info && e.message.find("Unassigned spline") == std::string::npos)
                ADD_FAILURE() << e.message;
        runtime.Destroy(prop);
        // Destruction takes effect at the end of a frame, so this tick removes the prop before the
        // next one is built.
        Run(1);
    }
}

TEST_F(PropTemplates, AGatePlacedInALevelReleasesTheCarItNames) {
    GameObject* level = Build(R"({"name": "Level", "children": [
        {"name": "Road", "id": "road", "components": [{"type": "SplineComponent",
          "_controlPoints": [[0, 0, 0], [0, 0, 100], [100, 0, 100], [100, 0, 0]]}]},
        {"name": "RedCar", "id": "car", "template": "props/Car",
         "overrides": [{"type": "CarMoveController", "_spline": {"ref": "road"}, "_distance": 40}]},
        {"name": "Gate", "template": "props/CarGate", "position": [60, 0, 50],
         "overrides": [{"type": "CarMoveTrigger", "_cars": [{"ref": "car"}]}]},
        {"name": "Wall", "template": "props/BlinkWall", "position": [80, 0, 50]}]})");
    ASSERT_NE(level, nullptr);
    auto* car = level->transform()->Find("RedCar")->gameObject()->GetComponent<CarMoveController>();
    Rigidbody* rider = BuildMover("Rider", {50, 1, 50});
    Run(1);
    // The idle check after one frame shows that building the level releases nothing, so the later
    // movement must come from the rider reaching the gate.
    EXPECT_FALSE(car->CanMove());

    Glide(rider, 50, 60, 10);
    EXPECT_TRUE(car->CanMove());
    // Eight frames make one second of driving, enough to move past 40 but well within the run
    // time.
    Run(8);
    EXPECT_GT(car->CurrentDistance(), 40.0f) << "driving from the distance the level gave it";

    auto* wall = level->transform()->Find("Wall")->gameObject()->GetComponent<BlinkController>();
    EXPECT_EQ(wall->gameObject()->GetComponent<MeshRenderer>()->sharedMaterial(), wall->WallMaterialInstance())
        << "the template's wall references its own renderer";
}
