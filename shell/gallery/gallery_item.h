#pragma once
// One cell of the level gallery: the level's icon and name, its best score
// as a percentage, and a padlock while the level is locked. The button on the
// same object selects the cell.
#include "engine/core/component.h"
#include "engine/core/object.h"
#include "shell/gallery/gallery_configuration.h"

namespace engine {
class GameObject;
class Image;
class Text;
}  // namespace engine

namespace MorvaneNamespace {

class GalleryItem : public engine::Component {
    ENGINE_COMPONENT(GalleryItem)
public:
    // Shows `level`; a highscore below 0 means the level is locked.
    void Initialize(const GalleryConfiguration::LevelHolder* level, int highscore);

    const GalleryConfiguration::LevelHolder* Level() const { return level; }
    bool IsUnlocked() const { return isUnlocked; }
    engine::Image* Background() const { return m_background.get(); }

    static void DeclareFields(engine::Fields<GalleryItem>& f);

private:
    engine::Ref<engine::Image> m_background;
    engine::Ref<engine::Image> icon;
    engine::Ref<engine::Text> highscoreText;
    engine::Ref<engine::GameObject> lockIcon;
    engine::Ref<engine::Text> nameText;  // optional

    const GalleryConfiguration::LevelHolder* level = nullptr;  // owned by the gallery's configuration
    bool isUnlocked = false;
};

}  // namespace MorvaneNamespace
