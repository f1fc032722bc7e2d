/*
 * Resamples 16-bit voices into a float stereo mix and converts float samples back to 16-bit.
 * MixVoices updates the position and active flag of the voices in place, so passing the same array
 * again continues where the last block ended.
 */
#include "engine/audio/audio_mixer.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
constexpr float kScale = 1.0f / 32768.0f;

float SampleAt(const MixerVoice& v, int64_t frame, int channel) {
    return static_cast<float>(v.samples[frame * v.channels + channel]) * kScale;
}
}  // namespace

void MixVoices(std::span<MixerVoice> voices, float* stereoOut, int outFrames, int outputRate) {
    if (outputRate <= 0) return;
    for (MixerVoice& v : voices) {
        if (!v.active || !v.samples || v.frames <= 0) {
            v.active = false;
            continue;
        }
        // Clip frames per output frame: a 22050 Hz clip on a 44100 Hz device moves by 0.5 at pitch
        // 1 and by 1 at pitch 2.
        const double step = static_cast<double>(v.pitch) * v.frequency / outputRate;
        const double end = static_cast<double>(v.frames);
        for (int i = 0; i < outFrames; ++i) {
            if (v.frame >= end) {
                if (!v.loop) {
                    v.active = false;
                    break;
                }
                // The remainder keeps the fraction and copes with a step longer than the clip:
                // position 10.5 in a 4-frame clip becomes 2.5.
                v.frame = std::fmod(v.frame, end);
            }
            const int64_t a = static_cast<int64_t>(v.frame);
            // The frame after the last one is the first again when looping,
            // silence otherwise.
            const int64_t b = a + 1 < v.frames ? a + 1 : (v.loop ? 0 : -1);
            const float t = static_cast<float>(v.frame - static_cast<double>(a));
            for (int out = 0; out < 2; ++out) {
                // A mono voice feeds its one channel to both sides.
                const int channel = v.channels == 2 ? out : 0;
                const float s0 = SampleAt(v, a, channel);
                const float s1 = b >= 0 ? SampleAt(v, b, channel) : 0.0f;
                stereoOut[2 * i + out] += (s0 + (s1 - s0) * t) * (out == 0 ? v.gainLeft : v.gainRight);
            }
            v.frame += step;
        }
    }
}

void FloatToInt16(const float* in, int16_t* out, int sampleCount) {
    for (int i = 0; i < sampleCount; ++i) {
        // Clamping before the conversion keeps loud sums within ±32767, where the cast to 16 bits
        // can't overflow.
        const float s = std::clamp(in[i], -1.0f, 1.0f) * 32767.0f;
        out[i] = static_cast<int16_t>(std::lrint(s));
    }
}

}  // namespace engine
