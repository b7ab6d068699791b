// One connection's session as the host serves it: the open, requests to the filter,
// events passed as descriptors, and what is refused.
#include <gtest/gtest.h>

#include <unistd.h>

#include "DriverHost/InterfaceSession.h"
#include "Platform/Event.h"
#include "Platform/Posix/DeviceIoWire.h"
#include "tests/Streaming/Driver/DriverBench.h"

namespace DriverHostTest {
namespace InterfaceSessionTests {

namespace Ks = Kernel::Ks;
using namespace Platform::Posix;
using Streaming::DriverTest::DriverBench;

// Drives a session in process, without a socket: a request is encoded, handed to Serve with a list
// of descriptors, and the returned bytes are decoded down to their status. Both tests start the
// bench's device first, and a control succeeds only once the session has served an open. StatusOf
// gives 0x7FFFFFFF for a reply that does not decode, so broken bytes cannot pass for status 0, and
// it fills the optional word only when at least four output bytes came back.
int32_t StatusOf(const std::vector<uint8_t>& reply, uint32_t* word = nullptr)
{
    WireReply decoded;
    if (!DecodeReply(reply, 1 << 17, decoded))
        return 0x7FFFFFFF;
    if (word != nullptr && decoded.output.size() >= 4)
        *word = Ks::ReadU32(decoded.output.data());
    return decoded.status;
}

std::vector<uint8_t> Property(uint32_t id, uint32_t flags)
{
    std::vector<uint8_t> bytes(Ks::IdentifierSize);
    Ks::WriteIdentifier(bytes.data(), {Streaming::kDeviceControlSet, id, flags});
    return bytes;
}

TEST(InterfaceSession, OpensOnceAndServesTheFilter)
{
    DriverBench bench;
    ASSERT_EQ(bench.device->Start(), 0);
    DriverHost::InterfaceSession session(bench.ControlFactory());
    const std::vector<uint8_t> data(4, 0);
    // The same bytes are served before and after the open, so the open alone accounts for the
    // different status.
    const auto get = EncodeRequest(WireKind::Control, Ks::IoctlProperty, {}, Property(Streaming::kPropertyBufferSize, Ks::PropertyTypeGet), data);
    EXPECT_EQ(StatusOf(session.Serve(get, {})), Ks::StatusInvalidDeviceRequest); // not open yet
    EXPECT_EQ(StatusOf(session.Serve(EncodeRequest(WireKind::Open, 0, {}, {}, {}), {})), 0);
    EXPECT_TRUE(session.IsOpen());
    EXPECT_EQ(StatusOf(session.Serve(EncodeRequest(WireKind::Open, 0, {}, {}, {}), {})), Ks::StatusInvalidDeviceRequest);
    uint32_t size = 0;
    EXPECT_EQ(StatusOf(session.Serve(get, {}), &size), 0);
    EXPECT_EQ(size, 512u);
    // Three bytes are shorter than a request's header, yet the session still answers with a reply
    // that decodes and carries an error.
    EXPECT_EQ(StatusOf(session.Serve(std::vector<uint8_t>{1, 2, 3}, {})), Kernel::StatusInvalidParameter);
}

TEST(InterfaceSession, APassedEventIsSetByTheDriverAndOtherDescriptorsAreNot)
{
    DriverBench bench;
    ASSERT_EQ(bench.device->Start(), 0);
    DriverHost::InterfaceSession session(bench.ControlFactory());
    ASSERT_EQ(StatusOf(session.Serve(EncodeRequest(WireKind::Open, 0, {}, {}, {}), {})), 0);

    Platform::Event changed(Platform::EventReset::Auto);
    // The number only has to match in two places: the request's handle list and the second word of
    // the event data. The descriptor passed alongside stands for it.
    const uint32_t handle = 77;
    const uint32_t handles[1] = {handle};
    std::vector<uint8_t> eventData(Ks::EventDataSize, 0);
    Ks::WriteU32(eventData.data(), Ks::EventNotifyEventHandle);
    Ks::WriteU32(eventData.data() + 4, handle);
    std::vector<uint8_t> enable(Ks::IdentifierSize);
    Ks::WriteIdentifier(enable.data(), {Streaming::kDeviceControlSet, 0, Ks::EventTypeEnable});
    const auto request = EncodeRequest(WireKind::Control, Ks::IoctlEnableEvent, handles, enable, eventData);

    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    ::close(pipeFds[1]);
    // A pipe's read end is an open descriptor but no event, so the enable is refused; the
    // identical request succeeds below with an event's descriptor.
    EXPECT_EQ(StatusOf(session.Serve(request, {pipeFds[0]})), Ks::StatusInvalidHandle);
    // A duplicate is handed over so that `changed` keeps a descriptor of its own. Both refer to
    // one kernel object, so a set through the duplicate ends the wait on `changed`.
    EXPECT_EQ(StatusOf(session.Serve(request, {::dup(int(changed.KernelHandle()))})), 0);

    std::vector<uint8_t> size(4, 0);
    // A fresh bench reports 512 in the test above, so 256 is a real change, and that change is
    // what sets the event.
    Ks::WriteU32(size.data(), 256);
    ASSERT_EQ(StatusOf(session.Serve(EncodeRequest(WireKind::Control, Ks::IoctlProperty, {},
                                                   Property(Streaming::kPropertyBufferSize, Ks::PropertyTypeSet), size),
                                     {})),
              0);
    EXPECT_EQ(changed.Wait(5'000), Platform::kWaitSignalled);
}

} // namespace InterfaceSessionTests
} // namespace DriverHostTest
