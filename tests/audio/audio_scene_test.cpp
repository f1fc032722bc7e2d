// Audio components built from scene data.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/audio/audio_listener.h"
#include "engine/audio/audio_source.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/scene_loader.h"

using namespace engine;

// One load mixes three kinds of entry: values that bind as written, values out of range that are
// pulled back into it, and a clip name that matches no sound. None of them may fail the load.
TEST(AudioScene, SourcesBindTheirFieldsAndUnusableValuesAreTamed) {
    Runtime runtime;
    const Json scene = Json::parse(R"({"objects": [
      {"name": "Camera", "components": [{"type": "AudioListener"}]},
      {"name": "Beeper", "components": [{"type": "AudioSource", "_clip": "CountdownBeep", "_loop": true,
        "_volume": 7, "_pitch": 1.5, "_spatialBlend": 1, "_rolloffMode": 1, "_minDistance": 2, "_maxDistance": 1}]},
      {"name": "Lost", "components": [{"type": "AudioSource", "_clip": "NoSuchSound", "_playOnAwake": false}]}]})");
    LogCapture log;
    LoadResult result = SceneLoader::BuildScene(runtime, scene, "test.json", runtime.activeScene().handle);
    ASSERT_TRUE(result.ok()) << result.error;
    // Activation is a step of its own after the load, and the isPlaying checks below look at
    // sources that have been through it.
    for (GameObject* root : result.roots) runtime.Activate(*root);

    AudioSource* beeper = result.roots[1]->GetComponent<AudioSource>();
    ASSERT_NE(beeper->clip(), nullptr);
    // Compares pointers, not contents, so it holds only if loading by name gives the scene and
    // this call the same shared clip.
    EXPECT_EQ(beeper->clip(), AudioClip::Load("CountdownBeep"));
    EXPECT_TRUE(beeper->loop());
    EXPECT_EQ(beeper->volume(), 1.0f);  // clamped
    EXPECT_EQ(beeper->pitch(), 1.5f);
    EXPECT_EQ(beeper->rolloffMode(), AudioRolloffMode::Linear);
    EXPECT_EQ(beeper->maxDistance(), 2.0f);  // never below the minimum
    EXPECT_TRUE(beeper->isPlaying());        // plays on awake by default

    // A missing sound is reported by file and place, and the scene still loads.
    AudioSource* lost = result.roots[2]->GetComponent<AudioSource>();
    EXPECT_EQ(lost->clip(), nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "NoSuchSound.wav"));
    EXPECT_FALSE(lost->isPlaying());
}

// A number where the clip's name belongs fails the whole load, unlike an unknown name, which is
// logged and leaves the clip null. The error has to name both the field and the kind of value
// wanted.
TEST(AudioScene, AClipThatIsNotANameIsAnError) {
    Runtime runtime;
    const Json scene = Json::parse(R"({"objects": [
      {"name": "Bad", "components": [{"type": "AudioSource", "_clip": 12}]}]})");
    LoadResult result = SceneLoader::BuildScene(runtime, scene, "bad.json", runtime.activeScene().handle);
    EXPECT_FALSE(result.ok());
    EXPECT_NE(result.error.find("_clip"), std::string::npos) << result.error;
    EXPECT_NE(result.error.find("audio clip"), std::string::npos) << result.error;
}
