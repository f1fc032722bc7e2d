/*
 * Fills one gallery cell from a level record and a best score. Initialize stores the level pointer
 * and derives the lock from the sign of the score, and its locked and unlocked paths each set the
 * icon color, the score text and the padlock. Each path thus overwrites what the other left, so
 * the same cell can be initialized again whenever its score changes.
 */
#include "shell/gallery/gallery_item.h"

#include <string>

#include "engine/core/component_registry.h"
#include "engine/core/field_codecs.h"
#include "engine/core/game_object.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "shell/core/integer_text.h"
#include "shell/core/morvane.h"
#include "shell/gallery/gallery_module.h"

namespace MorvaneNamespace {

ENGINE_REGISTER_COMPONENT(GalleryItem);

namespace {
constexpr std::string_view kScorePrefix = "Score: ";
constexpr std::string_view kLockedScore = "Score: -";
// Used only when a cell is shown without a gallery module.
constexpr engine::Color kFallbackLockedColor{0.5f, 0.5f, 0.5f, 1.0f};
}  // namespace

void GalleryItem::DeclareFields(engine::Fields<GalleryItem>& f) {
    f("m_background", &GalleryItem::m_background)("icon", &GalleryItem::icon)(
        "highscoreText", &GalleryItem::highscoreText)("lockIcon", &GalleryItem::lockIcon)(
        "nameText", &GalleryItem::nameText);
}

void GalleryItem::Initialize(const GalleryConfiguration::LevelHolder* shown, int highscore) {
    level = shown;
    // A score of 0 is still an open level; only a negative one locks the cell.
    isUnlocked = highscore >= 0;
    engine::Image* image = icon.get();
    if (image) image->SetSprite(level ? std::string_view(level->Icon.name) : std::string_view());
    // Index counts from 0, so an unnamed level with Index 4 reads "Level 5"; without a level the
    // text is "Level 0".
    if (engine::Text* name = nameText.get())
        name->SetText(level && !level->Name.empty() ? level->Name
                                                    : "Level " + std::to_string(level ? level->Index + 1 : 0));
    if (!isUnlocked) {
        const GalleryModule* gallery = Morvane::Gallery();
        if (image) image->SetColor(gallery ? gallery->LockedItemColor() : kFallbackLockedColor);
        if (engine::Text* label = highscoreText.get()) label->SetText(kLockedScore);
        if (engine::GameObject* lock = lockIcon.get()) lock->SetActive(true);
        return;
    }
    // White takes back the locked tint when a formerly locked cell opens.
    if (image) image->SetColor(engine::Color::white());
    if (engine::Text* label = highscoreText.get()) IntegerText::SetText(*label, highscore, kScorePrefix, "%");
    if (engine::GameObject* lock = lockIcon.get()) lock->SetActive(false);
}

}  // namespace MorvaneNamespace
