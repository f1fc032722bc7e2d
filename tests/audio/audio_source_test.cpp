/*
 * Drives audio sources through whole runtime frames and checks both what a source reports about
 * itself and what the audio system hands to its backend. The fixture swaps in a backend that
 * copies each submitted voice list into a vector, so a test changes a source, ticks the runtime
 * and then reads the voices. That vector changes only when the system submits, so a change made
 * since the last tick does not show in it yet. The last two tests use a bare runtime and its
 * silent backend to check allocations and the choice of backend.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/audio/audio_listener.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/transform.h"
#include "tests/support/allocation_counter.h"

using namespace engine;

namespace {

// Keeps what the audio system asked for last frame.
class RecordingBackend final : public AudioBackend {
public:
    std::string_view name() const override { return "recording"; }
    // Replaces the whole list, so after a frame with nothing to play the vector is empty and no
    // voice from an earlier frame lingers in it.
    void Submit(std::span<const VoiceState> voices) override { last->assign(voices.begin(), voices.end()); }
    // Not owned and not set here: it must point at a live vector before the first Submit.
    std::vector<VoiceState>* last;
};

class AudioPlayback : public ::testing::Test {
protected:
    AudioPlayback() {
        // One second at 1 kHz keeps the arithmetic readable.
        clip = AudioClip::FromSamples("OneSecond", 1, 1000, std::vector<int16_t>(1000, 100));
        // 250 samples at 1 kHz last 0.25 s, so a shot of this clip is still sounding after two 0.1
        // s frames and over after three.
        shortClip = AudioClip::FromSamples("Quarter", 1, 1000, std::vector<int16_t>(250, 100));
        auto backend = std::make_unique<RecordingBackend>();
        // Has to be set before the move below, which gives the backend to the audio system and
        // leaves this pointer empty.
        backend->last = &voices;
        runtime.Service<AudioSystem>().UseBackend(std::move(backend));
    }

    AudioSource* MakeSource(const char* name = "Speaker") {
        AudioSource* s = GameObject::Create(name)->AddComponent<AudioSource>();
        // Play-on-awake is on by default; with it off, a test decides for itself when the sound
        // starts.
        s->SetPlayOnAwake(false);
        s->SetClip(clip.get());
        return s;
    }
    // Frames of 0.1 s each.
    void Run(int frames) {
        // At pitch 1 each tick moves a 1 kHz clip on by 100 frames.
        for (int i = 0; i < frames; ++i) runtime.Tick(0.1);
    }

    Runtime runtime;
    std::unique_ptr<AudioClip> clip;
    std::unique_ptr<AudioClip> shortClip;
    std::vector<VoiceState> voices;
};

}  // namespace

TEST_F(AudioPlayback, PlayAdvancesOnUnscaledTimeAndStopsAtTheEnd) {
    AudioSource* s = MakeSource();
    EXPECT_FALSE(s->isPlaying());
    s->Play();
    Time::SetTimeScale(0);  // a paused game keeps its sound going
    Run(4);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_NEAR(s->time(), 0.4f, 1e-4f);
    ASSERT_EQ(voices.size(), 1u);
    EXPECT_NEAR(voices[0].frame, 400.0, 0.1);
    EXPECT_EQ(voices[0].clip, clip.get());

    // Nine ticks in, the source stands at 0.9 s of a 1 s clip, the last tick before the end.
    Run(5);
    EXPECT_TRUE(s->isPlaying());
    Run(1);  // the clip's length has passed
    EXPECT_FALSE(s->isPlaying());
    // A source that ran out reports position 0, not the clip's length.
    EXPECT_EQ(s->time(), 0.0f);
    EXPECT_TRUE(voices.empty());
}

TEST_F(AudioPlayback, LoopingWrapsAndPitchScalesTheClock) {
    AudioSource* looping = MakeSource("Loop");
    looping->SetLoop(true);
    looping->Play();
    AudioSource* fast = MakeSource("Fast");
    fast->SetPitch(2.0f);
    fast->Play();
    Run(7);
    EXPECT_TRUE(looping->isPlaying());
    EXPECT_NEAR(looping->time(), 0.7f, 1e-4f);
    // Seven ticks at pitch 2 cover 1.4 s of a 1 s clip.
    EXPECT_FALSE(fast->isPlaying());  // a second of clip at double speed lasts half a second
    Run(5);  // 1.2 s in
    EXPECT_TRUE(looping->isPlaying());
    EXPECT_NEAR(looping->time(), 0.2f, 1e-4f);

    // A new pitch applies from here on and does not rescale the position already reached: 0.2 s
    // plus two ticks of 0.1 s at half speed gives 0.3 s.
    looping->SetPitch(0.5f);
    Run(2);
    EXPECT_NEAR(looping->time(), 0.3f, 1e-4f);
}

TEST_F(AudioPlayback, PauseHoldsThePositionAndStopRewinds) {
    AudioSource* s = MakeSource();
    s->Play();
    Run(3);
    s->Pause();
    // Two seconds of waiting is longer than the clip, so a clock that still ran while paused would
    // have ended it.
    Run(20);
    EXPECT_FALSE(s->isPlaying());
    EXPECT_TRUE(s->isPaused());
    EXPECT_NEAR(s->time(), 0.3f, 1e-4f);
    EXPECT_TRUE(voices.empty());  // the device stops hearing it
    s->UnPause();
    Run(2);
    EXPECT_NEAR(s->time(), 0.5f, 1e-4f);
    ASSERT_EQ(voices.size(), 1u);

    // The key tells the backend which voice is which from frame to frame. It has to survive a
    // seek, while the seek serial tells the backend that the position jumped.
    const uint64_t firstKey = voices[0].key;
    s->SetTime(0.9f);
    // A tick of no length submits the voices without moving them, so the frame is exactly 0.9 s *
    // 1000 = 900.
    runtime.Tick(0.0);
    ASSERT_EQ(voices.size(), 1u);
    EXPECT_EQ(voices[0].key, firstKey);
    EXPECT_EQ(voices[0].seekSerial, 1u);  // the device must jump too
    EXPECT_NEAR(voices[0].frame, 900.0, 0.1);

    s->Stop();
    EXPECT_FALSE(s->isPlaying());
    EXPECT_EQ(s->time(), 0.0f);
    s->Play();
    runtime.Tick(0.1);
    ASSERT_EQ(voices.size(), 1u);
    EXPECT_NE(voices[0].key, firstKey);  // a restart is a new voice
}

TEST_F(AudioPlayback, OneShotsMixOverTheMainVoiceAndEndOnTheirOwn) {
    AudioSource* s = MakeSource();
    s->SetVolume(0.5f);
    s->PlayOneShot(shortClip.get(), 0.5f);
    // Play has not been called yet, so a one-shot alone counts as playing.
    EXPECT_TRUE(s->isPlaying());
    s->Play();
    Run(1);
    ASSERT_EQ(voices.size(), 2u);
    EXPECT_FLOAT_EQ(voices[0].gainLeft, 0.5f);   // main voice at the source volume
    // The shot's own scale multiplies the source volume: 0.5 * 0.5 = 0.25. The main voice comes
    // first in the list, which is what the indices here rely on.
    EXPECT_FLOAT_EQ(voices[1].gainLeft, 0.25f);  // one-shot scaled further
    EXPECT_FALSE(voices[1].loop);
    Run(1);
    EXPECT_EQ(voices.size(), 2u);
    Run(1);  // the quarter-second shot is over; the main voice goes on
    EXPECT_EQ(voices.size(), 1u);
    EXPECT_TRUE(s->isPlaying());

    // More one-shots than slots: the one nearest its end gives way.
    for (int i = 0; i < AudioSource::kMaxOneShots + 2; ++i) s->PlayOneShot(shortClip.get());
    Run(1);
    // After 0.1 s none of the quarter-second shots has ended, so the count shows the slot limit
    // itself, plus one for the main voice.
    EXPECT_EQ(voices.size(), 1u + AudioSource::kMaxOneShots);

    LogCapture log;
    s->PlayOneShot(nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Speaker"));
}

TEST_F(AudioPlayback, ListenerVolumeScalesEverySourceAndIsClamped) {
    AudioSource* s = MakeSource();
    s->Play();
    EXPECT_EQ(AudioListener::volume(), 1.0f);
    AudioListener::SetVolume(0.0f);
    runtime.Tick(0.1);
    EXPECT_TRUE(s->isPlaying());  // silenced, not stopped
    // A silent voice is still submitted with zero gain, so its position keeps moving and it can be
    // heard again once the volume returns.
    ASSERT_EQ(voices.size(), 1u);
    EXPECT_EQ(voices[0].gainLeft, 0.0f);
    EXPECT_EQ(voices[0].gainRight, 0.0f);

    AudioListener::SetVolume(4.0f);
    EXPECT_EQ(AudioListener::volume(), 1.0f);
    AudioListener::SetVolume(0.25f);
    LogCapture log;
    // NaN cannot be clamped to a sensible value, so it is refused with an error and the earlier
    // 0.25 stays.
    AudioListener::SetVolume(std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(log.Contains(LogLevel::Error, "volume"));
    EXPECT_EQ(AudioListener::volume(), 0.25f);
    runtime.Tick(0.1);
    EXPECT_FLOAT_EQ(voices[0].gainLeft, 0.25f);
}

// With the listener at the origin, linear rolloff from 1 to 11 gives (11 - 6) / (11 - 1) = 0.5 at
// distance 6. Pan follows direction alone: a source straight ahead gets the full rolloff gain on
// both sides, and one at the side is silent in the far ear however near it is.
TEST_F(AudioPlayback, SpatialSourcesFadeWithDistanceAndPanToTheirSide) {
    GameObject* ears = GameObject::Create("Camera");
    ears->AddComponent<AudioListener>();
    AudioSource* s = MakeSource();
    s->SetSpatialBlend(1.0f);
    s->SetRolloffMode(AudioRolloffMode::Linear);
    s->SetMinDistance(1.0f);
    s->SetMaxDistance(11.0f);
    s->Play();

    struct Case {
        Vector3 at;
        float left, right;
    };
    const Case cases[] = {
        {{0, 0, 6}, 0.5f, 0.5f},    // ahead, half way: centred, half gain
        {{6, 0, 0}, 0.0f, 0.5f},    // to the right
        {{-0.5f, 0, 0}, 1.0f, 0.0f},  // inside minDistance, fully left
        {{0, 0, 20}, 0.0f, 0.0f},   // beyond maxDistance
    };
    for (const Case& c : cases) {
        s->transform()->SetPosition(c.at);
        // Short ticks keep the whole test to a few hundredths of a second, well inside the
        // one-second clip, so there is a voice to read in each case.
        runtime.Tick(0.01);
        ASSERT_EQ(voices.size(), 1u);
        EXPECT_NEAR(voices[0].gainLeft, c.left, 1e-4f) << c.at.x << "," << c.at.z;
        EXPECT_NEAR(voices[0].gainRight, c.right, 1e-4f) << c.at.x << "," << c.at.z;
    }

    // The listener turned to face +x hears a source at +x dead ahead.
    ears->transform()->SetEulerAngles({0, 90, 0});
    s->transform()->SetPosition({6, 0, 0});
    runtime.Tick(0.01);
    EXPECT_NEAR(voices[0].gainLeft, 0.5f, 1e-4f);
    EXPECT_NEAR(voices[0].gainRight, 0.5f, 1e-4f);

    // A 2D source ignores all of it.
    s->SetSpatialBlend(0.0f);
    runtime.Tick(0.01);
    EXPECT_FLOAT_EQ(voices[0].gainLeft, 1.0f);
    EXPECT_FLOAT_EQ(voices[0].gainRight, 1.0f);
}

TEST_F(AudioPlayback, DisabledOrClipLessSourcesDoNotPlay) {
    AudioSource* s = MakeSource();
    s->Play();
    s->PlayOneShot(shortClip.get());
    // Deactivating the object silences the one-shot as well as the main voice, since either would
    // keep isPlaying true.
    s->gameObject()->SetActive(false);
    EXPECT_FALSE(s->isPlaying());
    LogCapture log;
    s->Play();
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "disabled"));
    EXPECT_FALSE(s->isPlaying());

    s->gameObject()->SetActive(true);
    s->SetClip(nullptr);
    s->Play();
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "no clip"));
    EXPECT_FALSE(s->isPlaying());

    // A source with play-on-awake starts as soon as it is enabled.
    GameObject* go = GameObject::Create("Auto");
    // Deactivated before the component is added, so the clip is already in place when the source
    // is first enabled.
    go->SetActive(false);
    AudioSource* automatic = go->AddComponent<AudioSource>();
    automatic->SetClip(clip.get());
    go->SetActive(true);
    EXPECT_TRUE(automatic->isPlaying());
}

TEST_F(AudioPlayback, ADestroyedClipOrSourceLeavesNoVoiceBehind) {
    AudioSource* s = MakeSource();
    auto doomed = AudioClip::FromSamples("Doomed", 1, 1000, std::vector<int16_t>(1000));
    s->PlayOneShot(doomed.get());
    s->Play();
    Run(1);
    EXPECT_EQ(voices.size(), 2u);
    // The shot had about 0.9 s left, so its voice goes because the clip was destroyed and not
    // because it ended.
    doomed.reset();
    Run(1);
    EXPECT_EQ(voices.size(), 1u);
    runtime.Destroy(s->gameObject());
    Run(1);  // destroyed at the end of this frame; the next one drops its voice
    Run(1);
    EXPECT_TRUE(voices.empty());
}

// The one-shots are first fired inside the counted scope, so room for them must already exist by
// then. A shot lasts half a second, or 30 frames, and a batch starts every 10, so shots overlap.
// The last batch starts at frame 110 and is still sounding when the voices are counted.
TEST(AudioSystemFrames, AWarmFrameAllocatesNothing) {
    Runtime runtime;
    runtime.Service<AudioSystem>();
    EXPECT_EQ(runtime.Service<AudioSystem>().backend().name(), "silent");
    auto clip = AudioClip::FromSamples("Hum", 1, 1000, std::vector<int16_t>(500));
    std::vector<AudioSource*> sources;
    for (int i = 0; i < 20; ++i) {
        AudioSource* s = GameObject::Create("S")->AddComponent<AudioSource>();
        s->SetClip(clip.get());
        s->SetLoop(i % 2 == 0);
        s->SetSpatialBlend(i % 3 == 0 ? 1.0f : 0.0f);
        sources.push_back(s);
    }
    runtime.Tick(1.0 / 60);
    testing_support::AllocationScope scope;
    for (int frame = 0; frame < 120; ++frame) {
        if (frame % 10 == 0)
            for (AudioSource* s : sources) s->PlayOneShot(clip.get(), 0.5f);
        runtime.Tick(1.0 / 60);
    }
    EXPECT_EQ(scope.allocations(), 0);
    EXPECT_GT(runtime.Service<AudioSystem>().voiceCount(), 0);
}

TEST(AudioSystemBackends, AnUnknownBackendIsLoggedAndSoundStaysSilent) {
    Runtime runtime;
    LogCapture log;
    EXPECT_FALSE(runtime.Service<AudioSystem>().UseBackend("tape-deck"));
    // Logged as information, not as an error: the call returns false and the silent backend stays
    // in use.
    EXPECT_TRUE(log.Contains(LogLevel::Info, "tape-deck"));
    EXPECT_EQ(runtime.Service<AudioSystem>().backend().name(), "silent");
}
