/*
 * Keeps a ring of whole-number frame rates, averages it on each update and touches the label only
 * when its digits or colour differ. Update stores the new sample before it sums the ring, so the
 * average includes the current frame. Without a label the average is still kept for AverageFps and
 * just the drawing is skipped.
 */
#include "shell/core/fps_display.h"

#include <algorithm>

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/time.h"

namespace engine {
template <>
struct FieldCodec<MorvaneNamespace::FPSDisplay::FPSColor> {
    static void Read(const Json& v, MorvaneNamespace::FPSDisplay::FPSColor& out, BindContext& ctx) {
        static const FieldSet fields = FieldsOf<MorvaneNamespace::FPSDisplay::FPSColor>();
        BindFields(fields, "FPSColor", &out, v, ctx);
    }
};
}  // namespace engine

namespace MorvaneNamespace {

ENGINE_REGISTER_COMPONENT(FPSDisplay);

namespace {
// Two characters per number with a leading zero, so 7 becomes "07". There is no terminator, which
// is why Update passes the length along with the pointer.
constexpr std::array<std::array<char, 2>, 100> MakeLabels() {
    std::array<std::array<char, 2>, 100> labels{};
    for (int i = 0; i < 100; ++i) labels[static_cast<size_t>(i)] = {static_cast<char>('0' + i / 10), static_cast<char>('0' + i % 10)};
    return labels;
}
}  // namespace

const std::array<std::array<char, 2>, 100> FPSDisplay::fpsLabels = MakeLabels();

void FPSDisplay::FPSColor::DeclareFields(engine::Fields<FPSColor>& f) {
    f("Color", &FPSColor::Color)("MinimumFPS", &FPSColor::MinimumFPS);
}

void FPSDisplay::DeclareFields(engine::Fields<FPSDisplay>& f) { f("fpsColors", &FPSDisplay::fpsColors); }

void FPSDisplay::Awake() {
    fpsText = GetComponent<engine::Text>();
    if (!fpsText) engine::Log::Warning("FPS Display needs a text label on its object!", gameObject());
}

void FPSDisplay::Update() {
    const float frameTime = engine::Time::unscaledDeltaTime();
    if (frameTime > 0.0f) {
        // Truncated, but a frame of exactly 1/60 s must count as 60, not as
        // the 59.99999 its float time gives.
        constexpr float kRoundingSlack = 1e-3f;
        // With the cap, 60 samples add up to at most 6,000,000, which fits an int and is still
        // exact as a float.
        const float rate = std::min(1.0f / frameTime + kRoundingSlack, static_cast<float>(kMaxCountedFps));
        fpsBuffer[static_cast<size_t>(fpsBufferIndex)] = static_cast<int>(rate);
        fpsBufferIndex = (fpsBufferIndex + 1) % kBufferSize;
    }

    int sum = 0;
    for (const int fps : fpsBuffer) sum += fps;
    // Divides by the full ring even while it fills: 30 frames at 60 give 1800 / 60 = 30.
    average_ = static_cast<int>(static_cast<float>(sum) / static_cast<float>(kBufferSize));

    if (!fpsText) return;
    // Clamps just the digits: an average of 144 shows "99", while the colour below is chosen with
    // 144.
    const auto& label = fpsLabels[static_cast<size_t>(std::clamp(average_, 0, 99))];
    const std::string_view shown(label.data(), label.size());
    // Rewriting an unchanged label would only make the text renderer redo it.
    if (fpsText->text() != shown) fpsText->SetText(shown);
    // With thresholds 50, 30 and 0, an average of 42 stops at the second entry. If no threshold is
    // reached, the label keeps the colour it had.
    for (const FPSColor& entry : fpsColors) {
        if (entry.MinimumFPS <= average_) {
            if (!(fpsText->color() == entry.Color)) fpsText->SetColor(entry.Color);
            break;
        }
    }
}

}  // namespace MorvaneNamespace
