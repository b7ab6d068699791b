/*
 * Takes the shortest path through the whole driver: load, add, start, open a handle on the control
 * filter and read two properties, checking each step's status before the next one depends on it.
 */
#include <gtest/gtest.h>

#include "tests/Streaming/Driver/DriverBench.h"

namespace Streaming::DriverTest {

TEST(DriverSmoke, StartsAndAnswersTheBufferSize)
{
    DriverBench bench;
    ASSERT_EQ(bench.entryStatus, 0);
    ASSERT_EQ(bench.addStatus, 0);
    ASSERT_EQ(bench.device->Start(), 0);
    ASSERT_NE(bench.ControlFactory(), nullptr);
    Handle& handle = bench.Open();
    ASSERT_EQ(handle.createStatus, 0);
    Reply reply = handle.Get(kPropertyBufferSize, 4);
    EXPECT_EQ(reply.status, 0);
    EXPECT_EQ(reply.U32(), 512u);
    reply = handle.Get(kPropertySampleRate, 4);
    EXPECT_EQ(reply.status, 0);
    EXPECT_EQ(reply.U32(), 48000u);
}

} // namespace Streaming::DriverTest
