/*
 * Keeps a material as three small lists keyed by shader property id, and fills them from JSON or
 * from setters. Setters overwrite an entry or append a new one, so an id appears at most once in a
 * list, and getters fall back to a default without adding anything. Loading by name goes through
 * the asset cache and shares one object, while Instantiate and inline descriptions make separate
 * ones. The main colour and main texture are picked anew on each call from what the material holds
 * at that moment.
 */
#include "engine/graphics/material.h"

#include "engine/core/asset_file.h"
#include "engine/core/field_codecs.h"
#include "engine/core/log.h"
#include "engine/graphics/shader.h"

namespace engine {

namespace {
// Resolved during static initialization, so PropertyToID must not depend on another file's globals
// being constructed already.
const int kBaseColor = Shader::PropertyToID("_BaseColor");
const int kColor = Shader::PropertyToID("_Color");
const int kBaseMap = Shader::PropertyToID("_BaseMap");
const int kMainTex = Shader::PropertyToID("_MainTex");
}  // namespace

Material::Material(std::string_view name, std::string_view shader) : name_(name), shader_(shader) {}

std::shared_ptr<Material> Material::Load(std::string_view name) {
    // The file's name serves as the material's name until a "name" key replaces it. The capture
    // copies only the view, so the characters must outlive the callback.
    return LoadCachedAsset<Material>("materials", name, "Material", [name](const Json& json, BindContext& ctx) {
        auto material = std::make_shared<Material>(name);
        material->Read(json, ctx);
        return material;
    });
}

// Merges into what is already here: properties the JSON does not mention keep their values, and
// those read before a failure stay set.
void Material::Read(const Json& json, BindContext& ctx) {
    if (!json.is_object()) ctx.Fail("expected a material object");
    for (auto it = json.begin(); it != json.end(); ++it) {
        BindContext::Scope scope(ctx, it.key());
        const Json& v = it.value();
        if (it.key() == "shader") {
            FieldCodec<std::string>::Read(v, shader_, ctx);
        } else if (it.key() == "name") {
            FieldCodec<std::string>::Read(v, name_, ctx);
        } else if (it.key() == "colors" || it.key() == "floats" || it.key() == "textures") {
            if (!v.is_object()) ctx.Fail("expected an object of properties");
            for (auto p = v.begin(); p != v.end(); ++p) {
                BindContext::Scope inner(ctx, p.key());
                const int id = Shader::PropertyToID(p.key());
                if (it.key() == "colors") {
                    Color c;
                    FieldCodec<Color>::Read(p.value(), c, ctx);
                    SetColor(id, c);
                } else if (it.key() == "floats") {
                    SetFloat(id, detail::ReadFloat(p.value(), ctx));
                } else {
                    // The slot is made before its value is read, so an empty object still gives
                    // the material this texture property. The reference holds because no other
                    // slot is added while it is in use.
                    TextureSlot& slot = TouchTexture(id);
                    if (p.value().is_string()) {
                        // The short form sets only the name; offset and scale stay as the slot had
                        // them.
                        slot.texture = p.value().get<std::string>();
                        continue;
                    }
                    if (!p.value().is_object()) ctx.Fail("expected a texture name or {texture, offset, scale}");
                    for (auto t = p.value().begin(); t != p.value().end(); ++t) {
                        BindContext::Scope leaf(ctx, t.key());
                        if (t.key() == "texture") FieldCodec<std::string>::Read(t.value(), slot.texture, ctx);
                        else if (t.key() == "offset") FieldCodec<Vector2>::Read(t.value(), slot.offset, ctx);
                        else if (t.key() == "scale") FieldCodec<Vector2>::Read(t.value(), slot.scale, ctx);
                        else ctx.Fail("unknown texture field \"" + t.key() + "\"");
                    }
                }
            }
        } else {
            ctx.Fail("unknown material field \"" + it.key() + "\"");
        }
    }
}

std::shared_ptr<Material> Material::Instantiate() const {
    // The property lists are copied by value, so later changes to the instance do not reach the
    // shared material.
    auto copy = std::make_shared<Material>(*this);
    copy->name_ += " (Instance)";
    return copy;
}

bool Material::HasProperty(int id) const {
    for (const auto& c : colors_)
        if (c.first == id) return true;
    for (const auto& f : floats_)
        if (f.first == id) return true;
    // The three lists are separate, so one id may be present as a colour, a float and a texture at
    // once.
    return FindTexture(id) != nullptr;
}
bool Material::HasProperty(std::string_view name) const { return HasProperty(Shader::PropertyToID(name)); }

void Material::SetColor(int id, Color value) {
    // A linear search that replaces in place keeps ids unique and existing entries in their order.
    for (auto& c : colors_)
        if (c.first == id) {
            c.second = value;
            return;
        }
    colors_.emplace_back(id, value);
}
void Material::SetColor(std::string_view name, Color value) { SetColor(Shader::PropertyToID(name), value); }

Color Material::GetColor(int id) const {
    for (const auto& c : colors_)
        if (c.first == id) return c.second;
    Log::Warning("Material \"" + name_ + "\" has no colour property \"" + Shader::PropertyName(id) + "\"");
    return Color::black();
}
Color Material::GetColor(std::string_view name) const { return GetColor(Shader::PropertyToID(name)); }

// With neither colour present this still answers "_Color", so setting the main colour on an empty
// material adds that property.
int Material::MainColorId() const {
    for (const auto& c : colors_)
        if (c.first == kBaseColor) return kBaseColor;
    return kColor;
}
Color Material::color() const {
    // Searches by itself rather than through GetColor, which would log a warning and give black
    // for an untinted material.
    for (const auto& c : colors_)
        if (c.first == MainColorId()) return c.second;
    return Color::white();  // an untinted material draws as white
}
void Material::SetColor(Color value) { SetColor(MainColorId(), value); }

void Material::SetFloat(int id, float value) {
    for (auto& f : floats_)
        if (f.first == id) {
            f.second = value;
            return;
        }
    floats_.emplace_back(id, value);
}
float Material::GetFloat(int id) const {
    for (const auto& f : floats_)
        if (f.first == id) return f.second;
    return 0.0f;
}

TextureSlot* Material::FindTexture(int id) {
    for (TextureSlot& t : textures_)
        if (t.id == id) return &t;
    return nullptr;
}
const TextureSlot* Material::FindTexture(int id) const {
    for (const TextureSlot& t : textures_)
        if (t.id == id) return &t;
    return nullptr;
}
TextureSlot& Material::TouchTexture(int id) {
    if (TextureSlot* t = FindTexture(id)) return *t;
    // Appending may move the whole list, so pointers and references to slots obtained earlier must
    // not be used afterwards.
    textures_.push_back({id, {}, {}, {1.0f, 1.0f}});
    return textures_.back();
}

void Material::SetTexture(int id, std::string_view texture) { TouchTexture(id).texture.assign(texture); }
void Material::SetTextureOffset(int id, Vector2 offset) { TouchTexture(id).offset = offset; }
void Material::SetTextureOffset(std::string_view name, Vector2 offset) {
    SetTextureOffset(Shader::PropertyToID(name), offset);
}
Vector2 Material::GetTextureOffset(int id) const {
    const TextureSlot* t = FindTexture(id);
    return t ? t->offset : Vector2{};
}
void Material::SetTextureScale(int id, Vector2 scale) { TouchTexture(id).scale = scale; }
Vector2 Material::GetTextureScale(int id) const {
    const TextureSlot* t = FindTexture(id);
    // Matches the scale a new slot starts with, so a missing texture and an untouched one read
    // alike.
    return t ? t->scale : Vector2{1.0f, 1.0f};
}
int Material::MainTextureId() const { return FindTexture(kBaseMap) ? kBaseMap : kMainTex; }
Vector2 Material::mainTextureOffset() const { return GetTextureOffset(MainTextureId()); }
void Material::SetMainTextureOffset(Vector2 offset) { SetTextureOffset(MainTextureId(), offset); }

void FieldCodec<std::shared_ptr<Material>>::Read(const Json& v, std::shared_ptr<Material>& out, BindContext& ctx) {
    // Cleared first, so a JSON null or a failure part way leaves the field empty rather than with
    // its old material.
    out = nullptr;
    if (v.is_null()) return;
    if (v.is_string()) {
        out = Material::Load(v.get<std::string>());
        // A named material that cannot be loaded only warns, and reading goes on; mistakes in an
        // inline description are reported through ctx.Fail instead.
        if (!out) ctx.Warn("material \"" + v.get<std::string>() + "\" is missing or malformed; left empty");
        return;
    }
    // Starts from the constructor's defaults, so a description without "shader" uses "Lit". The
    // object belongs to this field and does not enter the asset cache here.
    auto material = std::make_shared<Material>();
    material->Read(v, ctx);
    out = std::move(material);
}

}  // namespace engine
