#pragma once
// The running jobs and the idle pool of one job type. One system per type
// and runtime, created by the first NewAnimation and destroyed with the
// runtime after its objects: a new session starts with no jobs of an
// earlier one, and its hub's scheduler drives every system it makes.
#include <limits>
#include <memory>
#include <vector>

#include "engine/core/runtime.h"
#include "engine/core/runtime_service.h"
#include "shell/core/animation_module.h"
#include "shell/core/i_animation_job.h"

namespace MorvaneNamespace {

template <class T>
class AnimationSystem final : public IAnimationSystem, public engine::RuntimeService {
public:
    // A job already in the running list; the caller initialises it at once.
    static T* NewAnimation() { return Instance().NewAnimationInternal(); }

    // Ends every running job of T on animatedObject; with completion each
    // valid one first runs to its end state.
    static void StopAnimation(const engine::Object* animatedObject, bool completeAnimations = true) {
        if (AnimationSystem* system = Existing()) system->StopAnimationInternal(animatedObject, completeAnimations);
    }

    AnimationSystem() : AnimationSystem(4, 1.0f) {}

    explicit AnimationSystem(int initialCapacity, float animationSpeed = 1.0f) : animationSpeed(animationSpeed) {
        const int capacity = initialCapacity > 0 ? initialCapacity : 0;
        animations.reserve(static_cast<size_t>(capacity));
        animationsPool.reserve(static_cast<size_t>(capacity));
        PopulatePool(capacity);
        AnimationModule::Register(this);
    }

    void Execute(float deltaTime) override {
        const float d = animationSpeed * deltaTime;
        // Downward walk: a removal moves the last job (already run) into
        // slot i, so every job present at the start runs exactly once.
        for (int i = static_cast<int>(animations.size()) - 1; i >= 0; --i) {
            if (i >= static_cast<int>(animations.size())) continue;  // a job stopped others
            if (!animations[static_cast<size_t>(i)]->Execute(d)) RemoveAnimationAt(i, false);
        }
    }

    void Clear(bool invalidAnimationsOnly, bool completeAnimations = true) override {
        if (invalidAnimationsOnly) {
            for (int i = static_cast<int>(animations.size()) - 1; i >= 0; --i) {
                if (i < static_cast<int>(animations.size()) && !animations[static_cast<size_t>(i)]->IsValid())
                    RemoveAnimationAt(i, completeAnimations);
            }
            return;
        }
        // Last to first, each job out of the running list before its final
        // step: a job that a completion starts is ended in this clear too,
        // right after the job that started it. A chain that never stops
        // starting jobs is left running once the clear has done its share.
        size_t budget = kClearRoundsPerJob * (animations.size() + 1);
        while (!animations.empty() && budget-- > 0) {
            T* job = animations.back();
            animations.pop_back();
            if (completeAnimations && job->IsValid()) job->Execute(std::numeric_limits<float>::infinity());
            job->Clear();
            animationsPool.push_back(job);
        }
    }

    int RunningCount() const { return static_cast<int>(animations.size()); }
    int PooledCount() const { return static_cast<int>(animationsPool.size()); }
    // The current runtime's system of T; null before its first job.
    static AnimationSystem* Existing() {
        return engine::Runtime::HasCurrent() ? engine::Runtime::Current().FindService<AnimationSystem>() : nullptr;
    }

private:
    static constexpr size_t kClearRoundsPerJob = 8;

    static AnimationSystem& Instance() { return engine::Runtime::Current().Service<AnimationSystem>(); }

    T* NewAnimationInternal() {
        T* job;
        if (!animationsPool.empty()) {
            job = animationsPool.back();
            animationsPool.pop_back();
        } else {
            job = Make();
        }
        animations.push_back(job);
        return job;
    }

    void StopAnimationInternal(const engine::Object* animatedObject, bool completeAnimations) {
        for (int i = static_cast<int>(animations.size()) - 1; i >= 0; --i) {
            if (i < static_cast<int>(animations.size()) &&
                animations[static_cast<size_t>(i)]->CheckAnimatedObject(animatedObject))
                RemoveAnimationAt(i, completeAnimations);
        }
    }

    void RemoveAnimationAt(int index, bool completeAnimation) {
        T* job = animations[static_cast<size_t>(index)];
        if (completeAnimation && job->IsValid()) job->Execute(std::numeric_limits<float>::infinity());
        job->Clear();
        animationsPool.push_back(job);
        // The final step may have started or stopped jobs and moved this one.
        size_t slot = static_cast<size_t>(index);
        if (slot >= animations.size() || animations[slot] != job) {
            slot = 0;
            while (slot < animations.size() && animations[slot] != job) ++slot;
            if (slot == animations.size()) return;
        }
        animations[slot] = animations.back();
        animations.pop_back();
    }

    void PopulatePool(int capacity) {
        while (static_cast<int>(animationsPool.size()) < capacity) animationsPool.push_back(Make());
    }

    T* Make() {
        owned_.push_back(std::make_unique<T>());
        return owned_.back().get();
    }

    std::vector<T*> animations;
    std::vector<T*> animationsPool;
    float animationSpeed = 1.0f;
    std::vector<std::unique_ptr<T>> owned_;  // every job ever made
};

}  // namespace MorvaneNamespace
