#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "engine/core/background_worker.h"

using namespace engine;

namespace {

// A job that holds the worker until released.
struct Gate {
    std::atomic<bool> entered{false}, open{false};
    std::shared_ptr<BackgroundJob> job = std::make_shared<BackgroundJob>([this] {
        entered = true;
        while (!open) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
};

bool Eventually(const std::atomic<bool>& flag) {
    for (int i = 0; i < 10000 && !flag; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return flag;
}

class BackgroundWorkerTest : public ::testing::Test {
protected:
    void SetUp() override { BackgroundWorker::SetMode(BackgroundWorker::Mode::kAlways); }
    void TearDown() override { BackgroundWorker::SetMode(BackgroundWorker::Mode::kAuto); }
};

}  // namespace

// Finishing a job the worker is running waits for its end; finishing one
// still queued runs it on the caller's thread; either way it runs once,
// and a dropped job never runs.
TEST_F(BackgroundWorkerTest, FinishWaitsForWorkUnderWayRunsQueuedWorkInPlaceAndNeverTwice) {
    Gate gate;
    ASSERT_TRUE(BackgroundWorker::Submit(gate.job));
    ASSERT_TRUE(Eventually(gate.entered));

    std::atomic<int> runs{0};
    std::thread::id ranOn;
    auto queued = std::make_shared<BackgroundJob>([&] {
        ++runs;
        ranOn = std::this_thread::get_id();
    });
    std::atomic<bool> droppedRan{false};
    auto dropped = std::make_shared<BackgroundJob>([&] { droppedRan = true; });
    ASSERT_TRUE(BackgroundWorker::Submit(queued));
    ASSERT_TRUE(BackgroundWorker::Submit(dropped));

    queued->Finish();  // the worker is held: it runs here
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_TRUE(dropped->Drop());

    std::thread opener([&gate] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        gate.open = true;
    });
    gate.job->Finish();  // under way: waits for it
    EXPECT_TRUE(gate.open);
    EXPECT_TRUE(gate.job->ran());
    opener.join();
    EXPECT_FALSE(gate.job->Drop());

    // The worker passes the taken and dropped jobs over.
    auto marker = std::make_shared<BackgroundJob>([] {});
    ASSERT_TRUE(BackgroundWorker::Submit(marker));
    marker->Finish();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(droppedRan);
    EXPECT_FALSE(dropped->ran());
}

// Without a worker nothing is queued: the work runs at Finish, and a job
// whose work throws still ends.
TEST_F(BackgroundWorkerTest, WithoutAWorkerTheWorkRunsAtFinishAndAThrowEndsIt) {
    BackgroundWorker::SetMode(BackgroundWorker::Mode::kNever);
    EXPECT_FALSE(BackgroundWorker::Available());
    int runs = 0;
    auto job = std::make_shared<BackgroundJob>([&runs] { ++runs; });
    EXPECT_FALSE(BackgroundWorker::Submit(job));
    EXPECT_EQ(runs, 0);
    job->Finish();
    job->Finish();
    EXPECT_EQ(runs, 1);

    auto throwing = std::make_shared<BackgroundJob>([] { throw std::runtime_error("no"); });
    throwing->Finish();
    EXPECT_TRUE(throwing->ran());
}
