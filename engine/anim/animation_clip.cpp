/*
 * Reads animation clips from JSON, checks them and samples their curves. An inline object is bound
 * and then passed to CheckClip by the clip codec; a string goes to Load, which does the same for a
 * cached asset. Each curve is read by its own codec, which checks what one curve can show by
 * itself, while CheckClip checks what needs the whole clip: keys against the length, and curves
 * against each other. Bad input ends in ctx.Fail, and the code after it relies on that call not
 * returning.
 */
#include "engine/anim/animation_clip.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "engine/core/asset_file.h"
#include "engine/core/field_codecs.h"
#include "engine/core/log.h"
#include "engine/math/animation_curve_field.h"

namespace engine {

namespace {

struct PropertyName {
    AnimatedProperty property;
    std::string_view name;
};
// Searched in both directions, so each property and each name must appear once. The count must
// match the entries: a spare element would be Active with an empty name, and an empty authored
// name would then be accepted as Active.
constexpr std::array<PropertyName, 14> kPropertyNames{{
    {AnimatedProperty::Active, "active"},
    {AnimatedProperty::LocalPositionX, "localPosition.x"},
    {AnimatedProperty::LocalPositionY, "localPosition.y"},
    {AnimatedProperty::LocalPositionZ, "localPosition.z"},
    {AnimatedProperty::LocalScaleX, "localScale.x"},
    {AnimatedProperty::LocalScaleY, "localScale.y"},
    {AnimatedProperty::LocalScaleZ, "localScale.z"},
    {AnimatedProperty::AnchoredPositionX, "anchoredPosition.x"},
    {AnimatedProperty::AnchoredPositionY, "anchoredPosition.y"},
    {AnimatedProperty::ColorR, "color.r"},
    {AnimatedProperty::ColorG, "color.g"},
    {AnimatedProperty::ColorB, "color.b"},
    {AnimatedProperty::ColorA, "color.a"},
    {AnimatedProperty::CanvasGroupAlpha, "canvasGroup.alpha"},
}};

// Values outside 0..1 make no colour, alpha or switch.
bool IsUnitRange(AnimatedProperty p) {
    // The colour test is a range over the enum, so the colour channels must stay adjacent there,
    // with ColorR first and ColorA last.
    return p == AnimatedProperty::Active || p == AnimatedProperty::CanvasGroupAlpha ||
           (p >= AnimatedProperty::ColorR && p <= AnimatedProperty::ColorA);
}

std::string Seconds(float s) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", static_cast<double>(s));
    return text;
}

// Splits at each slash and checks every part, the last one included. "A//B", "/A" and "A/" each
// yield an empty part and fail; the wholly empty path passes because it means the animated object
// itself.
void CheckPath(const std::string& path, BindContext& ctx) {
    if (path.empty()) return;
    size_t start = 0;
    while (true) {
        const size_t slash = path.find('/', start);
        const std::string_view part =
            std::string_view(path).substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part.empty() || part == "." || part == "..")
            ctx.Fail("path \"" + path + "\" must name objects below the animated one (\"Child/Grandchild\")");
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
}

void CheckClip(const AnimationClip& clip, BindContext& ctx) {
    // Written as a negation so that NaN fails as well as zero and negative lengths.
    if (!(clip.length > 0.0f)) ctx.Fail("clip \"" + clip.name + "\" needs a length above 0");
    switch (clip.wrapMode) {
        case WrapMode::Default: case WrapMode::Once: case WrapMode::Loop:
        case WrapMode::PingPong: case WrapMode::ClampForever: break;
        default: ctx.Fail("unknown wrap mode " + std::to_string(static_cast<int>(clip.wrapMode)));
    }
    BindContext::Scope curves(ctx, "curves");
    for (size_t i = 0; i < clip.curves.size(); ++i) {
        BindContext::Scope scope(ctx, i);
        const ClipCurve& curve = clip.curves[i];
        const float last = curve.keys.endTime();
        // The small factor leaves room for float rounding: with a length of 0.25, a key may lie as
        // late as about 0.250025.
        if (last > clip.length * 1.0001f)
            ctx.Fail("a key at " + Seconds(last) + " lies beyond the clip's length of " + Seconds(clip.length));
        // Each curve is compared with the earlier ones, so a clashing pair is reported at its
        // second member.
        for (size_t j = 0; j < i; ++j)
            if (clip.curves[j].path == curve.path && clip.curves[j].property == curve.property)
                ctx.Fail("\"" + std::string(AnimatedPropertyName(curve.property)) + "\" of \"" + curve.path +
                         "\" is animated twice");
    }
}

}  // namespace

std::string_view AnimatedPropertyName(AnimatedProperty property) {
    for (const PropertyName& p : kPropertyNames)
        if (p.property == property) return p.name;
    return "?";
}

std::optional<AnimatedProperty> AnimatedPropertyNamed(std::string_view name) {
    for (const PropertyName& p : kPropertyNames)
        if (p.name == name) return p.property;
    return std::nullopt;
}

float ClipCurve::Sample(float time) const {
    if (property != AnimatedProperty::Active) return keys.Evaluate(time);
    // Stepped: the last key at or before the time (the first before it).
    const std::span<const Keyframe> k = keys.keys();
    if (k.empty()) return 0.0f;
    // upper_bound finds the first key later than the time, so the key before it is the one in
    // force; this needs keys sorted by time. With keys [[0, 1], [0.5, 0]], time 0.25 picks the
    // first and gives 1, while time 0.5 picks the second and gives 0.
    const auto after = std::upper_bound(k.begin(), k.end(), time,
                                        [](float t, const Keyframe& key) { return t < key.time; });
    return (after == k.begin() ? k.front() : *(after - 1)).value > 0.5f ? 1.0f : 0.0f;
}

void FieldCodec<ClipCurve>::Read(const Json& v, ClipCurve& out, BindContext& ctx) {
    if (!v.is_object()) ctx.Fail("expected a curve {\"path\", \"property\", \"keys\"}");
    // Starts from defaults, so nothing held in out before survives in a field the JSON leaves out.
    out = ClipCurve{};
    bool hasProperty = false, hasKeys = false;
    for (const auto& [name, value] : v.items()) {
        BindContext::Scope member(ctx, name);
        if (name == "path") {
            FieldCodec<std::string>::Read(value, out.path, ctx);
            CheckPath(out.path, ctx);
        } else if (name == "property") {
            std::string property;
            FieldCodec<std::string>::Read(value, property, ctx);
            const auto known = AnimatedPropertyNamed(property);
            if (!known) ctx.Fail("unknown property \"" + property + "\"");
            out.property = *known;
            hasProperty = true;
        } else if (name == "keys") {
            FieldCodec<AnimationCurve>::Read(value, out.keys, ctx);
            hasKeys = true;
        } else {
            ctx.Fail("unknown curve field \"" + name + "\"");
        }
    }
    if (!hasProperty) ctx.Fail("a curve needs a \"property\"");
    if (!hasKeys || out.keys.length() == 0) ctx.Fail("a curve needs at least one key");
    BindContext::Scope keys(ctx, "keys");
    // Runs after the loop because JSON members can come in any order: the allowed value range
    // depends on the property, which may be read after the keys.
    for (int i = 0; i < out.keys.length(); ++i) {
        const Keyframe& key = out.keys[i];
        if (key.time < 0.0f) ctx.Fail("a key at " + Seconds(key.time) + " lies before the clip's start");
        if (IsUnitRange(out.property) && (key.value < 0.0f || key.value > 1.0f))
            ctx.Fail("\"" + std::string(AnimatedPropertyName(out.property)) + "\" takes values from 0 to 1, not " +
                     std::to_string(key.value));
    }
}

void AnimationClip::DeclareFields(Fields<AnimationClip>& f) {
    f("name", &AnimationClip::name)("length", &AnimationClip::length)("wrapMode", &AnimationClip::wrapMode)(
        "curves", &AnimationClip::curves);
}

std::shared_ptr<const AnimationClip> AnimationClip::Load(std::string_view name) {
    return LoadCachedAsset<const AnimationClip>("animations", name, "Animation clip",
                                                [name](const Json& json, BindContext& ctx) {
                                                    auto clip = std::make_shared<AnimationClip>();
                                                    static const FieldSet fields = FieldsOf<AnimationClip>();
                                                    BindFields(fields, "AnimationClip", clip.get(), json, ctx, {"name"});
                                                    // Set after binding, so the asset's name wins over
                                                    // one in the file, and before CheckClip, whose
                                                    // message about the length quotes it.
                                                    clip->name = std::string(name);
                                                    CheckClip(*clip, ctx);
                                                    return clip;
                                                });
}

void FieldCodec<AnimationClip>::Read(const Json& v, AnimationClip& out, BindContext& ctx) {
    if (v.is_string()) {
        const auto clip = AnimationClip::Load(v.get<std::string>());
        if (!clip) ctx.Fail("animation clip \"" + v.get<std::string>() + "\" is missing or malformed");
        // out receives its own clip, since the loaded one is cached, shared and const.
        out = *clip;
        return;
    }
    static const FieldSet fields = FieldsOf<AnimationClip>();
    BindFields(fields, "AnimationClip", &out, v, ctx);
    // An asset takes its name from the one it was asked for by; an inline clip has no other source
    // for it.
    if (out.name.empty()) ctx.Fail("an inline clip needs a name");
    CheckClip(out, ctx);
}

}  // namespace engine
