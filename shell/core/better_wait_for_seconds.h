#pragma once
// Reusable waits for routines, so that waiting allocates nothing once warm.
// A routine yields the returned wait at once and keeps no reference to it:
// the wait returns itself to its pool the moment it reports completion, or
// when the routine stops before that.
//
//   co_await BetterWaitForSeconds::Wait(0.5f);          // game clock
//   co_await BetterWaitForSeconds::WaitRealtime(0.5f);  // real clock
#include <memory>
#include <vector>

#include "engine/core/routine.h"

namespace MorvaneNamespace {

class BetterWaitForSeconds {
public:
    class WaitForSeconds final : public engine::CustomYieldInstruction {
    public:
        void Initialize(float seconds);
        bool keepWaiting() override;
        void Abandoned() override;

    private:
        float waitUntil = 0.0f;
    };

    class WaitForSecondsRealtime final : public engine::CustomYieldInstruction {
    public:
        void Initialize(float seconds);
        bool keepWaiting() override;
        void Abandoned() override;

    private:
        float waitUntil = 0.0f;
    };

    static WaitForSeconds* Wait(float seconds);
    static WaitForSecondsRealtime* WaitRealtime(float seconds);

    // For tests: how many waits of each kind rest in their pools.
    static int PooledWaitCount();
    static int PooledRealtimeWaitCount();

private:
    friend class WaitForSeconds;
    friend class WaitForSecondsRealtime;
    static void Pool(WaitForSeconds* wait);
    static void Pool(WaitForSecondsRealtime* wait);
};

}  // namespace MorvaneNamespace
