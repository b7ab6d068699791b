// What the host does for the control filter's direct sets: memory a client shares
// becomes the requestor's memory only when it is sealed, whole and placed within 4 GiB;
// a request the driver keeps is answered later on its own channel, or cancelled when
// the handle closes; and the memory is let go once the driver is done with it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Platform/DeviceIo.h"
#include "DriverHost/InterfaceSession.h"
#include "Platform/Kernel/Mdl.h"
#include "Platform/Kernel/RequestorMemory.h"
#include "Platform/Posix/DeviceIoWire.h"
#include "Platform/Posix/UnixSocket.h"
#include "Platform/SharedMemory.h"
#include "Streaming/ControlFilter/ControlSets.h"
#include "Streaming/ControlFilter/DirectSets.h"
#include "tests/Streaming/Driver/DriverBench.h"

namespace DriverHostTest {
namespace DirectSetsHostTests {

namespace Ks = Kernel::Ks;
using namespace Platform::Posix;
using Streaming::DriverTest::DriverBench;

// Mappings of shared memory in this process: the client's own and the host's.
size_t SharedMappings()
{
    // The kernel lists one line for each mapping, so memory mapped twice counts twice.
    std::ifstream maps("/proc/self/maps");
    size_t count = 0;
    for (std::string line; std::getline(maps, line);)
        count += line.find("koldivant-shared") != std::string::npos ? 1 : 0;
    return count;
}

// Gives a new memory file of the given size and seals, or -1 if a step fails. The size is set
// before the seals are added, because a file sealed against growing could no longer be grown from
// 0 bytes.
int MemoryFile(size_t bytes, unsigned seals)
{
    // Without MFD_ALLOW_SEALING the later F_ADD_SEALS would be refused.
    const int fd = ::memfd_create("probe", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd >= 0 && ::ftruncate(fd, off_t(bytes)) == 0 && (seals == 0 || ::fcntl(fd, F_ADD_SEALS, seals) == 0))
        return fd;
    ::close(fd);
    return -1;
}

// The descriptor is opened while the table is built, and belongs to Create once the case has run.
struct MemoryCase {
    const char* name;
    int descriptor;
    uint32_t address;
    bool accepted;
};

TEST(RequestorMemory, OnlySealedMemoryWithinTheAddressSpaceIsTaken)
{
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    ::close(pipeFds[1]);
    // The two cases at the top of the address space differ by one byte: 0xFFFFF000 + 4096 ends
    // exactly at 0x100000000 and is taken, while 0xFFFFF001 + 4096 ends one byte past it and is
    // refused.
    const MemoryCase cases[] = {
        {"sealed", MemoryFile(4096, F_SEAL_SHRINK), 0x10000, true},
        {"not sealed: it could shrink under the driver", MemoryFile(4096, 0), 0x10000, false},
        {"sealed against growing only", MemoryFile(4096, F_SEAL_GROW), 0x10000, false},
        {"empty", MemoryFile(0, F_SEAL_SHRINK), 0x10000, false},
        {"larger than a region may be", MemoryFile(Kernel::DescriptorMemory::kMaxLength + 1, F_SEAL_SHRINK), 0x10000, false},
        {"at address 0", MemoryFile(4096, F_SEAL_SHRINK), 0, false},
        {"reaching past 4 GiB", MemoryFile(4096, F_SEAL_SHRINK), 0xFFFFF001, false},
        {"ending at 4 GiB", MemoryFile(4096, F_SEAL_SHRINK), 0xFFFFF000, true},
        {"a pipe", pipeFds[0], 0x10000, false},
    };
    for (const MemoryCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A file that could not be made is -1. Stopping here keeps that from passing as a refusal
        // by Create.
        ASSERT_GE(c.descriptor, 0);
        Kernel::DescriptorMemory* memory = Kernel::DescriptorMemory::Create(c.descriptor, c.address);
        EXPECT_EQ(memory != nullptr, c.accepted);
        // F_GETFD gives -1 for a number that is no longer open. The descriptor passes to Create
        // whether it accepts or refuses, so a caller must not close it again.
        EXPECT_EQ(::fcntl(c.descriptor, F_GETFD), -1) << "the descriptor is closed in every case";
        if (memory != nullptr) {
            EXPECT_EQ(memory->Address(), c.address);
            // Both accepted cases are 4096 bytes long, so one literal serves them.
            EXPECT_EQ(memory->Length(), 4096u);
            // Create hands out a reference, which its caller gives back here.
            memory->Dereference();
        }
    }
}

std::vector<uint8_t> Property(const Kernel::Guid& set, uint32_t id, uint32_t flags)
{
    std::vector<uint8_t> bytes(Ks::IdentifierSize);
    Ks::WriteIdentifier(bytes.data(), {set, id, flags});
    return bytes;
}

WireReply Decode(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& storage)
{
    // The bytes are kept in the caller's storage, so anything in the reply that points into them
    // stays good until the next reply overwrites it.
    storage = bytes;
    WireReply reply;
    // The result of DecodeReply is not checked here. This preset is no status a test expects, so a
    // reply that fills nothing in does not read as success.
    reply.status = 0x7FFFFFFF;
    DecodeReply(storage, 1 << 17, reply);
    return reply;
}

// Drives one InterfaceSession directly in this process, without a socket to a host. The members
// are destroyed in reverse order, so the session goes before the bench whose filter factory it was
// built from.
class HostSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(bench.device->Start(), 0);
        session = std::make_unique<DriverHost::InterfaceSession>(bench.ControlFactory());
        // A session serves control requests only once it has been opened.
        ASSERT_EQ(Serve(EncodeRequest(WireKind::Open, 0, {}, {}, {}), {}).status, 0);
    }

    WireReply Serve(const std::vector<uint8_t>& request, std::vector<int> descriptors)
    {
        return Decode(session->Serve(request, std::move(descriptors)), mReply);
    }
    // The values travel in the request beside the descriptors, one for each: for shared memory it
    // is the address at which the client has it mapped.
    WireReply Set(uint32_t id, std::vector<uint8_t> data, std::vector<uint32_t> values = {},
                  std::vector<int> descriptors = {})
    {
        return Serve(EncodeRequest(WireKind::Control, Ks::IoctlProperty, values,
                                   Property(Streaming::kDirectBufferSet, id, Ks::PropertyTypeSet), data),
                     std::move(descriptors));
    }
    // A WAIT with a channel for its answer; the client's end of the channel.
    int Wait(WireReply& reply)
    {
        // The far end goes to the session with the request and the near end to the caller, who
        // closes it. SOCK_SEQPACKET keeps message boundaries, so one answer is one packet.
        int channel[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, channel), 0);
        const uint32_t values[1] = {0};
        reply = Serve(EncodeRequest(WireKind::Control, Ks::IoctlProperty, values,
                                    Property(Streaming::kDirectBufferSet, Streaming::kDirectBufferWait, Ks::PropertyTypeGet),
                                    std::vector<uint8_t>(Streaming::kWaitSize, 0)),
                      {channel[1]});
        return channel[0];
    }
    // The answer on a channel, or 0x7FFFFFFF when none is there.
    static int32_t Answer(int channel)
    {
        // The channel is made non-blocking, so a missing answer shows at once. This works because
        // the session runs on the calling thread: whatever a request releases has been sent by the
        // time Serve returns.
        std::vector<uint8_t> bytes;
        std::vector<int> descriptors;
        ::fcntl(channel, F_SETFL, O_NONBLOCK);
        if (ReceivePacket(channel, 1 << 16, 0, bytes, descriptors) != ReceiveResult::Message)
            return 0x7FFFFFFF;
        WireReply reply;
        // 0x7FFFFFFE marks a packet that arrived but could not be decoded, as against none at all.
        return DecodeReply(bytes, 1 << 16, reply) ? reply.status : 0x7FFFFFFE;
    }

    DriverBench bench;
    std::unique_ptr<DriverHost::InterfaceSession> session;
    std::vector<uint8_t> mReply;
};

TEST_F(HostSession, AKeptRequestIsAnsweredOnItsChannelWhileTheHandleGoesOn)
{
    WireReply kept;
    const int released = Wait(kept);
    EXPECT_EQ(kept.status, Kernel::StatusPending);
    EXPECT_EQ(Answer(released), 0x7FFFFFFF) << "not answered yet";
    // The release completes the kept request with status 0, while its own reply comes back through
    // Serve as usual.
    EXPECT_EQ(Set(Streaming::kDirectBufferReleaseWait, std::vector<uint8_t>(4, 0)).status, 0);
    EXPECT_EQ(Answer(released), 0);
    ::close(released);

    // Without a channel the driver cannot keep the request.
    const WireReply refused = Serve(EncodeRequest(WireKind::Control, Ks::IoctlProperty, {},
                                                  Property(Streaming::kDirectBufferSet, Streaming::kDirectBufferWait,
                                                           Ks::PropertyTypeGet),
                                                  std::vector<uint8_t>(Streaming::kWaitSize, 0)),
                                    {});
    EXPECT_EQ(refused.status, Ks::StatusInvalidDeviceRequest);

    // A handle that closes with a request kept cancels it.
    WireReply pending;
    const int cancelled = Wait(pending);
    ASSERT_EQ(pending.status, Kernel::StatusPending);
    // Destroying the session is how a handle closes here. The cancellation is sent during the
    // reset, and the client's end of the channel stays open to read it afterwards.
    session.reset();
    EXPECT_EQ(Answer(cancelled), Kernel::StatusCancelled);
    ::close(cancelled);
}

TEST_F(HostSession, SharedBuffersStayMappedExactlyAsLongAsTheDriverHoldsThem)
{
    constexpr uint32_t kBytes = 1024;
    Platform::SharedMemory memory;
    // Two halves of 1024 bytes for each of 12 inputs and 14 outputs make 53248 bytes, inputs
    // first.
    ASSERT_EQ(memory.Create(2 * (12 + 14) * kBytes), Platform::kDeviceIoSuccess);
    ASSERT_EQ(SharedMappings(), 1u);
    // Word 2 * c + h of a bank holds the address of half h of channel c. The outputs follow the 24
    // input halves: output 3, half 1 is word 7 and points (24 + 6 + 1) * 1024 = 31744 bytes into
    // the memory.
    auto bank = [&](bool input) {
        std::vector<uint8_t> record(Streaming::kBufferBankSize, 0);
        const uint32_t first = input ? 0 : 2 * 12;
        for (uint32_t c = 0; c < (input ? 12u : 14u); ++c)
            for (uint32_t h = 0; h < 2; ++h)
                Ks::WriteU32(record.data() + 4 * (2 * c + h), memory.Address((first + 2 * c + h) * kBytes));
        Ks::WriteU32(record.data() + Streaming::kBufferBankBytesOffset, kBytes);
        return record;
    };
    // The bank records hold addresses as the client sees them, so the start of its mapping goes
    // along to place them within the passed memory.
    const uint32_t address[1] = {memory.Address()};
    for (bool input : {true, false}) {
        // The session takes over the descriptor it is given, so it gets a duplicate and the
        // client's memory keeps its own.
        EXPECT_EQ(Set(input ? Streaming::kDirectBufferInputBuffers : Streaming::kDirectBufferOutputBuffers, bank(input),
                      {address[0]}, {::dup(memory.Descriptor())})
                      .status,
                  0);
    }
    EXPECT_EQ(SharedMappings(), 3u) << "the client's mapping and one for each bank the driver holds";
    // Both banks lie in the same memory, but each was mapped by its own request. Releasing the
    // inputs therefore drops one mapping, from 3 to 2, and leaves the outputs usable.
    EXPECT_EQ(Set(Streaming::kDirectBufferReleaseInputBuffers, std::vector<uint8_t>(4, 0)).status, 0);
    EXPECT_EQ(SharedMappings(), 2u);
    session.reset(); // the client goes without releasing the rest
    EXPECT_EQ(SharedMappings(), 1u);
    // No descriptor list may outlive the session either: bytes still counted under this tag would
    // mean a bank was never let go.
    EXPECT_EQ(Kernel::PoolBytesInUse(Kernel::kMdlTag), 0u);
}

} // namespace DirectSetsHostTests
} // namespace DriverHostTest
