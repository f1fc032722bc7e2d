/*
 * Runs the audio module inside a real hub and checks its stored on/off switch, its pool of
 * reusable sources and the version the hub records at start. Each test creates its own Runtime
 * instead of taking one from the fixture, so a test can end one session and begin another over the
 * same preferences. The data folder is made in SetUp and released in TearDown, after the runtimes
 * of the test body are gone.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "engine/audio/audio_listener.h"
#include "engine/core/component.h"
#include "engine/core/runtime.h"
#include "engine/storage/preferences.h"
#include "shell/core/morvane.h"
#include "shell/services/audio_module.h"
#include "tests/support/test_data_folder.h"

using namespace engine;
using namespace MorvaneNamespace;
namespace fs = std::filesystem;

namespace {
class Audio : public ::testing::Test {
protected:
    void SetUp() override {
        data.emplace("audio");
        folder = data->path();
    }
    void TearDown() override { data.reset(); }
    // Needs a live Runtime, since it creates the hub object in it. Adding the hub component is
    // enough to make the audio module available.
    AudioModule* StartHub() {
        GameObject::Create("Morvane")->AddComponent<Morvane>();
        return Morvane::Audio();
    }
    std::unique_ptr<AudioClip> Clip(float seconds) {
        // Silence at 8000 samples per second: 0.2 s gives 1600 samples. Only the length matters to
        // these tests.
        std::vector<int16_t> samples(static_cast<size_t>(8000 * seconds), 0);
        return AudioClip::FromSamples("beep", 1, 8000, samples);
    }
    std::optional<testing_support::TestDataFolder> data;
    fs::path folder;
};
}  // namespace

TEST_F(Audio, SwitchIsStoredAppliedAndReadBackAfterARestart) {
    {
        Runtime runtime;
        AudioModule* audio = StartHub();
        ASSERT_NE(audio, nullptr);
        EXPECT_TRUE(audio->AudioEnabled());
        EXPECT_FLOAT_EQ(AudioListener::volume(), 1.0f);
        audio->SetAudioEnabled(false);
        EXPECT_FLOAT_EQ(AudioListener::volume(), 0.0f);
    }
    // Reopening makes the next read come from storage, and the default of -1 would expose a key
    // that was never written.
    Preferences::Reopen();
    EXPECT_EQ(Preferences::GetInt("AudioEnabled", -1), 0);
    Preferences::SetInt("AudioEnabled", 2);  // anything but 1 is off
    Runtime runtime;
    EXPECT_FALSE(StartHub()->AudioEnabled());
}

TEST_F(Audio, OneShotSourcesComeBackAndTheFourthIsNew) {
    Runtime runtime;
    AudioModule* audio = StartHub();
    ASSERT_EQ(audio->PooledSourceCount(), 3);
    auto shortClip = Clip(0.2f), longClip = Clip(0.5f);
    std::vector<AudioSource*> sources;
    // Three plays empty the pool, so the fourth has to create a source. It gets the longer clip
    // and therefore finishes last.
    for (int i = 0; i < 4; ++i) sources.push_back(audio->Play2DClip(i == 3 ? longClip.get() : shortClip.get(), false));
    EXPECT_EQ(audio->PooledSourceCount(), 0);
    int reusable = 0;
    for (const auto& o : runtime.objects()) reusable += o->name() == "ReusableAudioSource";
    EXPECT_EQ(reusable, 4);
    for (AudioSource* source : sources) source->SetVolume(0.25f);  // their users turned them down
    // 40 frames are about 0.67 s, enough for the 0.5 s clip to end and its source to return.
    for (int i = 0; i < 40; ++i) runtime.Tick(1.0 / 60);
    EXPECT_EQ(audio->PooledSourceCount(), 4);
    std::vector<AudioSource*> again;
    for (int i = 0; i < 4; ++i) again.push_back(audio->FetchAudioSource());
    // A fetched source must be back at full volume, or the 0.25 left by its last user would leak
    // into the next sound.
    for (AudioSource* source : again) EXPECT_FLOAT_EQ(source->volume(), 1.0f);
    for (AudioSource* source : again) audio->Pool(source);

    // A looping clip gets no job: its source stays out of the pool.
    AudioSource* loop = audio->Play2DClip(shortClip.get(), true);
    for (int i = 0; i < 40; ++i) runtime.Tick(1.0 / 60);
    // All four sources were pooled again, so one missing source means the loop still holds it.
    EXPECT_EQ(audio->PooledSourceCount(), 3);
    EXPECT_TRUE(loop->isPlaying());
    EXPECT_EQ(audio->Play2DClip(nullptr, false), nullptr);
}

TEST_F(Audio, ClicksAreSilentWhenSoundIsOff) {
    Runtime runtime;
    AudioModule* audio = StartHub();
    audio->SetAudioEnabled(false);
    audio->PlayButtonClickAudio(AudioModule::ButtonState::Negative);
    // A full pool right after the call shows that no source was taken for the click.
    EXPECT_EQ(audio->PooledSourceCount(), 3);
}

TEST_F(Audio, HubRecordsTheSessionVersion) {
    {
        Runtime runtime;
        StartHub();
        EXPECT_EQ(Morvane::Session().previousVersion, "0.0");
        EXPECT_EQ(Morvane::Session().currentVersion, SKATER_VERSION);
    }
    {
        // The second session finds the version stored by the first, where the first had only the
        // "0.0" fallback.
        Runtime runtime;
        StartHub();
        EXPECT_EQ(Morvane::Session().previousVersion, SKATER_VERSION);
    }
    Preferences::SetString("Morvane_GameVersion", "0.0.9");
    Runtime runtime;
    StartHub();
    EXPECT_EQ(Morvane::Session().previousVersion, "0.0.9");
    EXPECT_EQ(Preferences::GetString("Morvane_GameVersion"), SKATER_VERSION);
}
