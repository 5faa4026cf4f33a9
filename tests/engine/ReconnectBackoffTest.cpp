/*
 * Checks the sequence of pauses between connection attempts and its return to the start after a
 * reset.
 */
#include "ReconnectBackoff.h"

#include <gtest/gtest.h>

namespace {

using std::chrono::milliseconds;

// Doubling 16 s would give 32 s, so the cap applies from the seventh call on.
TEST(ReconnectBackoff, TriesAtOnceThenDoublesUpToThirtySeconds) {
    engine::ReconnectBackoff backoff;
    const milliseconds expected[] = {milliseconds(0),     milliseconds(1000),  milliseconds(2000),
                                     milliseconds(4000),  milliseconds(8000),  milliseconds(16000),
                                     milliseconds(30000), milliseconds(30000), milliseconds(30000)};
    for (const milliseconds pause : expected)
        EXPECT_EQ(backoff.next(), pause);
    // Many further calls must neither exceed the cap nor overflow.
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(backoff.next(), milliseconds(30000));
}

// Three calls advance to the 2 s step; the reset must restart both fresh() and the sequence.
TEST(ReconnectBackoff, ResetStartsOverAtOnce) {
    engine::ReconnectBackoff backoff;
    backoff.next();
    backoff.next();
    backoff.next();
    EXPECT_FALSE(backoff.fresh());
    backoff.reset();
    EXPECT_TRUE(backoff.fresh());
    EXPECT_EQ(backoff.next(), milliseconds(0));
    EXPECT_EQ(backoff.next(), milliseconds(1000));
}

} // namespace
