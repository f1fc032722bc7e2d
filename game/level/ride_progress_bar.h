#pragma once
// A thin bar on the game's HUD while the rider rides: it fills from the
// start line to the finish and names the level being played. It appears
// when the run starts and fades away when the level ends (finish or fall),
// so the menu and the end screens stay clear. It only reads the level and
// the rider; nothing it does changes the ride.
//
// The finish is the object tagged "Finish" inside the active level; its
// place on the track is where the track passes nearest to it. The ridden
// share is measured along the closed track from where the run started.
#include <string>

#include "engine/core/field_codecs.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"

class GameManager;
class PlayerController;

class RideProgressBar : public engine::Component {
    ENGINE_COMPONENT(RideProgressBar)
public:
    static constexpr std::string_view kLevelFormat = "Level {0}";

    RideProgressBar() = default;

    // 0 at the start line, 1 at the finish; 0 before a run has started.
    float progress() const { return progress_; }
    // The finish's distance along the track; negative when the level has
    // no finish.
    float finishDistance() const { return finishDistance_; }

    static void DeclareFields(engine::Fields<RideProgressBar>& f);

protected:
    void Start() override;
    // After the frame's routines and physics: the run that started this
    // frame shows at once.
    void LateUpdate() override;

private:
    // Takes the start and finish of the run that has just begun.
    void BeginRun(const GameManager& level, const PlayerController& rider);
    void ShowLevelNumber(int number);

    engine::Ref<engine::CanvasGroup> _group;
    engine::Ref<engine::Image> _fill;
    engine::Ref<engine::Text> _levelText;
    float _fadeSeconds = 0.25f;

    bool riding_ = false;
    float startDistance_ = 0.0f;
    float finishDistance_ = -1.0f;
    float progress_ = 0.0f;
    int shownLevel_ = -1;
    std::string label_;
};
