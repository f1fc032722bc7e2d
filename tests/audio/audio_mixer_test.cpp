#include <gtest/gtest.h>

#include <vector>

#include "engine/audio/audio_mixer.h"

using namespace engine;

namespace {
MixerVoice VoiceOver(const std::vector<int16_t>& samples, int channels, int frequency) {
    MixerVoice v;
    v.samples = samples.data();
    v.channels = channels;
    v.frames = static_cast<int64_t>(samples.size()) / channels;
    v.frequency = frequency;
    v.active = true;
    return v;
}
}  // namespace

TEST(AudioMixer, AppliesGainPanAndAddsVoices) {
    const std::vector<int16_t> mono(100, 16384);  // half scale
    const std::vector<int16_t> stereo = {8192, -8192, 8192, -8192, 8192, -8192, 8192, -8192};
    std::vector<MixerVoice> voices = {VoiceOver(mono, 1, 1000), VoiceOver(stereo, 2, 1000)};
    voices[0].gainLeft = 1.0f;
    voices[0].gainRight = 0.5f;
    std::vector<float> out(2 * 4, 0.0f);
    MixVoices(voices, out.data(), 4, 1000);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(out[2 * i], 0.5f + 0.25f);             // both voices on the left
        EXPECT_FLOAT_EQ(out[2 * i + 1], 0.25f - 0.25f);        // right: half-gain mono cancels the stereo
    }
    std::vector<int16_t> pcm(out.size());
    out[0] = 3.0f;  // clipped, not wrapped
    FloatToInt16(out.data(), pcm.data(), static_cast<int>(out.size()));
    EXPECT_EQ(pcm[0], 32767);
    EXPECT_EQ(pcm[2], 24575);
}

TEST(AudioMixer, ResamplesByPitchAndRateAndEndsOrLoops) {
    // A ramp makes the read position visible in the output.
    std::vector<int16_t> ramp(10);
    for (int i = 0; i < 10; ++i) ramp[i] = static_cast<int16_t>(i * 1000);
    struct Case {
        float pitch;
        int clipRate, outRate;
        bool loop;
        int outFrames;
        double endFrame;
        bool active;
    };
    const Case cases[] = {
        {1.0f, 1000, 1000, false, 5, 5.0, true},
        {2.0f, 1000, 1000, false, 5, 10.0, true},   // twice as fast: at the end, not yet past it
        {2.0f, 1000, 1000, false, 6, 10.0, false},  // past the end: stops
        {1.0f, 500, 1000, false, 5, 2.5, true},     // half-rate clip: half a frame per output frame
        {2.0f, 1000, 1000, true, 7, 4.0, true},     // loops: 14 frames into a 10-frame clip
    };
    for (const Case& c : cases) {
        std::vector<MixerVoice> v = {VoiceOver(ramp, 1, c.clipRate)};
        v[0].pitch = c.pitch;
        v[0].loop = c.loop;
        std::vector<float> out(2 * static_cast<size_t>(c.outFrames), 0.0f);
        MixVoices(v, out.data(), c.outFrames, c.outRate);
        EXPECT_NEAR(v[0].frame, c.endFrame, 1e-9) << c.pitch << " " << c.clipRate << " " << c.loop;
        EXPECT_EQ(v[0].active, c.active) << c.pitch << " " << c.clipRate << " " << c.loop;
    }

    // Between samples the mixer interpolates.
    std::vector<MixerVoice> v = {VoiceOver(ramp, 1, 500)};
    std::vector<float> out(2 * 3, 0.0f);
    MixVoices(v, out.data(), 3, 1000);
    EXPECT_NEAR(out[2], 500.0f / 32768.0f, 1e-6f);  // half way from 0 to 1000
}
