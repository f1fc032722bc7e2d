/*
 * Checks how WAV bytes become an AudioClip, and how clips are loaded by name. The first two tests
 * build their files in memory: a WavSpec describes one, MakeWav turns it into bytes, and Parse
 * hands them to AudioClip::FromWav. The last two go through AudioClip::Load, which finds its files
 * under the root held by Assets. That root is shared state, so the test that changes it has to put
 * it back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/core/assets.h"
#include "engine/core/log.h"

using namespace engine;

namespace {

// WAV numbers are stored low byte first: 0x1234 is written as 34 12. Bits above the lowest 16 are
// dropped.
void PutU16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
// Low half first, so 0x12345678 is written as 78 56 34 12.
void PutU32(std::vector<uint8_t>& b, uint32_t v) {
    PutU16(b, v & 0xFFFF);
    PutU16(b, v >> 16);
}
// Always writes four bytes. A three-letter tag gives its terminating zero as the fourth, which the
// LIST chunk below uses as its pad.
void PutTag(std::vector<uint8_t>& b, const char* tag) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(tag[i]));
}

// The defaults describe a valid file: 8 mono samples of 16 bits at 8000 Hz. A test changes just
// the fields it is about.
struct WavSpec {
    uint16_t format = 1;
    uint16_t channels = 1;
    uint32_t rate = 8000;
    uint16_t bits = 16;
    uint32_t dataBytes = 16;
    int64_t claimedDataBytes = -1;  // what the data chunk says, when it lies
    bool listChunkFirst = false;
};

std::vector<uint8_t> MakeWav(const WavSpec& s) {
    std::vector<uint8_t> b;
    PutTag(b, "RIFF");
    PutU32(b, 0);  // patched below
    PutTag(b, "WAVE");
    if (s.listChunkFirst) {
        PutTag(b, "LIST");
        PutU32(b, 3);  // odd: padded to 4
        PutTag(b, "abc");  // three bytes and the pad
    }
    PutTag(b, "fmt ");
    PutU32(b, 16);
    PutU16(b, s.format);
    PutU16(b, s.channels);
    PutU32(b, s.rate);
    // Bytes per second, then bytes per frame: 16-bit stereo at 44100 Hz gives 176400 and 4.
    PutU32(b, s.rate * s.channels * s.bits / 8);
    PutU16(b, static_cast<uint16_t>(s.channels * s.bits / 8));
    PutU16(b, s.bits);
    PutTag(b, "data");
    // Only the header lies when a size is claimed; the loop below still writes dataBytes bytes.
    PutU32(b, s.claimedDataBytes >= 0 ? static_cast<uint32_t>(s.claimedDataBytes) : s.dataBytes);
    // A ramp of 0, 1000, 2000 and so on, cut to 16 bits, so a sample's value tells its position
    // near the start: sample 3 is 3000.
    for (uint32_t i = 0; i < s.dataBytes / 2; ++i) PutU16(b, static_cast<uint16_t>(i * 1000));
    // The RIFF size leaves out its own tag and size field, 8 bytes, and is known only once
    // everything is written: a default file of 60 bytes stores 52.
    const uint32_t riff = static_cast<uint32_t>(b.size() - 8);
    std::memcpy(b.data() + 4, &riff, 4);
    return b;
}

std::unique_ptr<AudioClip> Parse(const std::vector<uint8_t>& bytes, std::string* error) {
    return AudioClip::FromWav("Test", bytes, "Test.wav", error);
}

}  // namespace

TEST(AudioClip, ParsesMonoAndStereoPcmWithItsLength) {
    std::string error;
    WavSpec mono;
    mono.rate = 8000;
    mono.dataBytes = 8000 * 2 / 4;  // a quarter second
    mono.listChunkFirst = true;     // unknown chunks are skipped, padding honoured
    auto clip = Parse(MakeWav(mono), &error);
    ASSERT_TRUE(clip) << error;
    EXPECT_EQ(clip->channels(), 1);
    EXPECT_EQ(clip->frequency(), 8000);
    EXPECT_EQ(clip->samples(), 2000);
    EXPECT_FLOAT_EQ(clip->length(), 0.25f);
    EXPECT_EQ(clip->data()[3], 3000);

    WavSpec stereo;
    stereo.channels = 2;
    stereo.rate = 44100;
    stereo.dataBytes = 44100 * 4;
    clip = Parse(MakeWav(stereo), &error);
    ASSERT_TRUE(clip) << error;
    // Samples are counted per channel: 176400 bytes at 4 bytes a frame are 44100, not 88200.
    EXPECT_EQ(clip->samples(), 44100);
    EXPECT_FLOAT_EQ(clip->length(), 1.0f);
}

TEST(AudioClip, RefusesMalformedFilesWithTheReason) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    WavSpec eightBit;
    eightBit.bits = 8;
    WavSpec compressed;
    compressed.format = 3;  // float
    WavSpec surround;
    surround.channels = 6;
    WavSpec noRate;
    noRate.rate = 0;
    WavSpec halfFrame;
    halfFrame.channels = 2;
    // One and a half frames, as a 16-bit stereo frame takes 4 bytes.
    halfFrame.dataBytes = 6;
    WavSpec lyingSize;
    lyingSize.claimedDataBytes = 1 << 30;  // must not be trusted for allocation
    std::vector<uint8_t> truncated = MakeWav(WavSpec{});
    // Cuts inside the fmt chunk: 12 bytes of RIFF header and 8 of chunk header leave 10 of the 16
    // bytes it announces.
    truncated.resize(30);
    std::vector<uint8_t> text = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'};

    const std::vector<Case> cases = {
        {"not RIFF", text, "not a WAV file"},
        {"empty", {}, "not a WAV file"},
        {"8-bit", MakeWav(eightBit), "16-bit"},
        {"float", MakeWav(compressed), "uncompressed PCM"},
        {"6 channels", MakeWav(surround), "mono or stereo"},
        {"0 Hz", MakeWav(noRate), "sample rate"},
        {"half frame", MakeWav(halfFrame), "whole number of frames"},
        {"lying size", MakeWav(lyingSize), "claims"},
        {"truncated", truncated, "claims"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(Parse(c.bytes, &error), nullptr) << c.what;
        EXPECT_NE(error.find("Test.wav"), std::string::npos) << c.what << ": " << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }
}

TEST(AudioClip, LoadsShippedClipsAndCachesThem) {
    // Every sound the game ships parses and has a plausible length.
    for (const char* name : {"ButtonClickNeutral", "ButtonClickPositive", "ButtonClickNegative", "CoinPickup", "Crash",
                             "LevelComplete", "CountdownBeep"}) {
        // A new capture for each name, so a logged message is blamed on the clip that caused it.
        LogCapture log;
        AudioClip* clip = AudioClip::Load(name);
        ASSERT_NE(clip, nullptr) << name;
        EXPECT_TRUE(log.entries().empty()) << name;
        EXPECT_GT(clip->length(), 0.03f) << name;
        EXPECT_LT(clip->length(), 2.0f) << name;
        // The second load must give the very same object, so callers asking for one name share one
        // clip.
        EXPECT_EQ(AudioClip::Load(name), clip);
    }
    EXPECT_NEAR(AudioClip::Load("CountdownBeep")->length(), 0.15f, 1e-4f);
}

TEST(AudioClip, MissingMalformedAndUnsafeNamesLogAndGiveNull) {
    const std::filesystem::path root = std::filesystem::temp_directory_path() / "skater-audio-clip-test";
    std::filesystem::create_directories(root / "audio");
    {
        std::ofstream(root / "audio" / "Broken.wav", std::ios::binary) << "RIFF\x04\0\0\0WAVEjunk";
    }
    // Kept so that the root can be restored at the end. The checks in between are all EXPECTs,
    // which carry on after a failure, so the restore is still reached.
    const std::filesystem::path oldRoot = Assets::Root();
    Assets::SetRoot(root);

    LogCapture log;
    EXPECT_EQ(AudioClip::Load("Nowhere"), nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Nowhere.wav")) << (log.entries().empty() ? "" : log.entries()[0].message);
    EXPECT_EQ(AudioClip::Load("Broken"), nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Broken.wav"));
    EXPECT_EQ(AudioClip::Load("../secrets"), nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "assets folder"));
    // One error for each of the three names, and no second message for the same failure.
    EXPECT_EQ(log.Count(LogLevel::Error), 3);

    Assets::SetRoot(oldRoot);
    std::filesystem::remove_all(root);
}
