/*
 * Pins down how AnswerDelegate turns several bool handlers into one answer: they run in
 * subscription order and the last result wins, and the list may change or a handler may throw
 * without spoiling later calls.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "shell/core/answer_delegate.h"

namespace {

using MorvaneNamespace::AnswerDelegate;

TEST(AnswerDelegate, TheLastAnswerCountsAndNoHandlerMeansNo) {
    AnswerDelegate<int> asked;
    // With no subscribers, Invoke returns false.
    EXPECT_FALSE(asked.Invoke(1));
    std::vector<int> seen;
    asked.Subscribe([&](int level) { seen.push_back(level); return true; });
    const auto last = asked.Subscribe([&](int level) { seen.push_back(-level); return false; });
    EXPECT_FALSE(asked.Invoke(3));
    EXPECT_EQ(seen, (std::vector<int>{3, -3}));
    asked.Unsubscribe(last);
    EXPECT_TRUE(asked.Invoke(4));
}

TEST(AnswerDelegate, HandlersChangingTheListMidCallTakeEffectOnTheNextCall) {
    AnswerDelegate<> asked;
    int late = 0;
    AnswerDelegate<>::Token self = 0;
    // The token exists only once Subscribe returns, so the handler captures self by reference and
    // reads it when invoked.
    self = asked.Subscribe([&] {
        asked.Unsubscribe(self);
        asked.Subscribe([&] { ++late; return true; });
        return false;
    });
    // The answer comes from the handler that just removed itself; its replacement first runs in
    // the second call.
    EXPECT_FALSE(asked.Invoke());
    EXPECT_EQ(late, 0);
    EXPECT_TRUE(asked.Invoke());
    EXPECT_EQ(late, 1);
}

TEST(AnswerDelegate, AThrowingHandlerReachesTheCallerAndLeavesTheDelegateUsable) {
    AnswerDelegate<> asked;
    const auto thrower = asked.Subscribe([]() -> bool { throw std::runtime_error("host broke"); });
    EXPECT_THROW(asked.Invoke(), std::runtime_error);
    // Joined after the throw: called straight away on the next call.
    int calls = 0;
    asked.Subscribe([&] { ++calls; return true; });
    asked.Unsubscribe(thrower);
    EXPECT_TRUE(asked.Invoke());
    EXPECT_EQ(calls, 1);
}

}  // namespace
