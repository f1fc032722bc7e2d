#pragma once
// A sound asset: 16-bit PCM samples, mono or stereo, at a sample rate.
// Clips are read from assets/audio/<name>.wav by AudioClip::Load, once,
// and kept for the whole run; code may also build clips of its own from
// WAV bytes or raw samples (tests, generated sounds).
//
// Only uncompressed 16-bit PCM WAV files are accepted (format tag 1, or
// the extensible format with the PCM sub-format). Anything else, a
// truncated file or a chunk that claims more bytes than the file holds, is
// refused with a message naming the file and what is wrong.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/field_codecs.h"
#include "engine/core/object.h"

namespace engine {

class AudioClip final : public Object {
public:
    // Cached clip "audio/<name>.wav"; null, with an error logged naming the
    // file, when it is missing or malformed.
    static AudioClip* Load(std::string_view name);

    // Parses WAV bytes. Null with the reason in `error` (prefixed by
    // `fileName`) when they are not a usable clip.
    static std::unique_ptr<AudioClip> FromWav(std::string_view name, std::span<const uint8_t> bytes,
                                              std::string_view fileName, std::string* error);
    // A clip of interleaved samples; null when channels is not 1 or 2, the
    // rate is outside 1..384000 Hz or the sample count is not a whole
    // number of frames.
    static std::unique_ptr<AudioClip> FromSamples(std::string_view name, int channels, int frequency,
                                                  std::vector<int16_t> interleaved);

    int channels() const { return channels_; }
    int frequency() const { return frequency_; }
    // Sample frames (one sample per channel each).
    int64_t samples() const { return frames_; }
    // Length in seconds.
    float length() const { return frequency_ > 0 ? static_cast<float>(static_cast<double>(frames_) / frequency_) : 0.0f; }
    // Interleaved samples, channels() per frame.
    std::span<const int16_t> data() const { return data_; }

private:
    AudioClip(std::string_view name, int channels, int frequency, std::vector<int16_t> data);

    int channels_ = 1;
    int frequency_ = 0;
    int64_t frames_ = 0;
    std::vector<int16_t> data_;
};

// A clip field is authored by name ("ButtonClick"); null leaves it empty.
// A clip that cannot be loaded is logged and leaves the field empty, so a
// missing sound never stops a scene from loading.
template <>
struct FieldCodec<Ref<AudioClip>> {
    static void Read(const Json& v, Ref<AudioClip>& out, BindContext& ctx);
};

}  // namespace engine
