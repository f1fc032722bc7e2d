/*
 * Turns JSON text into live objects in the active scene and advances them frame by frame. Build
 * loads and then activates the object, so components can act before any tick; Run supplies the
 * ticks.
 */
#pragma once
// Scene helper components built from scene data and stepped with the
// virtual clock.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "engine/core/runtime.h"
#include "engine/core/scene_loader.h"
#include "engine/core/transform.h"

namespace scene_helpers_test {

using namespace engine;

class SceneHelpersTest : public ::testing::Test {
protected:
    GameObject* Build(const std::string& text) {
        LoadResult result = SceneLoader::BuildObject(runtime, Json::parse(text), "test.json", nullptr,
                                                     runtime.activeScene().handle);
        // A load error fails the test but does not stop it, and the caller then receives null.
        EXPECT_TRUE(result.ok()) << result.error;
        if (!result.ok()) return nullptr;
        runtime.Activate(*result.roots.front());
        return result.roots.front();
    }
    void Run(int frames, double frame = 1.0 / 60) {
        for (int i = 0; i < frames; ++i) runtime.Tick(frame);
    }

    Runtime runtime;
};

}  // namespace scene_helpers_test
