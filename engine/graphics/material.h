#pragma once
// Material: a shader name plus named colour, float and texture properties.
// Materials are shared by reference (shared_ptr): an asset loaded by name
// is one object that every renderer using it sees; a renderer asked for
// its own material() gets a private copy.
//
// Asset file assets/materials/NAME.json:
//   {"shader": "Lit", "colors": {"_BaseColor": [1, 0.5, 0]},
//    "floats": {"_Smoothness": 0.2},
//    "textures": {"_MainTex": {"texture": "road", "offset": [0, 0], "scale": [1, 1]}}}
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/fields.h"
#include "engine/math/color.h"
#include "engine/math/vector2.h"

namespace engine {

struct TextureSlot {
    int id = 0;
    std::string texture;  // asset name, empty for none
    Vector2 offset;
    Vector2 scale{1.0f, 1.0f};
};

class Material {
public:
    explicit Material(std::string_view name = "Material", std::string_view shader = "Lit");
    Material(const Material&) = default;
    Material& operator=(const Material&) = default;

    // Loads assets/materials/NAME.json once per process; null (logged,
    // naming the file) when it is missing or malformed.
    static std::shared_ptr<Material> Load(std::string_view name);
    // A copy named "NAME (Instance)", as renderers make for themselves.
    std::shared_ptr<Material> Instantiate() const;

    const std::string& name() const { return name_; }
    void SetName(std::string_view name) { name_.assign(name); }
    const std::string& shader() const { return shader_; }

    bool HasProperty(int id) const;
    bool HasProperty(std::string_view name) const;

    void SetColor(int id, Color value);
    void SetColor(std::string_view name, Color value);
    // A colour the material does not have reads as black, with a warning.
    Color GetColor(int id) const;
    Color GetColor(std::string_view name) const;
    // The main colour: "_BaseColor" when the material has it, else "_Color".
    Color color() const;
    void SetColor(Color value);

    void SetFloat(int id, float value);
    float GetFloat(int id) const;

    void SetTexture(int id, std::string_view texture);
    void SetTextureOffset(int id, Vector2 offset);
    void SetTextureOffset(std::string_view name, Vector2 offset);
    Vector2 GetTextureOffset(int id) const;
    void SetTextureScale(int id, Vector2 scale);
    Vector2 GetTextureScale(int id) const;
    // The main texture: "_BaseMap" when the material has it, else "_MainTex".
    Vector2 mainTextureOffset() const;
    void SetMainTextureOffset(Vector2 offset);

    const std::vector<std::pair<int, Color>>& colors() const { return colors_; }
    const std::vector<std::pair<int, float>>& floats() const { return floats_; }
    const std::vector<TextureSlot>& textures() const { return textures_; }

    // Reads a material description (the asset format) into this one.
    void Read(const Json& json, BindContext& ctx);

private:
    int MainColorId() const;
    int MainTextureId() const;
    TextureSlot* FindTexture(int id);
    const TextureSlot* FindTexture(int id) const;
    TextureSlot& TouchTexture(int id);

    std::string name_;
    std::string shader_;
    std::vector<std::pair<int, Color>> colors_;
    std::vector<std::pair<int, float>> floats_;
    std::vector<TextureSlot> textures_;
};

// A material field: the asset's name, or an inline description object.
template <>
struct FieldCodec<std::shared_ptr<Material>> {
    static void Read(const Json& v, std::shared_ptr<Material>& out, BindContext& ctx);
};

}  // namespace engine
