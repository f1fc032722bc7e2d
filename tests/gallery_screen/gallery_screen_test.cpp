// The gallery screen through the hub: cells with scores and locks, the
// selection of the active level, play with and without a host, and the
// way back to the main menu.
#include "engine/core/log.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "shell/gallery/gallery_item.h"
#include "tests/shop_screen/screen_hub_fixture.h"

using namespace screen_test;

namespace {

class GalleryScreen : public ScreenHubFixture {
protected:
    void SetUp() override {
        // The base goes first: the gallery configured below is set up there.
        ScreenHubFixture::SetUp();
        const std::vector<std::string> ids = {"l0", "l1", "l2", "l3", "l4", "l5"};
        const std::vector<Sprite> icons(ids.size(), Sprite{"Level", 160, 90});
        gallery->SetConfiguration(GalleryConfiguration::CreateFrom(ids, icons));
    }
    // Showing the menu only starts the opening; the frames let it finish before a test reads cells
    // or taps buttons.
    void Open() {
        ui->Show(UIElementType::GalleryMenu);
        Frames(20);
    }
    // Looked up anew on each call, since a new configuration replaces the cells and an old pointer
    // would not survive that.
    GalleryItem* Cell(int i) const { return gallery->GalleryItems()[static_cast<size_t>(i)].get(); }
    std::string Score(int i) const { return std::string(Under<Text>(*Cell(i), "Caption/Score")->text()); }
    std::string Name(int i) const { return std::string(Under<Text>(*Cell(i), "Caption/Name")->text()); }
    bool Locked(int i) const { return Under(*Cell(i), "Lock")->activeSelf(); }
    Button* Play() const { return Under<Button>(*gallery, "GalleryCanvas/GalleryMenu/Panel/PlayButton"); }
    Button* Close() const { return Under<Button>(*gallery, "GalleryCanvas/GalleryMenu/Panel/CloseButton"); }
    RectTransform* Highlight() const {
        return Under<RectTransform>(*gallery,
                                    "GalleryCanvas/GalleryMenu/Panel/ItemsScrollView/ItemsGrid/SelectedItemHighlight");
    }
};

TEST_F(GalleryScreen, CellsShowBestScoresAndUnlockTheLevelAfterEachPassedOne) {
    struct Case {
        std::vector<std::pair<std::string, int>> passed;
        std::vector<std::string> scores;  // per cell
    };
    // "Score: 0%" is an open level not yet passed, "Score: -" a locked one. A level is open if it
    // is the first, has been passed or follows a passed one. In the last case only l3 is passed:
    // l0 is open as the first, l3 by its own score and l4 as the one after it, while l1, l2 and l5
    // stay locked.
    const Case cases[] = {
        {{}, {"Score: 0%", "Score: -", "Score: -", "Score: -", "Score: -", "Score: -"}},
        {{{"l0", 90}, {"l1", 75}}, {"Score: 90%", "Score: 75%", "Score: 0%", "Score: -", "Score: -", "Score: -"}},
        {{{"l3", 87}}, {"Score: 0%", "Score: -", "Score: -", "Score: 87%", "Score: 0%", "Score: -"}},
    };
    for (const Case& c : cases) {
        // Clears the scores that the previous case submitted; the saved state would otherwise
        // unlock further cells.
        gallery->ResetSettings();
        gallery->SetConfiguration(GalleryConfiguration::CreateFrom(
            std::vector<std::string>{"l0", "l1", "l2", "l3", "l4", "l5"}, std::vector<Sprite>(6, Sprite{"Level", 160, 90})));
        for (const auto& [id, score] : c.passed) gallery->SubmitScore(id, score);
        // Hidden at once, so that Open runs a full opening again instead of finding the menu
        // already shown.
        ui->Hide(UIElementType::GalleryMenu, 0);
        Frames(2);  // the previous configuration's cells go at the end of a frame
        Open();
        ASSERT_EQ(gallery->GalleryItems().size(), 6u);
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE("cell " + std::to_string(i));
            EXPECT_EQ(Score(i), c.scores[static_cast<size_t>(i)]);
            // The lock is derived from the expected text, so one column of the table drives the
            // checks of lock, icon tint and caption alike.
            const bool locked = c.scores[static_cast<size_t>(i)] == "Score: -";
            EXPECT_EQ(Locked(i), locked);
            EXPECT_EQ(Cell(i)->IsUnlocked(), !locked);
            EXPECT_EQ(Under<Image>(*Cell(i), "Icon")->color(), locked ? gallery->LockedItemColor() : Color::white());
            EXPECT_EQ(Name(i), "Level " + std::to_string(i + 1)) << "a level without a name is called by its number";
        }
    }
}

TEST_F(GalleryScreen, CellsCallTheLevelsByTheirConfiguredNames) {
    auto configuration = GalleryConfiguration::CreateFrom(std::vector<std::string>{"l0", "l1", "l2"}, {});
    configuration->Levels()[0].Name = "First Push";
    configuration->Levels()[2].Name = "Night Shift";
    gallery->SetConfiguration(configuration);
    Frames(2);
    Open();
    ASSERT_EQ(gallery->GalleryItems().size(), 3u);
    EXPECT_EQ(Name(0), "First Push");
    // The number is the level's position counted from 1, not a count of the unnamed levels.
    EXPECT_EQ(Name(1), "Level 2");
    EXPECT_EQ(Name(2), "Night Shift");
}

TEST_F(GalleryScreen, OpeningSelectsAndTintsTheActiveLevel) {
    // Passing l0 opens l1, so the active level is not a locked one when the screen opens.
    gallery->SubmitScore("l0", 50);
    gallery->SetActiveLevel("l1");
    Open();
    EXPECT_EQ(gallery->SelectedItem(), Cell(1));
    EXPECT_TRUE(Highlight()->gameObject()->activeSelf());
    EXPECT_EQ(Highlight()->transform()->localPosition(), Cell(1)->transform()->localPosition());
    // Without a layout pass all cells could share one position, and the highlight check above
    // would then hold for any cell.
    EXPECT_NE(Cell(1)->transform()->localPosition(), Cell(0)->transform()->localPosition());
    EXPECT_NE(Cell(1)->Background()->color(), Color::white());
    EXPECT_EQ(Cell(0)->Background()->color(), Color::white());
    // The cells are 100 wide with the icons' aspect.
    EXPECT_FLOAT_EQ(RectTransform::Of(*Cell(0)->gameObject()).rect().width, 100.0f);
    // 100 * 90 / 160 = 56.25.
    EXPECT_FLOAT_EQ(RectTransform::Of(*Cell(0)->gameObject()).rect().height, 100.0f * 90 / 160);

    // A new best while the cells are built shows at once and unlocks the next level.
    gallery->SubmitScore("l1", 64);
    EXPECT_EQ(Score(1), "Score: 64%");
    EXPECT_EQ(Score(2), "Score: 0%");
    EXPECT_FALSE(Locked(2));
}

TEST_F(GalleryScreen, PlayHandsTheChosenLevelToTheHost) {
    Open();
    // No handler: nothing happens, no sound.
    const int positive = Playing("ButtonClickPositive");
    const int negative = Playing("ButtonClickNegative");
    Tap(*Play());
    EXPECT_EQ(Playing("ButtonClickPositive"), positive);
    EXPECT_EQ(Playing("ButtonClickNegative"), negative);
    EXPECT_TRUE(Play()->interactable());

    // A refusing host: failure feedback, both buttons stay usable.
    std::vector<std::string> asked;
    // The returned handle is kept, since it is what removes this handler later on.
    auto refuse = gallery->OnGalleryPlayButtonClicked.Subscribe([&](const GalleryConfiguration::LevelHolder& level) {
        asked.push_back(level.ID);
        return false;
    });
    Tap(*Play());
    // No cell was tapped yet, so the level offered is the one that opening selected: the active
    // level, l0.
    EXPECT_EQ(asked, (std::vector<std::string>{"l0"}));
    EXPECT_EQ(Playing("ButtonClickNegative"), negative + 1);
    EXPECT_EQ(Haptics("Warning"), 1);
    EXPECT_TRUE(Play()->interactable());
    EXPECT_TRUE(Close()->interactable());

    // A locked level cannot be played: the host is not even asked.
    Tap(*Cell(3));
    // A locked cell can still be selected; it is the play button that turns it down.
    EXPECT_EQ(gallery->SelectedItem(), Cell(3));
    Tap(*Play());
    EXPECT_EQ(asked.size(), 1u);
    // The haptics count runs on: one warning from the refusing host, one from the locked level.
    EXPECT_EQ(Haptics("Warning"), 2);

    // An accepting host (the last handler's answer counts) locks both buttons.
    gallery->OnGalleryPlayButtonClicked.Subscribe([&](const GalleryConfiguration::LevelHolder& level) {
        asked.push_back("accepted " + level.ID);
        return true;
    });
    Tap(*Cell(0));
    Tap(*Play());
    // The refusing handler is still subscribed, so only the last entry is compared.
    EXPECT_EQ(asked.back(), "accepted l0");
    EXPECT_FALSE(Play()->interactable());
    EXPECT_FALSE(Close()->interactable());
    EXPECT_GE(Playing("ButtonClickPositive"), positive + 1);
    EXPECT_EQ(gallery->ActiveLevelIndex(), 0);  // the gallery itself changes nothing
    gallery->OnGalleryPlayButtonClicked.Unsubscribe(refuse);

    // Opening again makes them usable.
    ui->Hide(UIElementType::GalleryMenu, 0);
    Open();
    EXPECT_TRUE(Play()->interactable());
    EXPECT_TRUE(Close()->interactable());
}

TEST_F(GalleryScreen, CloseGoesBackToTheMainMenu) {
    Open();
    Tap(*Close());
    EXPECT_FALSE(ui->IsVisible(UIElementType::GalleryMenu));
    // Right after the tap neither menu is visible. The main menu comes with a delay, within the
    // 0.3 s that pass below, so code that runs in between cannot count on a visible menu.
    EXPECT_FALSE(ui->IsVisible(UIElementType::MainMenu));
    Seconds(0.3);
    EXPECT_TRUE(ui->IsVisible(UIElementType::MainMenu));
}

TEST_F(GalleryScreen, OpeningWithoutAConfigurationReturnsToTheMainMenu) {
    LogCapture log;
    // The hub's own gallery is configured in SetUp, so this path needs a second module without a
    // configuration, whose opening handler is called directly.
    GalleryModule* unconfigured = GameObject::Create("Unconfigured")->AddComponent<GalleryModule>();
    ui->Show(UIElementType::GalleryMenu, 0);
    unconfigured->OnGalleryOpening();
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Call SetConfiguration before displaying the Gallery!"));
    EXPECT_FALSE(ui->IsVisible(UIElementType::GalleryMenu));
    // No frame runs between the handler and this check: here the main menu returns at once, unlike
    // after the close button.
    EXPECT_TRUE(ui->IsVisible(UIElementType::MainMenu));
}

}  // namespace
