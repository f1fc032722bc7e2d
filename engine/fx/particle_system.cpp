/*
 * Simulates one emitter's particles in a pool whose first count_ entries are the live ones. Codecs
 * read and check the settings, Awake seeds the generator and sizes the pool, and OnEnable
 * registers with ParticleService, whose Render calls Step. A step ages and moves particles, then
 * emits from a running sum and from bursts, and takes a finished system from Playing through
 * Stopping to Stopped. Undrawn frames take cheaper paths that must make the same random draws, so
 * that a system looks no different for having been out of view.
 */
#include "engine/fx/particle_system.h"

#include <algorithm>
#include <cmath>

#include "engine/core/component_registry.h"
#include "engine/core/field_codecs.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/fx/particle_service.h"
#include "engine/math/mathf.h"

namespace engine {

namespace {
// 1048576 particles. A larger maxParticles in JSON is refused by the codec, while one found later
// by EnsureCapacity is clamped with a warning.
constexpr int kMaxPoolSize = 1 << 20;

// Binds a JSON object to the fields T declares. The field set is built once per T, on first use.
// The codecs below call this first and check ranges afterwards, when related fields can be
// compared.
template <class T>
void ReadRecord(const Json& v, T& out, BindContext& ctx, const char* name) {
    static const FieldSet fields = FieldsOf<T>();
    BindFields(fields, name, &out, v, ctx);
}
}  // namespace

void FieldCodec<MinMaxFloat>::Read(const Json& v, MinMaxFloat& out, BindContext& ctx) {
    if (v.is_number()) {
        out = MinMaxFloat(detail::ReadFloat(v, ctx));
        return;
    }
    float pair[2];
    detail::ReadFloats(v, ctx, pair, 2, 2);
    // The two ends may come in either order: [5, 2] is stored as 2 to 5.
    out = MinMaxFloat(std::min(pair[0], pair[1]), std::max(pair[0], pair[1]));
}

template <>
struct FieldCodec<ParticleBurst> {
    static void Read(const Json& v, ParticleBurst& out, BindContext& ctx) {
        ReadRecord(v, out, ctx, "ParticleBurst");
        if (out.count < 0 || out.cycles < 0) ctx.Fail("burst count and cycles must not be negative");
        // A single burst (cycles 1) needs no interval. Cycles 0 repeats without a count, so it
        // needs one too. Writing the test as a negated comparison also refuses NaN.
        if (out.cycles != 1 && !(out.interval > 0.0f)) ctx.Fail("a repeating burst needs an interval above 0");
    }
};
template <>
struct FieldCodec<ParticleSystem::MainModule> {
    static void Read(const Json& v, ParticleSystem::MainModule& out, BindContext& ctx) {
        ReadRecord(v, out, ctx, "ParticleSystem.main");
        if (!(out.duration > 0.0f)) ctx.Fail("duration must be above 0");
        if (out.maxParticles < 0 || out.maxParticles > kMaxPoolSize)
            ctx.Fail("maxParticles must be between 0 and " + std::to_string(kMaxPoolSize));
    }
};
template <>
struct FieldCodec<ParticleSystem::EmissionModule> {
    static void Read(const Json& v, ParticleSystem::EmissionModule& out, BindContext& ctx) {
        ReadRecord(v, out, ctx, "ParticleSystem.emission");
        // NaN would fail neither comparison, hence the separate finite test. FullStep multiplies
        // this rate by the distance moved in one step, so the upper limit also bounds how many
        // particles one step asks for.
        if (!std::isfinite(out.rateOverDistance) || out.rateOverDistance < 0.0f || out.rateOverDistance > 1000.0f)
            ctx.Fail("rateOverDistance must be between 0 and 1000");
    }
};
template <>
struct FieldCodec<ParticleSystem::ShapeModule> {
    static void Read(const Json& v, ParticleSystem::ShapeModule& out, BindContext& ctx) {
        ReadRecord(v, out, ctx, "ParticleSystem.shape");
    }
};
template <>
struct FieldCodec<ParticleSystem::RendererModule> {
    static void Read(const Json& v, ParticleSystem::RendererModule& out, BindContext& ctx) {
        ReadRecord(v, out, ctx, "ParticleSystem.renderer");
        if (!std::isfinite(out.velocityScale) || !std::isfinite(out.lengthScale) || out.velocityScale < 0.0f ||
            out.lengthScale < 0.0f)
            ctx.Fail("velocityScale and lengthScale must be 0 or more");
    }
};

void ParticleBurst::DeclareFields(Fields<ParticleBurst>& f) {
    f("time", &ParticleBurst::time)("count", &ParticleBurst::count)("cycles", &ParticleBurst::cycles)(
        "interval", &ParticleBurst::interval);
}
void ParticleSystem::MainModule::DeclareFields(Fields<MainModule>& f) {
    f("duration", &MainModule::duration)("looping", &MainModule::looping)("startLifetime", &MainModule::startLifetime)(
        "startSpeed", &MainModule::startSpeed)("startSize", &MainModule::startSize)(
        "startColor", &MainModule::startColor)("gravityModifier", &MainModule::gravityModifier)(
        "maxParticles", &MainModule::maxParticles)("playOnAwake", &MainModule::playOnAwake)(
        "simulationSpace", &MainModule::simulationSpace)("scalingMode", &MainModule::scalingMode)(
        "simulationSpeed", &MainModule::simulationSpeed)("useUnscaledTime", &MainModule::useUnscaledTime);
}
void ParticleSystem::EmissionModule::DeclareFields(Fields<EmissionModule>& f) {
    f("enabled", &EmissionModule::enabled)("rateOverTime", &EmissionModule::rateOverTime)(
        "rateOverDistance", &EmissionModule::rateOverDistance)("bursts", &EmissionModule::bursts);
}
void ParticleSystem::RendererModule::DeclareFields(Fields<RendererModule>& f) {
    f("renderMode", &RendererModule::renderMode)("velocityScale", &RendererModule::velocityScale)(
        "lengthScale", &RendererModule::lengthScale);
}
void ParticleSystem::ShapeModule::DeclareFields(Fields<ShapeModule>& f) {
    f("shapeType", &ShapeModule::shapeType)("radius", &ShapeModule::radius)("angle", &ShapeModule::angle);
}
void ParticleSystem::DeclareFields(Fields<ParticleSystem>& f) {
    // These strings are the keys used in the JSON, underscores included, so changing one changes
    // what existing scene and template files must contain.
    f("_main", &ParticleSystem::_main)("_emission", &ParticleSystem::_emission)("_shape", &ParticleSystem::_shape)(
        "_renderer", &ParticleSystem::_renderer)("_randomSeed", &ParticleSystem::_randomSeed);
}
ENGINE_REGISTER_COMPONENT(ParticleSystem);

// Calls f exactly once on this system, and on those below it when asked. The walk may or may not
// meet this system itself, so a flag records it and the last line makes up for a miss. Without a
// game object there is nothing to walk.
template <class F>
void ParticleSystem::ForSelfAndChildren(bool withChildren, F&& f) {
    if (!withChildren || !gameObject()) {
        f(*this);
        return;
    }
    // Played from the frame loop (effects, crashes): walk, don't collect.
    bool self = false;
    gameObject()->ForEachComponentInChildren<ParticleSystem>(
        [&](ParticleSystem& p) {
            self = self || &p == this;
            f(p);
        },
        true);
    if (!self) f(*this);
}
template <class F>
void ParticleSystem::ForSelfAndChildren(bool withChildren, F&& f) const {
    const_cast<ParticleSystem*>(this)->ForSelfAndChildren(withChildren,
                                                          [&](ParticleSystem& p) { f(static_cast<const ParticleSystem&>(p)); });
}

void ParticleSystem::Awake() {
    if (!seeded_) {
        // Without an authored seed, one is made from the object's index, so that systems differ
        // from each other. The added 1 gives index 0 the seed 1. The seed is kept because Simulate
        // reseeds from it to replay.
        seed_ = _randomSeed != 0 ? _randomSeed : id().index * 2654435761u + 1u;
        rng_.Seed(seed_);
        seeded_ = true;
    }
    EnsureCapacity();
}

// Brings the pool and the burst counters in line with settings that may have changed since the
// last call. Shrinking keeps the first particles: with 50 alive and a new maximum of 20, count_
// becomes 20. The counters start again from 0 when the number of bursts differs.
void ParticleSystem::EnsureCapacity() {
    if (_main.maxParticles < 0 || _main.maxParticles > kMaxPoolSize) {
        Log::Warning("ParticleSystem on \"" + std::string(gameObject()->name()) + "\": maxParticles " +
                         std::to_string(_main.maxParticles) + " clamped",
                     this);
        _main.maxParticles = std::clamp(_main.maxParticles, 0, kMaxPoolSize);
    }
    const size_t want = static_cast<size_t>(_main.maxParticles);
    if (pool_.size() != want) {
        pool_.resize(want);
        count_ = std::min(count_, want);
    }
    if (burstsDone_.size() != _emission.bursts.size()) burstsDone_.assign(_emission.bursts.size(), 0);
}

void ParticleSystem::OnEnable() {
    Runtime::Current().Service<ParticleService>().Add(this);
    // Starts this system alone; those on children start from their own OnEnable. OnDisable leaves
    // the state Stopped, so enabling again plays from the beginning.
    if (_main.playOnAwake && state_ == State::Stopped) Play(false);
}

void ParticleSystem::OnDisable() {
    if (auto* service = Runtime::Current().FindService<ParticleService>()) service->Remove(this);
    count_ = 0;
    state_ = State::Stopped;
}

// Rewinds the clock, the emission sum and the burst counters, leaving live particles and the state
// alone. Forgetting the emitter position keeps the first step afterwards from counting the way
// moved in between as distance travelled.
void ParticleSystem::Restart() {
    time_ = 0.0f;
    emitAccumulator_ = 0.0f;
    hasEmitterPosition_ = false;
    std::fill(burstsDone_.begin(), burstsDone_.end(), 0);
}

void ParticleSystem::Play(bool withChildren) {
    ForSelfAndChildren(withChildren, [](ParticleSystem& p) {
        p.EnsureCapacity();
        // A system paused or stopped midway goes on from its old time. One that ran to its end has
        // time_ clamped to the duration by FullStep, and is rewound here even if its last
        // particles are still alive.
        const bool finished = !p._main.looping && p.time_ >= p._main.duration;
        if (p.state_ == State::Stopped || (p.state_ == State::Stopping && finished)) p.Restart();
        p.state_ = State::Playing;
    });
}

void ParticleSystem::Stop(bool withChildren, ParticleSystemStopBehavior behavior) {
    ForSelfAndChildren(withChildren, [behavior](ParticleSystem& p) {
        // Comes before the state test, since a stopped system can still hold particles from Emit.
        if (behavior == ParticleSystemStopBehavior::StopEmittingAndClear) p.count_ = 0;
        if (p.state_ == State::Stopped) return;
        // With particles left, Stopping lets them live out their time without new ones; FullStep
        // then moves on to Stopped.
        p.state_ = p.count_ > 0 ? State::Stopping : State::Stopped;
        if (p.state_ == State::Stopped) p.Restart();
    });
}

void ParticleSystem::Pause(bool withChildren) {
    ForSelfAndChildren(withChildren, [](ParticleSystem& p) {
        if (p.isPlaying()) p.state_ = State::Paused;
    });
}

void ParticleSystem::Clear(bool withChildren) {
    ForSelfAndChildren(withChildren, [](ParticleSystem& p) {
        p.count_ = 0;
        if (p.state_ == State::Stopping) p.state_ = State::Stopped;
    });
}

// Advances by t seconds in steps of at most 1/60, then pauses so that the frame loop does not add
// to the result. For t = 0.04 that is two full steps and one of about 0.0067. A negative t takes
// no step.
void ParticleSystem::Simulate(float t, bool withChildren, bool restart) {
    ForSelfAndChildren(withChildren, [t, restart](ParticleSystem& p) {
        p.EnsureCapacity();
        if (restart) {
            // A restarted simulation replays exactly.
            p.rng_.Seed(p.seed_);
            p.count_ = 0;
            p.Restart();
            p.state_ = State::Playing;
        } else if (p.state_ != State::Stopping) {
            // A Stopping system stays so during the steps; setting it to Playing would make it
            // emit again.
            p.state_ = State::Playing;
        }
        constexpr float kStep = 1.0f / 60.0f;
        for (float left = std::max(t, 0.0f); left > 0.0f; left -= kStep) p.Step(std::min(kStep, left));
        if (p.state_ != State::Stopped) p.state_ = State::Paused;
    });
}

bool ParticleSystem::isEmitting() const {
    return state_ == State::Playing && _emission.enabled;
}

bool ParticleSystem::IsAlive(bool withChildren) const {
    bool alive = false;
    ForSelfAndChildren(withChildren, [&alive](const ParticleSystem& p) {
        alive = alive || p.count_ > 0 || p.state_ == State::Playing || p.state_ == State::Paused;
    });
    return alive;
}

void ParticleSystem::Emit(int count) {
    EnsureCapacity();
    for (int i = 0; i < count; ++i) EmitOne();
}

// Factor for particle size: the mean of the absolute axis scales, so (2, -2, 5) gives 3. Shape
// mode leaves the size alone, although EmitOne still scales the spawn position.
float ParticleSystem::EmitterScale() const {
    Vector3 s;
    switch (_main.scalingMode) {
        case ParticleSystemScalingMode::Shape: return 1.0f;
        case ParticleSystemScalingMode::Local: s = transform()->localScale(); break;
        case ParticleSystemScalingMode::Hierarchy: s = transform()->lossyScale(); break;
    }
    return (std::fabs(s.x) + std::fabs(s.y) + std::fabs(s.z)) / 3.0f;
}

// Starts one particle, or does nothing, random draws included, when the pool is full. The order of
// the draws is shape, speed, lifetime, size, and both branches must keep to it.
void ParticleSystem::EmitOne(bool placed) {
    if (count_ >= pool_.size()) return;
    Vector3 position;
    Vector3 direction = Vector3::forward();
    switch (_shape.shapeType) {
        case ParticleSystemShapeType::Point: break;
        case ParticleSystemShapeType::Sphere: {
            // An even height z and an even angle spread directions evenly over the sphere. The
            // cube root then fills the volume evenly: a draw of 0.125 lands at half the radius,
            // within which an eighth of the volume lies.
            const float z = rng_.Range(-1.0f, 1.0f);
            const float a = rng_.Range(0.0f, 2.0f * Mathf::PI);
            const float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
            direction = {r * std::cos(a), r * std::sin(a), z};
            position = direction * (_shape.radius * std::cbrt(rng_.Value()));
            break;
        }
        case ParticleSystemShapeType::Cone: {
            const Vector2 u = rng_.InsideUnitCircle();
            // The angle stops at 89 because the tangent grows without bound towards 90. The same
            // point u sets both place and direction, so particles at the rim lean outwards most:
            // at 45 degrees the spread is 1 and u = (1, 0) flies along (1, 0, 1), normalized.
            const float spread = std::tan(Mathf::Clamp(_shape.angle, 0.0f, 89.0f) * Mathf::Deg2Rad);
            position = {u.x * _shape.radius, u.y * _shape.radius, 0.0f};
            direction = Vector3{u.x * spread, u.y * spread, 1.0f}.normalized();
            break;
        }
    }
    Particle& p = pool_[count_++];
    const float speed = _main.startSpeed.Evaluate(rng_);
    if (!placed) {
        // Nothing draws it: only its life counts, and the random draws of
        // everything else still happen, so the stream stays the same.
        p.lifetime = std::max(_main.startLifetime.Evaluate(rng_), 1e-4f);
        _main.startSize.Evaluate(rng_);
        p.age = 0.0f;
        return;
    }
    const Vector3 shapeScale = _main.scalingMode == ParticleSystemScalingMode::Local ? transform()->localScale()
                                                                                      : transform()->lossyScale();
    position = Vector3::Scale(position, shapeScale);
    if (_main.simulationSpace == ParticleSystemSimulationSpace::World) {
        const Quaternion rotation = transform()->rotation();
        p.position = transform()->position() + rotation * position;
        // World particles are turned into world space once, at birth, and no longer follow the
        // emitter. Local ones keep the emitter's frame, and WorldPosition applies its pose when
        // asked.
        p.velocity = rotation * direction * speed;
    } else {
        p.position = position;
        p.velocity = direction * speed;
    }
    p.lifetime = std::max(_main.startLifetime.Evaluate(rng_), 1e-4f);
    p.size = _main.startSize.Evaluate(rng_) * EmitterScale();
    p.color = _main.startColor;
    p.age = 0.0f;
}

Vector3 ParticleSystem::WorldPosition(const Particle& p) const {
    if (_main.simulationSpace == ParticleSystemSimulationSpace::World) return p.position;
    // The scale is left out because EmitOne has already multiplied it into the stored position.
    return transform()->position() + transform()->rotation() * p.position;
}

Vector3 ParticleSystem::WorldVelocity(const Particle& p) const {
    if (_main.simulationSpace == ParticleSystemSimulationSpace::World) return p.velocity;
    return transform()->rotation() * p.velocity;
}

// Ages particles without moving them. A dead one is overwritten by the last live one, and i stays
// put so that the one moved in is aged as well. Order in the pool is therefore not kept.
inline void ParticleSystem::AgeOnly(float dt) {
    Particle* p = pool_.data();
    size_t live = count_;
    for (size_t i = 0; i < live;) {
        p[i].age += dt;
        if (p[i].age >= p[i].lifetime) p[i] = p[--live];
        else ++i;
    }
    count_ = live;
}

// Handles an undrawn step in which nothing is emitted and the cycle does not end; returns false
// for any other, before changing anything, so FullStep can start afresh. At a rate of 10 with dt
// 0.02, a sum of 0.5 becomes 0.7 and the step is quiet; from 0.9 it would reach 1.1 and is not.
inline bool ParticleSystem::QuietStep(float dt) {
    if (state_ != State::Playing || !_emission.bursts.empty() || _emission.rateOverDistance > 0.0f) return false;
    const MinMaxFloat rate = _emission.rateOverTime;
    if (rate.min != rate.max) return false;  // a random rate draws every step
    float time = time_;
    time += dt;
    if (time >= _main.duration) return false;
    float pending = emitAccumulator_;
    if (_emission.enabled) {
        pending += std::max(0.0f, rate.min) * dt;
        if (pending >= 1.0f - 1e-4f) return false;
    }
    AgeOnly(dt);
    time_ = time;
    emitAccumulator_ = pending;
    return true;
}

void ParticleSystem::Step(float deltaTime, bool drawn) {
    if (state_ == State::Paused || state_ == State::Stopped) {
        // A stopped system still steps while it holds particles, so those made by Emit age and
        // die.
        if (state_ == State::Paused || count_ == 0) return;
    }
    const float dt = deltaTime * _main.simulationSpeed;
    // Also turns away NaN, along with a zero time step or simulation speed.
    if (!(dt > 0.0f)) return;
    // Most undrawn steps are quiet: kept apart from the full step, they
    // cost a few comparisons and the ageing.
    if (!drawn && QuietStep(dt)) return;
    FullStep(dt, drawn);
}

void ParticleSystem::FullStep(float dt, bool drawn) {
    // Age and move what is alive. Dead particles swap with the last.
    if (drawn) {
        Vector3 gravity{0.0f, -kGravity * _main.gravityModifier, 0.0f};
        // Local velocities are in the emitter's frame, so world-down gravity is turned into that
        // frame.
        if (_main.simulationSpace == ParticleSystemSimulationSpace::Local)
            gravity = Quaternion::Inverse(transform()->rotation()) * gravity;
        for (size_t i = 0; i < count_;) {
            Particle& p = pool_[i];
            p.age += dt;
            if (p.age >= p.lifetime) {
                p = pool_[--count_];
                continue;
            }
            p.velocity += gravity * dt;
            p.position += p.velocity * dt;
            ++i;
        }
    } else {
        AgeOnly(dt);
    }

    // Emission follows ageing, so new particles are not aged in the step that makes them.
    if (state_ == State::Playing) {
        time_ += dt;
        if (_emission.enabled) {
            // Carries fractions from step to step: a rate of 30 with dt 0.02 adds 0.6, giving 0.6,
            // then 1.2, which emits one and leaves 0.2.
            emitAccumulator_ += std::max(0.0f, _emission.rateOverTime.Evaluate(rng_)) * dt;
            if (_emission.rateOverDistance > 0.0f) {
                // A jump (a teleport, a respawn) is not a distance travelled.
                const Vector3 here = transform()->position();
                const float moved = hasEmitterPosition_ ? Vector3::Distance(here, lastEmitterPosition_) : 0.0f;
                // A move of 10 units or more in one step adds nothing, but the new position is
                // still recorded, so the next step measures from there.
                if (moved < 10.0f) emitAccumulator_ += moved * _emission.rateOverDistance;
                lastEmitterPosition_ = here;
                hasEmitterPosition_ = true;
            }
            while (emitAccumulator_ >= 1.0f - 1e-4f) {  // tolerate rounding in the running sum
                emitAccumulator_ -= 1.0f;
                EmitOne(drawn);
            }
            for (size_t b = 0; b < _emission.bursts.size() && b < burstsDone_.size(); ++b) {
                const ParticleBurst& burst = _emission.bursts[b];
                int& done = burstsDone_[b];
                // Catches up on all repeats due by now: with time 0.5, interval 0.2 and 3 cycles,
                // a step from 0.4 to 0.75 fires those at 0.5 and 0.7. Repeats after the duration
                // do not fire, even when a long step passes it.
                while ((burst.cycles == 0 || done < burst.cycles) &&
                       burst.time + static_cast<float>(done) * burst.interval <= std::min(time_, _main.duration)) {
                    for (int k = 0; k < burst.count; ++k) EmitOne(drawn);
                    ++done;
                    // With no interval the due time would never advance, and unlimited cycles
                    // would loop here for ever.
                    if (burst.interval <= 0.0f) break;
                }
            }
        }
        if (time_ >= _main.duration) {
            if (_main.looping) {
                // Keeps the overshoot, so loops do not drift: with a duration of 5, a time of 5.01
                // becomes 0.01.
                time_ -= _main.duration;
                std::fill(burstsDone_.begin(), burstsDone_.end(), 0);
            } else {
                time_ = _main.duration;
                state_ = State::Stopping;
            }
        }
    }
    // Tested in the same step, so a finished system without live particles stops at once.
    // Rewinding here leaves it ready for the next Play.
    if (state_ == State::Stopping && count_ == 0) {
        state_ = State::Stopped;
        Restart();
    }
}

}  // namespace engine
