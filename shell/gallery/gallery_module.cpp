/*
 * Keeps the player's progress through the level list and writes it to disk after each change.
 * Awake reads the record, SetConfiguration supplies the levels it refers to, and from then on
 * IncrementActiveLevel and SubmitScore move it forward. The passed levels and scores exist twice:
 * as parallel lists in saveData, which are saved, and as the map levelHighscores, from which the
 * cells are drawn, so code that changes one must change the other. completedLevelCount and
 * playingRandomLevels are not saved but derived from the record and the configuration.
 */
#include "shell/gallery/gallery_module.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "engine/core/component_registry.h"
#include "engine/core/object.h"
#include "engine/ui/button.h"
#include "engine/ui/graphic.h"
#include "engine/ui/layout_group.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_rect.h"
#include "shell/gallery/gallery_item.h"
#include "engine/core/field_codecs.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/storage/data_folder.h"

namespace MorvaneNamespace {

ENGINE_REGISTER_COMPONENT(GalleryModule);

namespace {

// Stops at INT_MAX, because signed overflow is undefined and the saved counters would otherwise
// turn negative.
int Increment(int value) { return value < INT_MAX ? value + 1 : value; }

int ClampToInt(long long value) { return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX)); }

}  // namespace

GalleryModule::GalleryModule() { levelHighscores.reserve(32); }

void GalleryModule::DeclareFields(engine::Fields<GalleryModule>& f) {
    f("galleryItemTemplate", &GalleryModule::galleryItemTemplate)("itemsScrollView", &GalleryModule::itemsScrollView)(
        "itemsHolder", &GalleryModule::itemsHolder)("closeButton", &GalleryModule::closeButton)(
        "playButton", &GalleryModule::playButton)("selectedItemHighlight", &GalleryModule::selectedItemHighlight)(
        "m_lockedItemColor", &GalleryModule::m_lockedItemColor)(
        "activeItemBackgroundColor", &GalleryModule::activeItemBackgroundColor);
}

// The record has to be loaded before SetConfiguration runs: that call looks up the saved active
// level and writes saveData back, so with a record not yet loaded it would replace the file with
// default progress.
void GalleryModule::Awake() {
    WireScreenButtons();
    LoadSettings();
}

std::filesystem::path GalleryModule::SavePath() { return engine::DataFolder::Path() / kGallerySaveFileName; }

// The result of the save is not passed on and exceptions end here, so a failed write never
// interrupts play; the progress stays in memory and goes out with the next save.
void GalleryModule::SaveSettingsInternal(const SaveData& data) {
    try {
        SaveGallerySaveData(SavePath(), data);  // a failure is logged there
    } catch (const std::exception& e) {
        engine::Log::Exception(e);
    }
}

GalleryModule::SaveData GalleryModule::LoadSettingsInternal() {
    SaveData data;
    try {
        data = LoadGallerySaveData(SavePath());
    } catch (const std::exception& e) {
        engine::Log::Exception(e);
        return SaveData{};
    }
    // The scores run parallel to the passed levels; only another writer
    // could break that, and a passed level then keeps a score of 0.
    if (data.highscores.size() != data.passedLevels.size()) {
        engine::Log::Warning(SavePath().string() + ": " + std::to_string(data.passedLevels.size()) +
                             " passed levels but " + std::to_string(data.highscores.size()) +
                             " scores; the lists are evened out");
        // Missing scores are filled in and surplus ones dropped: 3 passed levels with 2 scores
        // give the third a 0, while a fourth score would be cut off. Lookups elsewhere use an
        // index found in passedLevels on highscores without a further check.
        data.highscores.resize(data.passedLevels.size(), 0);
    }
    return data;
}

void GalleryModule::LoadSettings() {
    saveData = LoadSettingsInternal();
    levelHighscores.clear();
    // The index runs over highscores but also reads passedLevels, which relies on the equal
    // lengths LoadSettingsInternal ensures.
    for (size_t i = 0; i < saveData.highscores.size(); ++i) levelHighscores[saveData.passedLevels[i]] = saveData.highscores[i];
}

void GalleryModule::SetConfiguration(std::shared_ptr<GalleryConfiguration> newConfiguration) {
    if (!newConfiguration || newConfiguration == configuration) return;
    // The screen rebuilds its cells at the next opening.
    DestroyCells();
    initialized = false;
    configuration = std::move(newConfiguration);
    auto& levels = configuration->Levels();
    if (!levels.empty()) {
        // Numbers the levels by position. SetActiveLevel below and the cell refresh take Index as
        // the place in the list, so this has to come first.
        for (size_t i = 0; i < levels.size(); ++i) levels[i].Index = static_cast<int>(i);
        // Height over width of the first icon stands for all cells: 150 by 100 gives 1.5. Without
        // a size the previous ratio stays.
        if (levels.front().Icon.HasSize()) itemAspectRatio = levels.front().Icon.height / levels.front().Icon.width;
    }
    SetActiveLevel(saveData.activeLevelID.value_or(std::string()));
    completedLevelCount = CountCompletedLevels();
    playingRandomLevels = completedLevelCount >= NumberOfLevels();
}

// Walks the configured levels rather than taking the size of passedLevels, which may hold
// identifiers this configuration lacks: with A, B and X passed and A, B and C configured the count
// is 2.
int GalleryModule::CountCompletedLevels() const {
    if (!configuration) return 0;
    int count = 0;
    for (const LevelHolder& level : configuration->Levels())
        if (std::find(saveData.passedLevels.begin(), saveData.passedLevels.end(), level.ID) != saveData.passedLevels.end())
            ++count;
    return count;
}

// Serves as a divisor throughout, so it must not be 0, which is what CheckpointsPerStage returns
// without a configuration.
int GalleryModule::StageLength() const { return std::max(1, CheckpointsPerStage()); }

void GalleryModule::SetActiveLevel(std::string_view levelID) {
    if (!configuration || configuration->Levels().empty()) return;
    const LevelHolder* level = (*this)[levelID];
    if (!level) {
        const int last = NumberOfLevels() - 1;
        // The saved index may come from a longer list: index 9 with 6 levels becomes 5.
        level = &configuration->Levels()[static_cast<size_t>(std::clamp(saveData.activeLevelIndex, 0, last))];
    }
    saveData.activeLevelIndex = level->Index;
    saveData.activeLevelID = level->ID;
    // With stages of 5, level index 7 sits at checkpoint 2 and index 9 at checkpoint 4, the bonus
    // place. In random mode an ordinary level leaves the checkpoint alone, since there the
    // position in the list says nothing about progress in the stage; a bonus level still sets it.
    const int c = level->Index % StageLength();
    if ((configuration->HasBonusLevels && c + 1 == configuration->CheckpointsPerLevel) || !playingRandomLevels)
        saveData.checkpoint = c;
    SaveSettingsInternal(saveData);
}

void GalleryModule::IncrementActiveLevel() {
    if (!configuration || configuration->Levels().empty()) {
        engine::Log::Error("Call SetConfiguration before moving on to the next level!", this);
        return;
    }
    const int p = StageLength();
    // A stored checkpoint outside the stage (another writer) is folded in.
    saveData.checkpoint = ((saveData.checkpoint % p + p) % p + 1) % p;
    if (saveData.checkpoint == 0) saveData.stage = Increment(saveData.stage);

    const int count = NumberOfLevels();
    // The random draw gets the checkpoint already advanced above, because that decides whether a
    // bonus level is due. In order, the last of 10 levels is followed by (9 + 1) % 10 = 0.
    const int next = playingRandomLevels ? DrawRandomLevel(saveData.checkpoint)
                                         : (std::clamp(saveData.activeLevelIndex, 0, count - 1) + 1) % count;
    saveData.activeLevelIndex = next;
    saveData.activeLevelID = configuration->Levels()[static_cast<size_t>(next)].ID;
    saveData.totalPlayedLevelCount = Increment(saveData.totalPlayedLevelCount);
    SaveSettingsInternal(saveData);
}

// Uniform over the allowed levels other than the current one; the current
// one stays when it is the only level allowed.
int GalleryModule::DrawRandomLevel(int checkpointAfter) const {
    const int count = NumberOfLevels();
    const int current = saveData.activeLevelIndex;
    const int p = StageLength();
    // Only whole stages take part when there are bonus levels. With 12 levels in stages of 5 there
    // are 2 stages: a bonus draw picks from 4 and 9, any other from 0 to 3 and 5 to 8, and levels
    // 10 and 11 are left out. With fewer levels than one stage, the draw falls back to the whole
    // list.
    const int stages = count / p;
    std::vector<int> candidates;
    if (configuration->HasBonusLevels && stages > 0) {
        const bool bonus = checkpointAfter == p - 1;
        for (int b = 0; b < stages; ++b) {
            if (bonus) {
                candidates.push_back(b * p + p - 1);
            } else {
                for (int j = 0; j < p - 1; ++j) candidates.push_back(b * p + j);
            }
        }
    } else {
        for (int i = 0; i < count; ++i) candidates.push_back(i);
    }
    std::erase(candidates, current);
    if (candidates.empty()) return std::clamp(current, 0, count - 1);
    return candidates[static_cast<size_t>(engine::Random::Range(0, static_cast<int>(candidates.size())))];
}

void GalleryModule::GetCurrentProgress(int& stage, int& checkpoint) const {
    stage = saveData.stage;
    checkpoint = saveData.checkpoint;
}

void GalleryModule::GetCurrentProgress(int& level) const {
    // One running number over all stages: stage 2 and checkpoint 3 in stages of 5 give 3 + 5 * 2 =
    // 13. The product is formed in long long so that a large stage is clamped instead of
    // overflowing.
    level = ClampToInt(saveData.checkpoint + static_cast<long long>(StageLength()) * saveData.stage);
}

// Only looks ahead and leaves the record as it is: in stages of 5, checkpoint 4 of stage 2 is
// followed by checkpoint 0 of stage 3.
void GalleryModule::GetNextProgress(int& stage, int& checkpoint) const {
    if (saveData.checkpoint + 1 < StageLength()) {
        stage = saveData.stage;
        checkpoint = saveData.checkpoint + 1;
    } else {
        stage = Increment(saveData.stage);
        checkpoint = 0;
    }
}

void GalleryModule::GetNextProgress(int& level) const {
    level = ClampToInt(saveData.checkpoint + static_cast<long long>(StageLength()) * saveData.stage + 1);
}

int GalleryModule::GetHighscore(std::string_view levelID) const {
    const auto found = std::find(saveData.passedLevels.begin(), saveData.passedLevels.end(), levelID);
    if (found == saveData.passedLevels.end()) return -1;
    return saveData.highscores[static_cast<size_t>(found - saveData.passedLevels.begin())];
}

void GalleryModule::SubmitScore(std::string_view levelID, int score) {
    const auto found = std::find(saveData.passedLevels.begin(), saveData.passedLevels.end(), levelID);
    if (found == saveData.passedLevels.end()) {
        // Both lists grow together, so the new score gets the same index as its level.
        saveData.passedLevels.emplace_back(levelID);
        saveData.highscores.push_back(score);
        // Only configured levels count toward playing every level.
        if ((*this)[levelID]) {
            ++completedLevelCount;
            if (completedLevelCount >= NumberOfLevels()) playingRandomLevels = true;
        }
    } else {
        int& best = saveData.highscores[static_cast<size_t>(found - saveData.passedLevels.begin())];
        // An equal or lower score ends here, before the map, the cells and the file are touched.
        if (best >= score) return;
        best = score;
    }
    levelHighscores[std::string(levelID)] = score;
    if (initialized) RefreshCellsAfterScore(levelID, score);
    SaveSettingsInternal(saveData);
}

void GalleryModule::UnlockAllLevels() {
    if (!configuration) {
        // Without the level list this would only forget what was passed.
        engine::Log::Error("Call SetConfiguration before unlocking every level!", this);
        return;
    }
    // The lists are built anew in configuration order, so identifiers the configuration lacks are
    // dropped. Stage, checkpoint and active level keep their values.
    saveData.passedLevels.clear();
    saveData.highscores.clear();
    for (const LevelHolder& level : configuration->Levels()) {
        saveData.passedLevels.push_back(level.ID);
        saveData.highscores.push_back(100);
    }
    SaveSettingsInternal(saveData);
    // The gallery shows the change at once, not only after a restart.
    levelHighscores.clear();
    for (size_t i = 0; i < saveData.passedLevels.size(); ++i) levelHighscores[saveData.passedLevels[i]] = 100;
    completedLevelCount = CountCompletedLevels();
    playingRandomLevels = completedLevelCount >= NumberOfLevels();
    RefreshAllCells();
}

void GalleryModule::ResetSettings() {
    std::error_code ec;
    // Deleting a file that does not exist sets no error. LoadSettings then finds no file and
    // yields the default record; if the deletion failed, it reads the old one back.
    std::filesystem::remove(SavePath(), ec);
    if (ec) engine::Log::Exception("Cannot delete " + SavePath().string() + ": " + ec.message(), this);
    LoadSettings();
    // Start over in memory too: back to the first level, in order.
    completedLevelCount = CountCompletedLevels();
    // Cleared before SetActiveLevel, which takes the checkpoint from the level's position only
    // outside random mode; the real mode is worked out afterwards.
    playingRandomLevels = false;
    if (configuration) {
        SetActiveLevel(saveData.activeLevelID.value_or(std::string()));
        playingRandomLevels = completedLevelCount >= NumberOfLevels();
    }
    RefreshAllCells();
}

int GalleryModule::NumberOfLevels() const {
    return configuration ? static_cast<int>(configuration->Levels().size()) : 0;
}

int GalleryModule::ActiveLevelIndex() const { return configuration ? saveData.activeLevelIndex : 0; }

const GalleryModule::LevelHolder* GalleryModule::ActiveLevel() const { return (*this)[ActiveLevelIndex()]; }

const GalleryModule::LevelHolder* GalleryModule::operator[](int index) const {
    if (index < 0 || index >= NumberOfLevels()) return nullptr;
    return &configuration->Levels()[static_cast<size_t>(index)];
}

const GalleryModule::LevelHolder* GalleryModule::operator[](std::string_view levelID) const {
    if (!configuration) return nullptr;
    for (const LevelHolder& level : configuration->Levels())
        if (level.ID == levelID) return &level;
    return nullptr;
}

// Goes by the checkpoint, not by the active level's position in the list.
bool GalleryModule::PlayingBonusLevel() const {
    return configuration && configuration->HasBonusLevels && saveData.checkpoint + 1 == configuration->CheckpointsPerLevel;
}

}  // namespace MorvaneNamespace
