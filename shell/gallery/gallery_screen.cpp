// The gallery screen: a cell per level, the selection highlight, and the
// play and close buttons. Playing hands the chosen level to the host.
#include <algorithm>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/template.h"
#include "engine/core/transform.h"
#include "engine/services/haptics.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/image.h"
#include "engine/ui/layout_group.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_rect.h"
#include "shell/core/extension_functions.h"
#include "shell/core/morvane.h"
#include "shell/gallery/gallery_item.h"
#include "shell/gallery/gallery_module.h"
#include "shell/services/audio_module.h"
#include "shell/ui/ui_module.h"

namespace MorvaneNamespace {

namespace {

// The height follows from the icon's aspect ratio: a ratio of 1.5 gives cells of 100 by 150.
constexpr float kCellWidth = 100.0f;
constexpr float kMainMenuDelay = 0.25f;

// Clicks are silent when there is no audio module.
void PlayClick(AudioModule::ButtonState state) {
    if (AudioModule* audio = Morvane::Audio()) audio->PlayButtonClickAudio(state);
}

}  // namespace

// Must run only once per module, as Awake does: each call adds another subscription, and a second
// one would make every tap act twice. The handlers capture this, so they must not be called after
// the module is gone.
void GalleryModule::WireScreenButtons() {
    if (engine::Button* play = playButton.get()) play->onClick().Subscribe([this] { OnPlayButtonClicked(); });
    if (engine::Button* close = closeButton.get()) close->onClick().Subscribe([this] { OnCloseButtonClicked(); });
}

GalleryItem* GalleryModule::SelectedItem() const { return selectedItem.get(); }

// A cell may already be gone, hence the null check. Clearing the selection as well keeps the play
// button from starting a level of the previous configuration.
void GalleryModule::DestroyCells() {
    for (const engine::Ref<GalleryItem>& cell : galleryItems) {
        if (GalleryItem* c = cell.get()) {
            c->gameObject()->SetActive(false);  // out of the layout at once
            engine::Runtime::Current().Destroy(c->gameObject());
        }
    }
    galleryItems.clear();
    selectedItem = nullptr;
}

int GalleryModule::CellScore(int index) const {
    const LevelHolder* level = (*this)[index];
    if (!level) return -1;
    // The level's own score comes first, so a passed level stays open even when the one before it
    // was not passed. With A, B and C in order and only A passed with 80, the cells get 80, 0 and
    // -1.
    if (const auto found = levelHighscores.find(level->ID); found != levelHighscores.end()) return found->second;
    if (index == 0) return 0;
    const LevelHolder* previous = (*this)[index - 1];
    return previous && levelHighscores.count(previous->ID) ? 0 : -1;
}

void GalleryModule::BuildCells() {
    const engine::Template* source = nullptr;
    if (galleryItemTemplate.empty() || !itemsHolder)
        engine::Log::Warning("Unassigned gallery item template or items holder in GalleryModule! The gallery shows no levels.",
                             this);
    else
        source = engine::Template::Load(galleryItemTemplate);  // logs what is wrong with it

    const int count = NumberOfLevels();
    // Sized for every level up front, even when no cell can be made. A position in this list is
    // thus the level's index, and the places without a cell hold null, which each reader has to
    // check.
    galleryItems.assign(static_cast<size_t>(count), nullptr);
    for (int i = 0; source && i < count; ++i) {
        engine::GameObject* object = engine::Runtime::Current().Instantiate(*source, itemsHolder->transform());
        GalleryItem* cell = object ? object->GetComponent<GalleryItem>() : nullptr;
        if (!cell) {
            engine::Log::Error("The gallery item template \"" + galleryItemTemplate + "\" has no GalleryItem", this);
            if (object) engine::Runtime::Current().Destroy(object);
            // The same template would fail for each remaining level too, so one error is logged
            // and the rest stay empty.
            break;
        }
        if (engine::Button* button = object->GetComponent<engine::Button>()) {
            // The handler keeps a Ref and asks it for the cell at the time of the click; if that
            // gives null, the click just clears the selection.
            engine::Ref<GalleryItem> self = cell;
            button->onClick().Subscribe([this, self] {
                OnGalleryItemClicked(self.get());
                PlayClick(AudioModule::ButtonState::Neutral);
            });
        }
        cell->Initialize((*this)[i], CellScore(i));
        galleryItems[static_cast<size_t>(i)] = cell;
    }
    if (engine::ScrollRect* scroll = itemsScrollView.get()) scroll->SetVerticalNormalizedPosition(1.0f);
}

void GalleryModule::OnGalleryOpening() {
    UIModule* ui = Morvane::UI();
    if (!configuration) {
        engine::Log::Error("Call SetConfiguration before displaying the Gallery!", this);
        // Without levels there is nothing to show, so the player is sent back to the main menu at
        // once, with no fade or delay.
        if (ui) {
            ui->Hide(UIElementType::GalleryMenu, 0.0f, 0.0f);
            ui->Show(UIElementType::MainMenu, 0.0f, 0.0f, 0.0f);
        }
        return;
    }
    if (!initialized) {
        // Stays set until SetConfiguration clears it, so later openings reuse the cells.
        initialized = true;
        // The grid and the highlight get the same size, so that the highlight covers exactly one
        // cell.
        const engine::Vector2 cell{kCellWidth, kCellWidth * itemAspectRatio};
        if (engine::GridLayoutGroup* grid = itemsHolder.get()) grid->SetCellSize(cell);
        if (engine::RectTransform* highlight = selectedItemHighlight.get()) highlight->SetSizeDelta(cell);
        BuildCells();
    }
    // Takes back the lock that OnPlayButtonClicked puts on both buttons once a level is starting.
    if (engine::Button* play = playButton.get()) play->SetInteractable(true);
    if (engine::Button* close = closeButton.get()) close->SetInteractable(true);
    const int active = ActiveLevelIndex();
    for (size_t i = 0; i < galleryItems.size(); ++i) {
        GalleryItem* cell = galleryItems[i].get();
        if (!cell || !cell->Background()) continue;
        // Every background is set at each opening, because the active level may have changed since
        // the last one and its old cell has to return to white.
        cell->Background()->SetColor(static_cast<int>(i) == active ? activeItemBackgroundColor : engine::Color::white());
    }
    // Cell positions are final before the highlight takes one.
    engine::Canvas::ForceUpdateCanvases();
    if (engine::GridLayoutGroup* grid = itemsHolder.get()) grid->SetLayout();  // also on a screen just switched on
    GalleryItem* activeCell =
        active >= 0 && active < static_cast<int>(galleryItems.size()) ? galleryItems[static_cast<size_t>(active)].get()
                                                                       : nullptr;
    // Preselects the active level by the same path as a tap, but without the click sound, which
    // the button handler plays itself. A null cell, as with an empty list, hides the highlight.
    OnGalleryItemClicked(activeCell);
}

void GalleryModule::OnGalleryItemClicked(GalleryItem* item) {
    engine::RectTransform* highlight = selectedItemHighlight.get();
    if (!item) {
        selectedItem = nullptr;
        if (highlight) highlight->gameObject()->SetActive(false);
        return;
    }
    // Locked cells can be selected as well; it is the play button that turns them down.
    selectedItem = item;
    if (!highlight) return;
    highlight->gameObject()->SetActive(true);
    // Copies a local position, so the highlight lines up only while its parent shares the
    // coordinate space of the cells' parent.
    highlight->transform()->SetLocalPosition(item->transform()->localPosition());
    highlight->transform()->SetAsLastSibling();
}

void GalleryModule::PlayFailedFeedback() {
    if (engine::Button* play = playButton.get()) ExtensionFunctions::ButtonNotFunctionalFeedback(*play);
    engine::Haptics::Haptic(engine::HapticTypes::Warning);
    PlayClick(AudioModule::ButtonState::Negative);
}

void GalleryModule::OnPlayButtonClicked() {
    GalleryItem* selected = selectedItem.get();
    if (!selected || !selected->IsUnlocked() || !selected->Level()) {
        PlayFailedFeedback();
        return;
    }
    // With no handler there is nobody to ask: the tap has no effect and both buttons stay usable.
    if (OnGalleryPlayButtonClicked.empty()) return;
    bool accepted = false;
    try {
        accepted = OnGalleryPlayButtonClicked.Invoke(*selected->Level());
    } catch (const std::exception& e) {
        // A handler that throws leaves accepted false, so it counts as a refusal and the player
        // gets the same feedback.
        engine::Log::Exception(e, this);
    }
    if (!accepted) {
        PlayFailedFeedback();
        return;
    }
    // Until the gallery opens again a second tap cannot start another level.
    if (engine::Button* play = playButton.get()) play->SetInteractable(false);
    if (engine::Button* close = closeButton.get()) close->SetInteractable(false);
    PlayClick(AudioModule::ButtonState::Positive);
}

void GalleryModule::OnCloseButtonClicked() {
    UIModule* ui = Morvane::UI();
    // Ignores a tap while the gallery is not showing, so the main menu is not brought up a second
    // time.
    if (!ui || !ui->IsVisible(UIElementType::GalleryMenu)) return;
    ui->Hide(UIElementType::GalleryMenu, UIModule::UI_ELEMENTS_DEFAULT_TOGGLE_DURATION);
    ui->Show(UIElementType::MainMenu, UIModule::UI_ELEMENTS_DEFAULT_TOGGLE_DURATION, kMainMenuDelay);
    PlayClick(AudioModule::ButtonState::Neutral);
}

// Touches at most two cells. If the level at index 2 is passed with 70, its cell shows 70 and a
// locked cell at index 3 opens with 0; a neighbor that is already open keeps its own score. The
// caller must pass the new best, since it is shown as given.
void GalleryModule::RefreshCellsAfterScore(std::string_view levelID, int score) {
    const LevelHolder* level = (*this)[levelID];
    if (!level) return;
    const size_t a = static_cast<size_t>(level->Index);
    if (a >= galleryItems.size()) return;
    if (GalleryItem* cell = galleryItems[a].get()) cell->Initialize(level, score);
    if (a + 1 < galleryItems.size()) {
        GalleryItem* next = galleryItems[a + 1].get();
        if (next && !next->IsUnlocked()) next->Initialize(next->Level(), 0);
    }
}

// Unlike the refresh after a score, this can also lock cells again, which a reset needs. Before
// the first opening there are no cells, and BuildCells will read the current scores itself.
void GalleryModule::RefreshAllCells() {
    if (!initialized) return;
    for (size_t i = 0; i < galleryItems.size(); ++i)
        if (GalleryItem* cell = galleryItems[i].get()) cell->Initialize((*this)[static_cast<int>(i)], CellScore(static_cast<int>(i)));
}

}  // namespace MorvaneNamespace
