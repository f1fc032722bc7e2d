#pragma once
// The shell's level gallery (Morvane::Gallery()): the levels in play order,
// the active level, the levels passed with their best scores (percentages),
// the number of levels played and the stage/checkpoint position, kept in
// "levels.dat" in the data folder.
//
// Levels are played in configuration order, wrapping around, until every
// level has been passed once; from then on the next level is drawn at
// random (never the current one). A stage is a run of CheckpointsPerStage
// consecutive levels; with bonus levels the last level of each stage is a
// bonus level, and in random mode only a stage's last checkpoint draws one.
//
// The gallery screen is the interface element GalleryMenu: a grid with a
// cell per level (icon, best score, padlock), a highlight on the selected
// cell, a play button and an optional close button. The interface module
// calls OnGalleryOpening when it shows GalleryMenu. Play hands the chosen
// level to the host through OnGalleryPlayButtonClicked; the gallery itself
// neither loads levels nor changes the active level. The screen's members
// live in gallery_screen.cpp.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/math/color.h"
#include "shell/gallery/gallery_configuration.h"
#include "shell/gallery/gallery_save_data.h"
#include "shell/gallery/play_button_clicked_delegate.h"

namespace engine {
class Button;
class GridLayoutGroup;
class RectTransform;
class ScrollRect;
}  // namespace engine

namespace MorvaneNamespace {

class GalleryItem;

class GalleryModule : public engine::Component {
    ENGINE_COMPONENT(GalleryModule)
public:
    using SaveData = GallerySaveData;
    using LevelHolder = GalleryConfiguration::LevelHolder;

    GalleryModule();

    // The interface module calls this when it shows GalleryMenu: builds the
    // cells at the first opening after a configuration, then refreshes the
    // buttons and backgrounds and selects the active level.
    void OnGalleryOpening();

    // Asked to play the level chosen on the screen; true means the host is
    // starting it (the last handler's answer counts).
    PlayButtonClickedDelegate OnGalleryPlayButtonClicked;

    // Applies a configuration (nothing for none or the one already
    // applied): the saved active level is found again by identifier, the
    // completion count and the play mode are recomputed, the file is written.
    void SetConfiguration(std::shared_ptr<GalleryConfiguration> configuration);
    const GalleryConfiguration* Configuration() const { return configuration.get(); }

    // Makes the level with this identifier active, or, when none has it,
    // the one at the saved index (clamped). Writes the file.
    void SetActiveLevel(std::string_view levelID);
    // Moves on to the next level (the next in order, or a random one) and
    // to the next checkpoint. Writes the file.
    void IncrementActiveLevel();

    void GetCurrentProgress(int& stage, int& checkpoint) const;
    void GetCurrentProgress(int& level) const;
    void GetNextProgress(int& stage, int& checkpoint) const;
    void GetNextProgress(int& level) const;

    // Best score of a passed level, or -1 for one never passed.
    int GetHighscore(std::string_view levelID) const;
    // Records a pass; the file is written only when the score is a first
    // pass or beats the stored best.
    void SubmitScore(std::string_view levelID, int score);
    // Every configured level passed with 100.
    void UnlockAllLevels();
    // Deletes the save file and starts over from a default record.
    void ResetSettings();

    int NumberOfLevels() const;
    int ActiveLevelIndex() const;
    const LevelHolder* ActiveLevel() const;
    // The level at a position, or null outside the list.
    const LevelHolder* operator[](int index) const;
    // The level with an identifier, or null when none has it.
    const LevelHolder* operator[](std::string_view levelID) const;
    int CompletedLevelCount() const { return completedLevelCount; }
    int TotalPlayedLevelCount() const { return saveData.totalPlayedLevelCount; }
    int CheckpointsPerStage() const { return configuration ? configuration->CheckpointsPerLevel : 0; }
    bool PlayingBonusLevel() const;
    bool PlayingRandomLevels() const { return playingRandomLevels; }
    float ItemAspectRatio() const { return itemAspectRatio; }
    const SaveData& SaveRecord() const { return saveData; }

    engine::Color LockedItemColor() const { return m_lockedItemColor; }

    // For tests and tools: the screen's cells (built at the first opening)
    // and the selected one.
    const std::vector<engine::Ref<GalleryItem>>& GalleryItems() const { return galleryItems; }
    GalleryItem* SelectedItem() const;

    static std::filesystem::path SavePath();
    static void SaveSettingsInternal(const SaveData& data);
    static SaveData LoadSettingsInternal();

    static void DeclareFields(engine::Fields<GalleryModule>& f);

protected:
    void Awake() override;

private:
    // --- Screen (gallery_screen.cpp) ---
    void WireScreenButtons();
    void BuildCells();
    void DestroyCells();
    void OnGalleryItemClicked(GalleryItem* item);
    void OnPlayButtonClicked();
    void OnCloseButtonClicked();
    void PlayFailedFeedback();
    // Refreshes a built cell after a new best score (and unlocks the next).
    void RefreshCellsAfterScore(std::string_view levelID, int score);
    // Re-reads every built cell's score and lock from the score map.
    void RefreshAllCells();
    // A level's score as its cell shows it: the best score when passed,
    // 0 when playable (the first level, or the one after a passed level),
    // -1 when locked.
    int CellScore(int index) const;

    void LoadSettings();
    int CountCompletedLevels() const;
    int StageLength() const;  // checkpoints per stage, at least 1
    int DrawRandomLevel(int checkpointAfter) const;

    // Authored screen settings; the cell template is a name under templates/.
    std::string galleryItemTemplate;
    engine::Ref<engine::ScrollRect> itemsScrollView;
    engine::Ref<engine::GridLayoutGroup> itemsHolder;
    engine::Ref<engine::Button> closeButton;
    engine::Ref<engine::Button> playButton;
    engine::Ref<engine::RectTransform> selectedItemHighlight;
    engine::Color m_lockedItemColor{0.5f, 0.5f, 0.5f, 1.0f};
    engine::Color activeItemBackgroundColor{1.0f, 0.92f, 0.55f, 1.0f};

    // Run time.
    bool initialized = false;
    float itemAspectRatio = 1.0f;
    int completedLevelCount = 0;
    bool playingRandomLevels = false;
    std::shared_ptr<GalleryConfiguration> configuration;
    SaveData saveData;
    std::unordered_map<std::string, int> levelHighscores;
    std::vector<engine::Ref<GalleryItem>> galleryItems;
    engine::Ref<GalleryItem> selectedItem;
};

}  // namespace MorvaneNamespace
