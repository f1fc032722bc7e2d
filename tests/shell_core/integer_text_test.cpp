/*
 * Checks the text IntegerText writes into a label: number formatting, overload choice, the length
 * limit and the absence of allocations on repeated updates.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

#include "engine/core/component.h"
#include "engine/core/runtime.h"
#include "engine/ui/text.h"
#include "shell/core/integer_text.h"
#include "tests/support/allocation_counter.h"

using namespace engine;
using MorvaneNamespace::IntegerText;

TEST(IntegerText, WritesSignDigitsPrefixAndPostfix) {
    Runtime runtime;
    Text* label = GameObject::Create("label")->AddComponent<Text>();
    struct Case {
        long long number;
        const char* prefix;
        const char* postfix;
        const char* expected;
    };
    // The two minimum values matter because their magnitude does not fit the same signed type, so
    // negating them first would overflow.
    const Case cases[] = {{0, nullptr, nullptr, "0"},
                          {-120, nullptr, nullptr, "-120"},
                          {7, "x", "%", "x7%"},
                          {-5, "x", "", "x-5"},
                          {INT_MIN, nullptr, nullptr, "-2147483648"},
                          {LLONG_MIN, nullptr, nullptr, "-9223372036854775808"},
                          {LLONG_MAX, nullptr, nullptr, "9223372036854775807"}};
    for (const Case& c : cases) {
        // A null prefix selects the overloads without affixes. Among those, values within int
        // range take the int overload and the rest take the long long one.
        if (c.prefix) {
            IntegerText::SetText(*label, static_cast<int>(c.number), c.prefix, c.postfix);
        } else if (c.number >= INT_MIN && c.number <= INT_MAX) {
            IntegerText::SetText(*label, static_cast<int>(c.number));
        } else {
            IntegerText::SetText(*label, c.number);
        }
        EXPECT_EQ(label->text(), c.expected);
    }
    // Every 64-bit integer type picks an overload without a cast.
    IntegerText::SetText(*label, int64_t{-3000000000});
    EXPECT_EQ(label->text(), "-3000000000");
    IntegerText::SetText(*label, 3000000000L);
    EXPECT_EQ(label->text(), "3000000000");
}

TEST(IntegerText, OverlongTextIsCutAtTheBufferAndUpdatesAllocateNothing) {
    Runtime runtime;
    Text* label = GameObject::Create("label")->AddComponent<Text>();
    const std::string prefix(200, 'p');
    IntegerText::SetText(*label, 42, prefix, "!");
    // The 128 characters keep "42!" whole, so the cut falls on the start of the prefix, of which
    // 125 characters fit.
    EXPECT_EQ(label->text().size(), 128u);
    EXPECT_EQ(label->text().substr(label->text().size() - 3), "42!");  // the end survives

    // This first write gives the label room for a longer text than the loop produces, so the
    // counted updates can reuse its storage. The last one is 999 * 37 = 36963.
    IntegerText::SetText(*label, 123456, "Coins: ", "");
    testing_support::AllocationScope scope;
    for (int i = 0; i < 1000; ++i) IntegerText::SetText(*label, i * 37, "Coins: ", "");
    EXPECT_EQ(scope.allocations(), 0);
    EXPECT_EQ(label->text(), "Coins: 36963");
}
