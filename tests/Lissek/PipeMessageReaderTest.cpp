// How the reader cuts what arrives on a pipe into messages: on a message-mode pipe by
// the bounds of the pipe messages as well as by the headers, on a byte-mode pipe by the
// headers alone; and a read of one message is bounded, also when part of it has come.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Lissek/Common/PipeMessageReader.h"
#include "Platform/NamedPipe.h"
#include "Platform/TempRoots.h"
#include "Platform/Time.h"
#include "tests/Support/WireBytes.h"

namespace PipeMessageReaderTests {

using TestBytes::Bytes;
using TestBytes::Words;
using Status = QS::PipeMessageReader::Status;

constexpr const char* kPipeName = "\\\\.\\pipe\\Sreader";

// A connected pair of the given mode: the test writes on one end and reads the other.
struct PipePair {
    explicit PipePair(Platform::PipeMode mode)
    {
        EXPECT_EQ(listener.Create(kPipeName, mode), Platform::PipeStatus::Ok);
        EXPECT_EQ(Platform::ConnectPipe(kPipeName, mode, writer), Platform::PipeStatus::Ok);
        EXPECT_EQ(listener.Accept(reader, 5000), Platform::PipeStatus::Ok);
    }

    Platform::PipeListener listener;
    Platform::PipeConnection writer;
    Platform::PipeConnection reader;
};

Bytes Cut(const Bytes& bytes, size_t from, size_t to = SIZE_MAX)
{
    return Bytes(bytes.begin() + static_cast<ptrdiff_t>(from),
                 bytes.begin() + static_cast<ptrdiff_t>(std::min(to, bytes.size())));
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A kind-2 request of 5000 bytes: longer than one piece a sender writes.
Bytes LongMessage()
{
    Bytes message = Words({5000, 2, -7, 4988, 1, 14});
    message.resize(5000, 0x5A);
    return message;
}

TEST(PipeMessageReader, CutsWhatArrivesIntoMessages)
{
    TestSupport::TempRoots roots;
    const Bytes small = Words({24, 2, -3, 12, 1, 0});
    const Bytes other = Words({28, 2, 4, 16, 1, 6, 2});
    const Bytes longOne = LongMessage();
    using Platform::PipeMode;
    struct Case {
        const char* name;
        PipeMode mode;
        std::vector<Bytes> writes; // one pipe message each in message mode
        std::vector<Bytes> messages;
        Status end; // once the writer has gone
    };
    const Case cases[] = {
        {"one message per pipe message", PipeMode::Message, {small, other}, {small, other}, Status::Closed},
        {"two whole messages in one pipe message", PipeMode::Message, {Cat({small, other})}, {small, other},
         Status::Closed},
        {"a long message in pieces of 4096", PipeMode::Message,
         {Cut(longOne, 0, QS::kPipeChunkSize), Cut(longOne, QS::kPipeChunkSize)}, {longOne}, Status::Closed},
        {"a long message in one pipe message", PipeMode::Message, {longOne}, {longOne}, Status::Closed},
        {"a long message's last piece with a whole message behind it", PipeMode::Message,
         {Cut(longOne, 0, QS::kPipeChunkSize), Cat({Cut(longOne, QS::kPipeChunkSize), small})}, {longOne, small},
         Status::Closed},
        {"a message of 3 bytes", PipeMode::Message, {{24, 0, 0}, small}, {}, Status::Invalid},
        {"a message of 3 bytes that the next would complete", PipeMode::Message,
         {{24, 0, 0}, Cut(Words({0, 2, -3, 12, 1, 0}), 3)}, {}, Status::Invalid},
        {"a message of 3 bytes after a whole one", PipeMode::Message, {small, {24, 0, 0}, small}, {small},
         Status::Invalid},
        {"a header split over two pipe messages", PipeMode::Message, {Cut(small, 0, 10), Cut(small, 10)}, {},
         Status::Invalid},
        {"a message that begins behind another and ends in the next pipe message", PipeMode::Message,
         {Cat({small, Cut(other, 0, 16)}), Cut(other, 16)}, {small}, Status::Invalid},
        {"a bare length", PipeMode::Message, {Words({4})}, {}, Status::Invalid},
        {"an empty pipe message ends the pipe", PipeMode::Message, {small, {}, other}, {small}, Status::Closed},
        {"byte mode: pieces of any size", PipeMode::Byte,
         {Cut(small, 0, 3), Cat({Cut(small, 3), Cut(other, 0, 5)}), Cut(other, 5)}, {small, other}, Status::Closed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PipePair pipe(c.mode);
        for (const Bytes& write : c.writes)
            ASSERT_EQ(pipe.writer.Write(write), Platform::PipeStatus::Ok);
        pipe.writer.Disconnect();
        QS::PipeMessageReader reader;
        for (const Bytes& expected : c.messages) {
            ASSERT_EQ(reader.ReadMessage(pipe.reader, 5000), Status::Message);
            const std::span<const uint8_t> message = reader.GetMessage();
            EXPECT_EQ(Bytes(message.begin(), message.end()), expected);
        }
        EXPECT_EQ(reader.ReadMessage(pipe.reader, 5000), c.end);
    }
}

TEST(PipeMessageReader, AWholeMessageMustComeWithinTheTimeOut)
{
    TestSupport::TempRoots roots;
    PipePair pipe(Platform::PipeMode::Byte);

    QS::PipeMessageReader reader;
    uint64_t started = Platform::MonotonicMilliseconds();
    EXPECT_EQ(reader.ReadMessage(pipe.reader, 50), Status::TimedOut);
    EXPECT_LT(Platform::MonotonicMilliseconds() - started, 2000u);

    // Half a message: the rest never comes.
    const uint8_t half[] = {24, 0, 0, 0, 0, 0, 0, 0, 0xFA, 0xFF};
    ASSERT_EQ(pipe.writer.Write(half), Platform::PipeStatus::Ok);
    QS::PipeMessageReader partial;
    started = Platform::MonotonicMilliseconds();
    EXPECT_EQ(partial.ReadMessage(pipe.reader, 50), Status::TimedOut);
    EXPECT_LT(Platform::MonotonicMilliseconds() - started, 2000u);
}

} // namespace PipeMessageReaderTests
