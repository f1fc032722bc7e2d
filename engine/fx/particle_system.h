#pragma once
// Particle system: emits plain-data particles into a fixed-capacity pool
// (sized by maxParticles when the system wakes, so playing allocates
// nothing) and moves them under their start velocity and scaled gravity.
// Each system draws from its own seeded random stream, so a run replays
// exactly. Particle systems on child objects are its children for
// Play/Stop/Clear/IsAlive(withChildren).
//
// Authored fields mirror the modules: "_main": {"duration", "looping",
// "startLifetime", "startSpeed", "startSize" (a number or [min, max]),
// "startColor", "gravityModifier", "maxParticles", "playOnAwake",
// "simulationSpace" (0 local, 1 world), "scalingMode" (0 hierarchy,
// 1 local, 2 shape), "simulationSpeed", "useUnscaledTime"},
// "_emission": {"enabled", "rateOverTime", "bursts": [{"time", "count",
// "cycles", "interval"}]}, "_shape": {"shapeType" (0 point, 1 sphere,
// 2 cone), "radius", "angle"}, "_randomSeed".
#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/core/random.h"
#include "engine/math/color.h"
#include "engine/math/vector3.h"

namespace engine {

enum class ParticleSystemStopBehavior : int32_t { StopEmittingAndClear = 0, StopEmitting = 1 };
enum class ParticleSystemSimulationSpace : int32_t { Local = 0, World = 1 };
enum class ParticleSystemScalingMode : int32_t { Hierarchy = 0, Local = 1, Shape = 2 };
enum class ParticleSystemShapeType : int32_t { Point = 0, Sphere = 1, Cone = 2 };
// How a particle is drawn: a soft round spot facing the camera, a streak
// stretched along its motion, or a four-pointed glint.
enum class ParticleSystemRenderMode : int32_t { Billboard = 0, Stretch = 1, Glint = 2 };

// A constant or a uniform pick between two constants.
struct MinMaxFloat {
    float min = 0.0f;
    float max = 0.0f;
    constexpr MinMaxFloat() = default;
    constexpr MinMaxFloat(float value) : min(value), max(value) {}
    constexpr MinMaxFloat(float lo, float hi) : min(lo), max(hi) {}
    float Evaluate(RandomGenerator& rng) const { return min == max ? min : rng.Range(min, max); }
};
template <>
struct FieldCodec<MinMaxFloat> {
    static void Read(const Json& v, MinMaxFloat& out, BindContext& ctx);
};

struct Particle {
    Vector3 position;  // in the system's simulation space
    Vector3 velocity;
    Color color;
    float size = 1.0f;
    float age = 0.0f;
    float lifetime = 1.0f;
};

struct ParticleBurst {
    float time = 0.0f;
    int count = 1;
    int cycles = 1;  // 0 repeats for the whole duration
    float interval = 0.01f;
    static void DeclareFields(Fields<ParticleBurst>& f);
};

class ParticleSystem : public Component {
    ENGINE_COMPONENT(ParticleSystem)
public:
    struct MainModule {
        float duration = 5.0f;
        bool looping = true;
        MinMaxFloat startLifetime{5.0f};
        MinMaxFloat startSpeed{5.0f};
        MinMaxFloat startSize{1.0f};
        Color startColor = Color::white();
        float gravityModifier = 0.0f;
        int maxParticles = 1000;
        bool playOnAwake = true;
        ParticleSystemSimulationSpace simulationSpace = ParticleSystemSimulationSpace::Local;
        ParticleSystemScalingMode scalingMode = ParticleSystemScalingMode::Local;
        float simulationSpeed = 1.0f;
        bool useUnscaledTime = false;

        // With a constant gravity the multiplier is that constant.
        float gravityModifierMultiplier() const { return gravityModifier; }
        void SetGravityModifierMultiplier(float value) { gravityModifier = value; }
        static void DeclareFields(Fields<MainModule>& f);
    };
    struct EmissionModule {
        bool enabled = true;
        MinMaxFloat rateOverTime{10.0f};
        // Particles per world unit the emitter moves (dust behind wheels).
        float rateOverDistance = 0.0f;
        std::vector<ParticleBurst> bursts;
        static void DeclareFields(Fields<EmissionModule>& f);
    };
    struct ShapeModule {
        ParticleSystemShapeType shapeType = ParticleSystemShapeType::Cone;
        float radius = 1.0f;
        float angle = 25.0f;  // cone half-angle, degrees
        static void DeclareFields(Fields<ShapeModule>& f);
    };

    struct RendererModule {
        ParticleSystemRenderMode renderMode = ParticleSystemRenderMode::Billboard;
        float velocityScale = 0.05f;  // a streak's length per unit of speed
        float lengthScale = 1.0f;     // and per unit of size
        static void DeclareFields(Fields<RendererModule>& f);
    };

    ParticleSystem() = default;

    static constexpr float kGravity = 9.81f;

    void Play(bool withChildren = true);
    void Stop(bool withChildren = true,
              ParticleSystemStopBehavior behavior = ParticleSystemStopBehavior::StopEmitting);
    void Pause(bool withChildren = true);
    void Clear(bool withChildren = true);
    // Restarts (by default), runs `t` seconds at once and leaves it paused.
    void Simulate(float t, bool withChildren = true, bool restart = true);
    // Emits `count` particles now, whether playing or not.
    void Emit(int count);

    bool isPlaying() const { return state_ == State::Playing || state_ == State::Stopping; }
    bool isEmitting() const;
    bool isStopped() const { return state_ == State::Stopped; }
    bool isPaused() const { return state_ == State::Paused; }
    // Any live particle, or more still to come.
    bool IsAlive(bool withChildren = true) const;
    float time() const { return time_; }
    int particleCount() const { return static_cast<int>(count_); }
    std::span<const Particle> particles() const { return {pool_.data(), count_}; }
    Vector3 WorldPosition(const Particle& p) const;

    MainModule& main() { return _main; }
    EmissionModule& emission() { return _emission; }
    ShapeModule& shape() { return _shape; }
    const MainModule& main() const { return _main; }
    RendererModule& renderer() { return _renderer; }
    const RendererModule& renderer() const { return _renderer; }
    // A particle's velocity in world space.
    Vector3 WorldVelocity(const Particle& p) const;

    // Advances the simulation; the particle service calls it every frame.
    // With `drawn` false (nothing draws the frames) particles only age:
    // what is alive, emitted and playing stays exactly as when drawn, but
    // particles born then have no place, speed or size worth drawing.
    void Step(float deltaTime, bool drawn = true);
    bool usesUnscaledTime() const { return _main.useUnscaledTime; }

    static void DeclareFields(Fields<ParticleSystem>& f);

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    enum class State { Stopped, Playing, Stopping, Paused };

    void Restart();
    void EmitOne(bool placed = true);
    // Undrawn: ages every particle by `dt`; the dead swap with the last.
    void AgeOnly(float dt);
    // An undrawn step in which nothing is emitted and the cycle goes on:
    // the particles age and the clocks move, by the full step's own sums.
    // False, with nothing changed, for any other step.
    bool QuietStep(float dt);
    [[gnu::noinline]] void FullStep(float dt, bool drawn);
    void EnsureCapacity();
    float EmitterScale() const;
    template <class F>
    void ForSelfAndChildren(bool withChildren, F&& f);
    template <class F>
    void ForSelfAndChildren(bool withChildren, F&& f) const;

    MainModule _main;
    EmissionModule _emission;
    ShapeModule _shape;
    RendererModule _renderer;
    uint32_t _randomSeed = 0;  // 0: derived from the object

    std::vector<Particle> pool_;
    size_t count_ = 0;
    State state_ = State::Stopped;
    float time_ = 0.0f;            // within the current cycle
    float emitAccumulator_ = 0.0f;
    Vector3 lastEmitterPosition_{};
    bool hasEmitterPosition_ = false;
    std::vector<int> burstsDone_;  // cycles fired this loop, per burst
    RandomGenerator rng_;
    uint32_t seed_ = 1;
    bool seeded_ = false;
};

}  // namespace engine
