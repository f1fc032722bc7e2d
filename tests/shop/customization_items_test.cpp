// How items resolve their assets and apply themselves to renderers and
// parent objects.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/core/game_object.h"
#include "engine/core/runtime.h"
#include "engine/core/transform.h"
#include "engine/graphics/mesh_renderer.h"
#include "engine/graphics/shader.h"
#include "shell/shop/configuration_asset_context.h"
#include "shell/shop/customization_item_asset.h"
#include "shell/shop/customization_material.h"
#include "shell/shop/customization_scene_object.h"
#include "shell/shop/customization_texture.h"

using namespace MorvaneNamespace;
using engine::GameObject;
using engine::Material;
using engine::MeshRenderer;

namespace {

std::shared_ptr<CustomizationItem> Item(const char* json) {
    // The context carries the name under which problems with the item are reported.
    ConfigurationAssetContext ctx("test item");
    return CustomizationItemAsset::Read(nlohmann::json::parse(json), "TestItem", ctx);
}

// The cast checks that the "kind" field produced the expected class. It uses EXPECT because ASSERT
// can't be used in a function that returns a value, so a wrong kind is reported here and null goes
// back to the caller.
template <class Kind>
std::shared_ptr<Kind> ItemAs(const char* json) {
    auto kind = std::dynamic_pointer_cast<Kind>(Item(json));
    EXPECT_NE(kind, nullptr);
    return kind;
}

std::string TextureOf(const Material& m, const char* property) {
    const int id = engine::Shader::PropertyToID(property);
    for (const auto& slot : m.textures())
        if (slot.id == id) return slot.texture;
    return "<none>";
}

// GoogleTest builds a new fixture for each test, so every test starts with its own Runtime and no
// objects from the one before.
class Items : public ::testing::Test {
protected:
    engine::Runtime runtime;
};

}  // namespace

TEST_F(Items, HolderResolvesLinksPathsAndConversions) {
    CustomizationObjectHolder holder;
    EXPECT_EQ(holder.GetObject<Material>(), nullptr);  // empty link, empty path

    holder.resourcesPath = "BoardRed";
    ASSERT_NE(holder.GetObject<Material>(), nullptr);
    // Comparing pointers shows that loading by name hands out one shared material, which the tests
    // below use to recognise assets.
    EXPECT_EQ(holder.GetObject<Material>(), Material::Load("BoardRed"));
    holder.resourcesPath = "NoSuchMaterial";
    EXPECT_EQ(holder.GetObject<Material>(), nullptr);

    GameObject* board = GameObject::Create("Board");
    MeshRenderer* renderer = board->AddComponent<MeshRenderer>();
    // Once a link is set it is looked at before the path, which still holds the unknown name here.
    // What the link yields depends on the type asked for.
    holder.objectReference = engine::Ref<engine::Object>(board);
    EXPECT_EQ(holder.GetObject<MeshRenderer>(), renderer);      // scene object asked for a component
    EXPECT_EQ(holder.GetObject<engine::Renderer>(), renderer);  // any base of it
    EXPECT_EQ(holder.GetObject<GameObject>(), board);
    EXPECT_EQ(holder.GetObject<Material>(), nullptr);  // a link of another type

    holder.objectReference = engine::Ref<engine::Object>(renderer);
    EXPECT_EQ(holder.GetObject<GameObject>(), board);  // component asked for its object

    // A link to a destroyed object counts as empty: the path is used.
    holder.resourcesPath = "BoardBlue";
    GameObject* gone = GameObject::Create("Gone");
    holder.objectReference = engine::Ref<engine::Object>(gone);
    // Destroyed at once and not at the end of a frame, so the reference is already dead on the
    // next line.
    runtime.DestroyImmediate(gone);
    EXPECT_EQ(holder.GetObject<Material>(), Material::Load("BoardBlue"));
}

TEST_F(Items, MaterialShortcutAndListPathWriteTheSharedSlot) {
    MeshRenderer* renderer = GameObject::Create("Board")->AddComponent<MeshRenderer>();
    auto plain = Material::Load("BoardPlain");
    renderer->SetSharedMaterial(plain);

    auto shortcut = ItemAs<CustomizationMaterial>(R"({"kind": "CustomizationMaterial", "m_ID": "a",
        "m_materials": [{"Material": {"resourcesPath": "BoardRed"}, "MaterialIndex": -3}]})");
    // ApplyTo reports whether it changed anything: true the first time, false when the same item
    // is applied again. The single entry's index of -3 still ends up in the renderer's only slot.
    EXPECT_TRUE(shortcut->ApplyTo(*renderer));
    EXPECT_EQ(renderer->sharedMaterialPtr(), Material::Load("BoardRed"));  // the asset itself, no copy
    EXPECT_FALSE(shortcut->ApplyTo(*renderer));
    EXPECT_EQ(plain->color().r, Material::Load("BoardPlain")->color().r);  // the old asset is untouched

    // Index 2 takes the list path and is clamped to the renderer's last slot.
    auto listed = ItemAs<CustomizationMaterial>(R"({"kind": "CustomizationMaterial", "m_ID": "b",
        "m_materials": [{"Material": {"objectReference": {"material": "BoardBlue"}}, "MaterialIndex": 2}]})");
    // With one slot the last index is 0, so index 2 becomes 0 and BoardBlue replaces BoardRed
    // there.
    EXPECT_TRUE(listed->ApplyTo(*renderer));
    EXPECT_EQ(renderer->sharedMaterialPtr(), Material::Load("BoardBlue"));
    EXPECT_FALSE(listed->ApplyTo(*renderer));

    // Nothing resolvable, or nothing listed: no change.
    auto missing = ItemAs<CustomizationMaterial>(R"({"kind": "CustomizationMaterial", "m_ID": "c",
        "m_materials": [{"Material": {"resourcesPath": "NoSuchMaterial"}}, {"Material": {}, "MaterialIndex": 1}]})");
    // Neither entry gives a material, one through an unknown name and one through an empty holder.
    // The renderer keeps what it had instead of ending up with an empty slot.
    EXPECT_FALSE(missing->ApplyTo(*renderer));
    auto empty = ItemAs<CustomizationMaterial>(R"({"kind": "CustomizationMaterial", "m_ID": "d"})");
    EXPECT_FALSE(empty->ApplyTo(*renderer));
    EXPECT_EQ(renderer->sharedMaterialPtr(), Material::Load("BoardBlue"));
}

TEST_F(Items, TextureGoesIntoTheRenderersOwnMaterialAndAnEmptyListHidesIt) {
    MeshRenderer* renderer = GameObject::Create("Deck")->AddComponent<MeshRenderer>();
    auto shared = Material::Load("Road");  // has _MainTex
    renderer->SetSharedMaterial(shared);

    auto flames = ItemAs<CustomizationTexture>(R"({"kind": "CustomizationTexture", "m_ID": "flames",
        "m_textures": [{"Texture": {"resourcesPath": "DeckFlames"}}]})");
    // Writing the texture into the shared material would change every renderer that uses it, so
    // the renderer gets a copy first. The checks below look at both sides: the copy has DeckFlames
    // and the asset still has its own texture.
    EXPECT_TRUE(flames->ApplyTo(*renderer));
    EXPECT_EQ(TextureOf(*renderer->sharedMaterial(), "_MainTex"), "DeckFlames");
    EXPECT_NE(renderer->sharedMaterialPtr(), shared);  // a per-renderer copy
    EXPECT_EQ(TextureOf(*shared, "_MainTex"), "road");
    EXPECT_FALSE(flames->ApplyTo(*renderer));

    auto hidden = ItemAs<CustomizationTexture>(R"({"kind": "CustomizationTexture", "m_ID": "none", "m_textures": []})");
    // An item with no textures means "show nothing", unlike a material item without entries, which
    // changes nothing. Switching the renderer off counts as a change, so the result is true.
    EXPECT_TRUE(hidden->ApplyTo(*renderer));
    EXPECT_FALSE(renderer->enabled());

    // The list path: a property the material lacks falls back to _BaseMap.
    auto camo = ItemAs<CustomizationTexture>(R"({"kind": "CustomizationTexture", "m_ID": "camo",
        "m_textures": [{"Texture": {"objectReference": {"texture": "DeckCamo"}}, "MaterialIndex": 4,
                        "MaterialProperty": "_DetailMap"},
                       {"Texture": {"resourcesPath": "NoSuchTexture"}}]})");
    // Index 4 is clamped to the last slot, and the second entry is passed over because its texture
    // doesn't exist. Applying a real texture also switches the renderer back on after the hidden
    // item.
    EXPECT_TRUE(camo->ApplyTo(*renderer));
    EXPECT_TRUE(renderer->enabled());
    EXPECT_EQ(TextureOf(*renderer->sharedMaterial(), "_BaseMap"), "DeckCamo");
    // The missing property isn't added to the material on the way to the fallback.
    EXPECT_EQ(TextureOf(*renderer->sharedMaterial(), "_DetailMap"), "<none>");
}

TEST_F(Items, MultiSlotItemsWriteEachEntryIntoItsOwnSlot) {
    MeshRenderer* board = GameObject::Create("Board")->AddComponent<MeshRenderer>();
    auto plain = Material::Load("BoardPlain");
    auto road = Material::Load("Road");
    // Three slots with a different material in the last one, so the result shows which slots were
    // written.
    board->SetSharedMaterials({plain, plain, road});

    auto colours = ItemAs<CustomizationMaterial>(R"({"kind": "CustomizationMaterial", "m_ID": "colours",
        "m_materials": [{"Material": {"resourcesPath": "BoardRed"}, "MaterialIndex": 1},
                        {"Material": {"resourcesPath": "BoardBlue"}, "MaterialIndex": 7}]})");
    // Index 1 is used as it stands and 7 is clamped to 2, so slots 1 and 2 turn red and blue while
    // slot 0 keeps the plain material.
    EXPECT_TRUE(colours->ApplyTo(*board));
    EXPECT_EQ(board->sharedMaterials(), (engine::MaterialList{plain, Material::Load("BoardRed"), Material::Load("BoardBlue")}));
    EXPECT_FALSE(colours->ApplyTo(*board));

    // Textures go into each slot's own copy; the assets keep theirs.
    board->SetSharedMaterials({road, road});
    auto deck = ItemAs<CustomizationTexture>(R"({"kind": "CustomizationTexture", "m_ID": "deck",
        "m_textures": [{"Texture": {"resourcesPath": "DeckFlames"}, "MaterialIndex": 0},
                       {"Texture": {"resourcesPath": "DeckCamo"}, "MaterialIndex": 1}]})");
    EXPECT_TRUE(deck->ApplyTo(*board));
    // Holds on to the list once, so that all the checks below look at the same two materials.
    const engine::MaterialList own = board->sharedMaterials();
    ASSERT_EQ(own.size(), 2u);
    EXPECT_NE(own[0], road);
    EXPECT_NE(own[1], road);
    EXPECT_EQ(TextureOf(*own[0], "_MainTex"), "DeckFlames");
    EXPECT_EQ(TextureOf(*own[1], "_MainTex"), "DeckCamo");
    EXPECT_EQ(TextureOf(*road, "_MainTex"), "road");
    EXPECT_FALSE(deck->ApplyTo(*board));

    // A renderer without slots has nowhere to put them.
    MeshRenderer* bare = GameObject::Create("Bare")->AddComponent<MeshRenderer>();
    // Clamping needs at least one slot. With none, both kinds of item report no change and no slot
    // is added.
    EXPECT_FALSE(colours->ApplyTo(*bare));
    EXPECT_FALSE(deck->ApplyTo(*bare));
    EXPECT_EQ(bare->materialCount(), 0);
}

TEST_F(Items, SceneObjectIsCreatedUnderTheParentWithItsLocalPose) {
    GameObject* head = GameObject::Create("Head");
    // The parent is moved away from the origin so that local and world positions differ: the new
    // object has a local x of 0 and a world x of 5.
    head->transform()->SetPosition({5, 1, 0});
    auto cap = ItemAs<CustomizationSceneObject>(R"({"kind": "CustomizationSceneObject", "m_ID": "cap",
        "m_template": {"objectReference": {"template": "CustomizationCap"}},
        "m_position": [0, 0.5, 0], "m_rotation": [0, 90, 0], "m_scale": [2, 2, 2]})");
    engine::Transform* created = cap->Instantiate(head->transform());
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->parent(), head->transform());
    EXPECT_FLOAT_EQ(created->localPosition().y, 0.5f);
    EXPECT_NEAR(created->localEulerAngles().y, 90.0f, 1e-3f);
    EXPECT_FLOAT_EQ(created->localScale().x, 2.0f);
    EXPECT_NEAR(created->position().x, 5.0f, 1e-5f);

    // Counted beforehand, so an item without a template can be shown to create no object at all,
    // not even an empty one that is then dropped.
    const int objects = static_cast<int>(runtime.objects().size());
    auto none = ItemAs<CustomizationSceneObject>(R"({"kind": "CustomizationSceneObject", "m_ID": "none"})");
    EXPECT_EQ(none->Instantiate(head->transform()), nullptr);
    EXPECT_EQ(static_cast<int>(runtime.objects().size()), objects);
}

TEST_F(Items, MalformedItemsAreRefusedNamingThePlace) {
    // The last entry fails for its path, which climbs out of the folder with "..". Such a path is
    // refused while the item is read, whereas an ordinary unknown name loads and merely resolves
    // to nothing later.
    const char* bad[] = {
        R"({"m_ID": "x"})",                                                     // no kind
        R"({"kind": "CustomizationHat", "m_ID": "x"})",                          // unknown kind
        R"({"kind": "CustomizationMaterial", "m_Price": 3})",                    // no identifier
        R"({"kind": "CustomizationMaterial", "m_ID": "x", "m_Prize": 3})",       // unknown field
        R"({"kind": "CustomizationTexture", "m_ID": "x", "m_textures": [{"Texture": {"resourcesPath": "../etc/passwd"}}]})",
    };
    for (const char* json : bad) {
        // A new context for each item keeps one failure from affecting the next.
        ConfigurationAssetContext ctx("item.json");
        EXPECT_THROW(CustomizationItemAsset::Read(nlohmann::json::parse(json), "x", ctx), engine::LoadError) << json;
    }
    // Loading by name shares one item and names it after its file.
    auto red = CustomizationItemAsset::Load("BoardRed");
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red, CustomizationItemAsset::Load("BoardRed"));
    EXPECT_EQ(red->name(), "BoardRed");
    // The name comes from the file and the identifier from the item's own m_ID, so the two can
    // differ.
    EXPECT_EQ(red->ID(), "board_red");
}
