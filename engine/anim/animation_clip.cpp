#include "engine/anim/animation_clip.h"

#include "engine/core/asset_file.h"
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

}  // namespace

std::shared_ptr<const AnimationClip> AnimationClip::Load(std::string_view name) {
    return LoadCachedAsset<const AnimationClip>("animations", name, "Animation clip",
                                                [name](const Json& json, BindContext& ctx) {
                                                    auto clip = std::make_shared<AnimationClip>();
                                                    static const FieldSet fields = FieldsOf<AnimationClip>();
                                                    BindFields(fields, "AnimationClip", clip.get(), json, ctx, {"name"});
                                                    clip->name = std::string(name);
                                                    CheckClip(*clip, ctx);
                                                    return clip;
                                                });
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
