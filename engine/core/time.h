#pragma once
// The clocks of the current runtime. Game code reads them through Time::.
//
// deltaTime is the frame's scaled time (inside FixedUpdate: the fixed step);
// unscaledDeltaTime the same unscaled; both are clamped to maximumDeltaTime.
// realtimeSinceStartup is wall (or virtual) time since the runtime started,
// never clamped or scaled.
namespace engine {

struct TimeState {
    float deltaTime = 0.0f;
    float unscaledDeltaTime = 0.0f;
    float smoothDeltaTime = 0.0f;
    float fixedDeltaTime = 0.02f;
    float maximumDeltaTime = 1.0f / 3.0f;
    float timeScale = 1.0f;
    double time = 0.0;             // scaled seconds since start, at frame start
    double unscaledTime = 0.0;
    double fixedTime = 0.0;        // scaled time of the last physics step
    double realtimeSinceStartup = 0.0;
    long long frameCount = 0;
    bool inFixedStep = false;
};

namespace Time {
float deltaTime();
float unscaledDeltaTime();
float smoothDeltaTime();
float fixedDeltaTime();
void SetFixedDeltaTime(float seconds);
float timeScale();
void SetTimeScale(float scale);  // negative and non-finite values become 0
float time();
float unscaledTime();
float realtimeSinceStartup();
long long frameCount();
}  // namespace Time

}  // namespace engine
