/*
 * Turns RIFF/WAVE bytes or raw samples into clips and keeps those loaded by name in a process-wide
 * cache. Load tries the cache, then resolves the asset path, reads the file and hands its bytes to
 * FromWav, which walks the chunks until it has met a valid format and then sample data. FromWav
 * and FromSamples check channels and rate before they call the private constructor, which relies
 * on that. The field codec goes through Load, so fields naming the same clip share one object.
 */
#include "engine/audio/audio_clip.h"

#include <cstring>
#include <map>

#include "engine/core/assets.h"
#include "engine/core/log.h"
#include "engine/storage/file_io.h"

namespace engine {

namespace {

constexpr int kMaxFrequency = 384000;
constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;

// Puts the value together byte by byte, low byte first, so neither the alignment of p nor the byte
// order of the machine matters.
uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t ReadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

struct WavFormat {
    uint16_t tag = 0;
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint16_t blockAlign = 0;
    uint16_t bits = 0;
};

// Why the format chunk is unusable, or empty when it is fine.
std::string CheckFormat(const WavFormat& f) {
    if (f.tag != kFormatPcm) return "only uncompressed PCM is supported (format tag " + std::to_string(f.tag) + ")";
    if (f.bits != 16) return "only 16-bit samples are supported (" + std::to_string(f.bits) + " bits)";
    if (f.channels != 1 && f.channels != 2)
        return "only mono or stereo is supported (" + std::to_string(f.channels) + " channels)";
    if (f.rate == 0 || f.rate > kMaxFrequency) return "sample rate " + std::to_string(f.rate) + " Hz is out of range";
    // Leaves only 2 (mono) or 4 (stereo) as the block size, so the modulo on the data size in
    // FromWav never divides by zero.
    if (f.blockAlign != f.channels * 2) return "block size " + std::to_string(f.blockAlign) + " does not match the channels";
    return {};
}

// Owns the clips Load hands out as raw pointers; no code here erases an entry. The transparent
// comparison lets Load search with a string_view without building a string.
std::map<std::string, std::unique_ptr<AudioClip>, std::less<>>& Cache() {
    static std::map<std::string, std::unique_ptr<AudioClip>, std::less<>> cache;
    return cache;
}

}  // namespace

AudioClip::AudioClip(std::string_view name, int channels, int frequency, std::vector<int16_t> data)
    : Object(name), channels_(channels), frequency_(frequency), data_(std::move(data)) {
    // Counts frames, not single samples: 88200 stereo values make 44100 frames. The division needs
    // channels_ to be 1 or 2, which the factories have checked.
    frames_ = static_cast<int64_t>(data_.size()) / channels_;
}

std::unique_ptr<AudioClip> AudioClip::FromSamples(std::string_view name, int channels, int frequency,
                                                  std::vector<int16_t> interleaved) {
    if ((channels != 1 && channels != 2) || frequency <= 0 || frequency > kMaxFrequency ||
        interleaved.size() % static_cast<size_t>(channels) != 0)
        return nullptr;
    return std::unique_ptr<AudioClip>(new AudioClip(name, channels, frequency, std::move(interleaved)));
}

std::unique_ptr<AudioClip> AudioClip::FromWav(std::string_view name, std::span<const uint8_t> bytes,
                                              std::string_view fileName, std::string* error) {
    auto fail = [&](const std::string& why) -> std::unique_ptr<AudioClip> {
        if (error) *error = std::string(fileName) + ": " + why;
        return nullptr;
    };
    // The length is tested first, so the compares can't read past a short buffer.
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return fail("not a WAV file (no RIFF/WAVE header)");

    // The RIFF size may be wrong in files from careless writers; the chunks
    // themselves are bounded by the bytes actually present.
    const uint8_t* p = bytes.data();
    const size_t end = bytes.size();
    size_t at = 12;
    bool haveFormat = false;
    WavFormat format;
    // A chunk starts with a four-byte name and a four-byte size. Fewer than 8 bytes left at the
    // end can't hold that header and are ignored.
    while (at + 8 <= end) {
        const uint8_t* chunk = p + at;
        const uint32_t size = ReadU32(chunk + 4);
        const size_t body = at + 8;
        // Compares with what is left instead of adding size to body, a sum that could wrap where
        // size_t has 32 bits. The loop condition ensures body is at most end, so the subtraction
        // can't wrap either.
        if (size > end - body) {
            return fail("chunk \"" + std::string(reinterpret_cast<const char*>(chunk), 4) + "\" at byte " +
                        std::to_string(at) + " claims " + std::to_string(size) + " bytes but only " +
                        std::to_string(end - body) + " remain");
        }
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16) return fail("format chunk is too short (" + std::to_string(size) + " bytes)");
            const uint8_t* f = p + body;
            format.tag = ReadU16(f);
            format.channels = ReadU16(f + 2);
            format.rate = ReadU32(f + 4);
            format.blockAlign = ReadU16(f + 12);
            format.bits = ReadU16(f + 14);
            if (format.tag == kFormatExtensible) {
                // The sub-format GUID starts with the plain format tag.
                if (size < 40) return fail("extensible format chunk is too short (" + std::to_string(size) + " bytes)");
                // Replaces the tag before CheckFormat runs, so extensible files pass the same test
                // as plain ones.
                format.tag = ReadU16(f + 24);
            }
            if (std::string why = CheckFormat(format); !why.empty()) return fail(why);
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // Without a format chunk blockAlign would still be 0 in the modulo below.
            if (!haveFormat) return fail("sample data comes before the format chunk");
            if (size % format.blockAlign != 0)
                return fail("sample data of " + std::to_string(size) + " bytes is not a whole number of frames");
            // The size is even here, being a multiple of 2 or 4. An empty data chunk is no error:
            // it gives a clip of zero frames, which players of the clip have to cope with.
            std::vector<int16_t> samples(size / 2);
            const uint8_t* s = p + body;
            for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(ReadU16(s + 2 * i));
            return std::unique_ptr<AudioClip>(
                new AudioClip(name, format.channels, static_cast<int>(format.rate), std::move(samples)));
        }
        // For example, a 5-byte chunk at byte 12 has its body at 20 and the next header at 20 + 5
        // + 1 = 26.
        at = body + size + (size & 1u);  // chunks are padded to even sizes
    }
    return fail(haveFormat ? "no sample data chunk" : "no format chunk");
}

AudioClip* AudioClip::Load(std::string_view name) {
    auto& cache = Cache();
    // Only clips that loaded are cached, so a name that failed is looked up on disk again, and its
    // error logged again, on the next call.
    if (auto it = cache.find(name); it != cache.end()) return it->second.get();

    const std::string assetName = "audio/" + std::string(name) + ".wav";
    std::string error;
    std::optional<std::filesystem::path> path = Assets::Resolve(assetName, &error);
    if (!path) {
        Log::Error("Audio clip \"" + std::string(name) + "\": " + error);
        return nullptr;
    }
    ReadResult file = ReadWholeFile(*path);
    if (!file.bytes) {
        Log::Error(file.missing ? "Missing audio clip \"" + path->string() + "\""
                                : "Audio clip \"" + path->string() + "\": " + file.error);
        return nullptr;
    }
    const std::string& bytes = *file.bytes;
    std::unique_ptr<AudioClip> clip =
        FromWav(name, {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, path->string(), &error);
    if (!clip) {
        // The error already starts with the path, which FromWav puts in front.
        Log::Error("Malformed audio clip " + error);
        return nullptr;
    }
    AudioClip* raw = clip.get();
    cache.emplace(std::string(name), std::move(clip));
    return raw;
}

void FieldCodec<Ref<AudioClip>>::Read(const Json& v, Ref<AudioClip>& out, BindContext& ctx) {
    // Cleared first, so a null value or an unavailable clip leaves the field empty instead of
    // keeping what it held before.
    out = nullptr;
    if (v.is_null()) return;
    if (!v.is_string()) ctx.Fail("expected the name of an audio clip");
    AudioClip* clip = AudioClip::Load(v.get<std::string>());
    if (!clip) {
        ctx.Warn(ctx.path() + ": audio clip \"" + v.get<std::string>() + "\" is unavailable");
        return;
    }
    out = clip;
}

}  // namespace engine
