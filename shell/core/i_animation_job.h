#pragma once
// A frame job: a small piece of interface work advanced once a frame on
// real time by the AnimationModule (a fade, a deferred activation, an
// object following another). Jobs are pooled per type, so a job type must
// be default-constructible and is configured by its own initialise call.
namespace engine {
class Object;
}

namespace MorvaneNamespace {

class IAnimationJob {
public:
    virtual ~IAnimationJob() = default;
    // Advances by deltaTime; true while it must keep running. Given
    // +infinity it jumps to its end state and does its final work.
    virtual bool Execute(float deltaTime) = 0;
    // Whether this job works on the given object.
    virtual bool CheckAnimatedObject(const engine::Object* animatedObject) const = 0;
    // Whether the objects the job works on still exist.
    virtual bool IsValid() const = 0;
    // Drops every reference, before the job goes back to its pool.
    virtual void Clear() = 0;
};

class IAnimationSystem {
public:
    virtual ~IAnimationSystem() = default;
    virtual void Execute(float deltaTime) = 0;
    virtual void Clear(bool invalidAnimationsOnly, bool completeAnimations) = 0;
};

}  // namespace MorvaneNamespace
