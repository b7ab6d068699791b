// A client's read of one message is bounded, also when part of it has come.
#include <gtest/gtest.h>

#include "Lissek/Common/PipeMessageReader.h"
#include "Platform/NamedPipe.h"
#include "Platform/TempRoots.h"
#include "Platform/Time.h"

namespace {

// Opens a byte-mode pipe within one process and reads from the client end twice with a limit of 50
// ms, first with nothing sent, then with ten bytes waiting. Both reads must report a time-out and
// return in under two seconds, which leaves a slow machine plenty of room.
TEST(PipeMessageReader, AWholeMessageMustComeWithinTheTimeOut)
{
    TestSupport::TempRoots roots;
    Platform::PipeListener listener;
    ASSERT_EQ(listener.Create("\\\\.\\pipe\\Stimeout", Platform::PipeMode::Byte), Platform::PipeStatus::Ok);
    Platform::PipeConnection client, server;
    ASSERT_EQ(Platform::ConnectPipe("\\\\.\\pipe\\Stimeout", Platform::PipeMode::Byte, client), Platform::PipeStatus::Ok);
    ASSERT_EQ(listener.Accept(server, 5000), Platform::PipeStatus::Ok);

    QS::PipeMessageReader reader;
    uint64_t started = Platform::MonotonicMilliseconds();
    EXPECT_EQ(reader.ReadMessage(client, 50), QS::PipeMessageReader::Status::TimedOut);
    EXPECT_LT(Platform::MonotonicMilliseconds() - started, 2000u);

    // Half a message: the rest never comes.
    const uint8_t half[] = {24, 0, 0, 0, 0, 0, 0, 0, 0xFA, 0xFF};
    ASSERT_EQ(server.Write(half), Platform::PipeStatus::Ok);
    // A second reader on the same connection, so that nothing the first one holds after its
    // time-out plays a part here.
    QS::PipeMessageReader partial;
    started = Platform::MonotonicMilliseconds();
    EXPECT_EQ(partial.ReadMessage(client, 50), QS::PipeMessageReader::Status::TimedOut);
    EXPECT_LT(Platform::MonotonicMilliseconds() - started, 2000u);
}

} // namespace
