#pragma once
// The software mixer behind device backends: adds voices into interleaved
// stereo float frames at the device rate, resampling each voice by
// pitch × clip rate / device rate with linear interpolation, and moves
// each voice on by what it played. Pure code, no device: a backend calls
// it from its audio callback.
#include <cstdint>
#include <span>

namespace engine {

struct MixerVoice {
    const int16_t* samples = nullptr;  // interleaved, `channels` per frame
    int channels = 1;
    int64_t frames = 0;
    int frequency = 44100;
    double frame = 0.0;  // read position, in clip frames
    float pitch = 1.0f;
    float gainLeft = 1.0f;
    float gainRight = 1.0f;
    bool loop = false;
    bool active = false;  // cleared when a one-time voice reaches its end
};

// Adds every active voice into `stereoOut` (2 × outFrames floats, not
// cleared first).
void MixVoices(std::span<MixerVoice> voices, float* stereoOut, int outFrames, int outputRate);

// Converts float frames to 16-bit, clipping at full scale.
void FloatToInt16(const float* in, int16_t* out, int sampleCount);

}  // namespace engine
