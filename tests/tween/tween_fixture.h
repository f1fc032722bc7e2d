#pragma once
// A runtime stepped in quarter-second frames (exact in binary, so frame
// boundaries land on exact tween times) and a float to tween.
#include <gtest/gtest.h>

#include "engine/core/runtime.h"
#include "engine/tween/tween.h"

namespace tween_test {

class TweenTest : public ::testing::Test {
protected:
    static constexpr double kFrame = 0.25;

    engine::Tweener TweenValue(float end, float duration) {
        return engine::Tween::To([this] { return value; }, [this](float v) { value = v, ++writes; }, end, duration)
            .SetEase(engine::Ease::Linear);
    }
    void Frames(int count, double seconds = kFrame) {
        for (int i = 0; i < count; ++i) runtime.Tick(seconds);
    }
    engine::TweenEngine& engine() { return runtime.Service<engine::TweenEngine>(); }

    engine::Runtime runtime;
    float value = 0.0f;
    int writes = 0;
};

}  // namespace tween_test
