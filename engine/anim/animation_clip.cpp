#include "engine/anim/animation_clip.h"

#include <map>

#include "engine/core/assets.h"
#include "engine/core/field_codecs.h"
#include "engine/core/log.h"

namespace engine {

void AnimationClip::DeclareFields(Fields<AnimationClip>& f) {
    f("name", &AnimationClip::name)("length", &AnimationClip::length)("wrapMode", &AnimationClip::wrapMode);
}

namespace {
void CheckClip(const AnimationClip& clip, BindContext& ctx) {
    if (!(clip.length > 0.0f)) ctx.Fail("clip \"" + clip.name + "\" needs a length above 0");
    switch (clip.wrapMode) {
        case WrapMode::Default: case WrapMode::Once: case WrapMode::Loop:
        case WrapMode::PingPong: case WrapMode::ClampForever: break;
        default: ctx.Fail("unknown wrap mode " + std::to_string(static_cast<int>(clip.wrapMode)));
    }
}

class AssetContext : public BindContext {
public:
    explicit AssetContext(std::string file) { path_ = std::move(file); }
    void Warn(const std::string& message) const override { Log::Warning(path_ + ": " + message); }
    void DeferReference(std::string, std::function<void(GameObject*)>) override {
        Fail("an animation clip holds no references");
    }
};
}  // namespace

std::shared_ptr<const AnimationClip> AnimationClip::Load(std::string_view name) {
    static std::map<std::string, std::shared_ptr<const AnimationClip>, std::less<>> cache;
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    const std::string file = "animations/" + std::string(name) + ".json";
    std::string error;
    const std::optional<std::string> text = Assets::ReadText(file, &error);
    if (!text) {
        Log::Error("Animation clip \"" + std::string(name) + "\" could not be read: " + error);
        return nullptr;
    }
    auto clip = std::make_shared<AnimationClip>();
    try {
        const Json json = Json::parse(*text);
        AssetContext ctx(file);
        static const FieldSet fields = FieldsOf<AnimationClip>();
        BindFields(fields, "AnimationClip", clip.get(), json, ctx, {"name"});
        clip->name = std::string(name);
        CheckClip(*clip, ctx);
    } catch (const LoadError& e) {
        Log::Error(e.where() + ": " + e.what());
        return nullptr;
    } catch (const std::exception& e) {
        Log::Error(file + ": " + e.what());
        return nullptr;
    }
    cache.emplace(std::string(name), clip);
    return clip;
}

void FieldCodec<AnimationClip>::Read(const Json& v, AnimationClip& out, BindContext& ctx) {
    if (v.is_string()) {
        const auto clip = AnimationClip::Load(v.get<std::string>());
        if (!clip) ctx.Fail("animation clip \"" + v.get<std::string>() + "\" is missing or malformed");
        out = *clip;
        return;
    }
    static const FieldSet fields = FieldsOf<AnimationClip>();
    BindFields(fields, "AnimationClip", &out, v, ctx);
    if (out.name.empty()) ctx.Fail("an inline clip needs a name");
    CheckClip(out, ctx);
}

}  // namespace engine
