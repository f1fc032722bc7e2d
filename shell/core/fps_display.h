#pragma once
// A frame-rate counter in the interface label on its object: the average
// rate of the last 60 frames (unscaled time), shown as two digits ("99"
// for 99 and above) and coloured by the first entry of fpsColors whose
// MinimumFPS the average reaches. List fpsColors from the highest
// threshold down. The average starts from zero slots, so it climbs over
// the first 60 frames.
//
// A frame that took no time at all says nothing about the rate and is not
// counted; rates are capped so no frame time can overflow the sum.
#include <array>
#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/field_codecs.h"
#include "engine/math/color.h"
#include "engine/ui/text.h"

namespace MorvaneNamespace {

class FPSDisplay final : public engine::Component {
    ENGINE_COMPONENT(FPSDisplay)
public:
    struct FPSColor {
        engine::Color Color = engine::Color::white();
        int32_t MinimumFPS = 0;
        static void DeclareFields(engine::Fields<FPSColor>& f);
    };

    static constexpr int kBufferSize = 60;
    static constexpr int kMaxCountedFps = 100000;

    std::vector<FPSColor> fpsColors;

    // The average shown last.
    int AverageFps() const { return average_; }

    static void DeclareFields(engine::Fields<FPSDisplay>& f);

protected:
    void Awake() override;
    void Update() override;

private:
    static const std::array<std::array<char, 2>, 100> fpsLabels;

    engine::Ref<engine::Text> fpsText;
    std::array<int, kBufferSize> fpsBuffer{};
    int fpsBufferIndex = 0;
    int average_ = 0;
};

}  // namespace MorvaneNamespace
