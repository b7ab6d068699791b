// The demonstration behind `tools/run demo`: with the driver host running and one
// mixer plugged in (tools/run starts it), a user-mode program finds the mixer's
// control filter, opens it by its interface path as the server does, shows what the
// driver reports, changes the buffer size and sees the driver's change event.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <initializer_list>
#include <string>
#include <vector>

#include "Platform/DeviceInterfaces.h"
#include "Platform/DeviceIo.h"
#include "Platform/Event.h"
#include "Streaming/ControlFilter/ControlSets.h"

namespace {

using namespace Streaming;

// Get and event enable share the value 1. They don't clash, because the control code sent with a
// request tells which kind of flag it carries.
constexpr uint32_t kPropertyGet = 1, kPropertySet = 2, kEventEnable = 1, kNotifyEventHandle = 1;
constexpr uint32_t kIoctlProperty = 0x2F0003, kIoctlEnableEvent = 0x2F0007;

// Appends the value lowest byte first, whatever the host's own byte order: 256 becomes 00 01 00
// 00.
void Put(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// The reverse of Put. The index counts four-byte words, so index 2 reads bytes 8 to 11, and the
// block must hold at least 4 * (index + 1) bytes.
uint32_t Word(const std::vector<uint8_t>& bytes, size_t index)
{
    const uint8_t* p = bytes.data() + 4 * index;
    // Each byte is widened before shifting, as a plain byte would become a signed int and the
    // shift by 24 could reach its sign bit.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A request block: the set GUID as stored, the id and the flags.
std::vector<uint8_t> Request(uint32_t id, uint32_t flags)
{
    // The block comes to 24 bytes: 16 for the GUID, then the id at offset 16 and the flags at
    // offset 20. The GUID's first three fields go lowest byte first, its last eight bytes in
    // order.
    std::vector<uint8_t> bytes;
    const Kernel::Guid& set = kDeviceControlSet;
    Put(bytes, set.data1);
    bytes.push_back(uint8_t(set.data2));
    bytes.push_back(uint8_t(set.data2 >> 8));
    bytes.push_back(uint8_t(set.data3));
    bytes.push_back(uint8_t(set.data3 >> 8));
    bytes.insert(bytes.end(), set.data4, set.data4 + 8);
    Put(bytes, id);
    Put(bytes, flags);
    return bytes;
}

// The caller sizes data for the property before the call. Any status other than success gives
// false.
bool Get(Platform::DeviceHandle& filter, uint32_t id, std::vector<uint8_t>& data)
{
    return filter.Control(kIoctlProperty, Request(id, kPropertyGet), data).Succeeded();
}

// Waits up to five seconds for the control filter's interface.
std::string FindControlFilter()
{
    Platform::InterfaceClass topology{kCategoryTopology.data1, kCategoryTopology.data2, kCategoryTopology.data3, {}};
    std::copy(std::begin(kCategoryTopology.data4), std::end(kCategoryTopology.data4), topology.data4);
    // Manual reset keeps an arrival signalled until it is waited for, even if it came while the
    // list was being read.
    Platform::Event arrived(Platform::EventReset::Manual);
    // Declared after the event its callback sets, so it is destroyed first and the callback's
    // reference stays valid.
    Platform::DeviceInterfaceWatch watch;
    // Watching starts before the first listing. The other way round, an interface arriving between
    // the listing and the wait would go unnoticed.
    watch.Start({&topology, 1}, [&](const Platform::InterfaceClass&, const std::string&, bool added) {
        if (added)
            arrived.Set();
    });
    // List, wait for an arrival, then list again. A filter that is already there is returned on
    // the first pass without waiting.
    for (int attempt = 0; attempt < 2; ++attempt) {
        for (const std::string& path : Platform::ListDeviceInterfaces(topology))
            if (path.find("{6e9aac96-aeda-4f9a-b222-13ea83facee8}") != std::string::npos)
                return path;
        arrived.Wait(5000);
    }
    return {};
}

} // namespace

int main()
{
    const std::string path = FindControlFilter();
    if (path.empty()) {
        std::fprintf(stderr, "no mixer: is the driver host running?\n");
        return 1;
    }
    std::printf("control filter: %s\n", path.c_str());
    Platform::DeviceHandle filter;
    if (const int32_t status = filter.Open(path); status != Platform::kDeviceIoSuccess) {
        std::fprintf(stderr, "the control filter did not open (status %08x)\n", unsigned(status));
        return 1;
    }

    // Each buffer gets its property's size here, before Get is called with it.
    std::vector<uint8_t> caps(kCapsSize), version(kVersionSize), rates(kSampleRatesSize), source(kClockSourceSize);
    std::vector<uint8_t> rate(4), size(4), streaming(4), clock(4), highSpeed(4);
    // The reads stop at the first one that fails, and nothing is printed unless all nine succeed.
    if (!Get(filter, kPropertyCaps, caps) || !Get(filter, kPropertyVersion, version) ||
        !Get(filter, kPropertySampleRates, rates) || !Get(filter, kPropertyClockSource, source) ||
        !Get(filter, kPropertySampleRate, rate) || !Get(filter, kPropertyBufferSize, size) ||
        !Get(filter, kPropertyStreaming, streaming) || !Get(filter, kPropertyClockStatus, clock) ||
        !Get(filter, kPropertyUsbStateFlag, highSpeed)) {
        std::fprintf(stderr, "the driver did not answer\n");
        return 1;
    }
    // Words 0 and 1 are the capture and playback channels and word 2 the product. The name is text
    // inside the same block, printed up to its terminating zero.
    std::printf("product:        %s (USB product %04x), %u capture and %u playback channels\n",
                reinterpret_cast<const char*>(caps.data() + kCapsNameOffset), Word(caps, 2), Word(caps, 0),
                Word(caps, 1));
    // Words 0 to 3 make the driver's version and words 5 to 7 the firmware's; word 4 is not shown.
    std::printf("driver:         %u.%u.%u.%u, firmware %u.%u.%u\n", Word(version, 0), Word(version, 1),
                Word(version, 2), Word(version, 3), Word(version, 5), Word(version, 6), Word(version, 7));
    std::printf("sample rate:    %u Hz (%u rate%s listed)\n", Word(rate, 0), Word(rates, 1), Word(rates, 1) == 1 ? "" : "s");
    std::printf("buffer size:    %u samples\n", Word(size, 0));
    std::printf("clock:          source %u of %u, status %u, %s\n", Word(source, 2), Word(source, 1), Word(clock, 0),
                Word(streaming, 0) != 0 ? "streaming" : "idle");
    std::printf("bus:            %s speed\n", Word(highSpeed, 0) != 0 ? "high" : "full");

    // The driver signals a change on the caller's own event.
    Platform::Event changed(Platform::EventReset::Auto);
    std::vector<uint8_t> eventData;
    // The event data is four words, 16 bytes: the kind of notification, the event's kernel handle
    // and two zeros. The zeros are written 0u because the elements of a braced list must share one
    // type.
    for (uint32_t word : {kNotifyEventHandle, changed.KernelHandle(), 0u, 0u})
        Put(eventData, word);
    std::vector<uint8_t> enable = Request(0, kEventEnable);
    // Has to come before the size is set, or the change could happen with no event registered for
    // it.
    if (!filter.Control(kIoctlEnableEvent, enable, eventData).Succeeded()) {
        std::fprintf(stderr, "the change event could not be enabled\n");
        return 1;
    }
    // The server may have set the size already; ask for another one, so there is a change.
    const uint32_t target = Word(size, 0) == 256 ? 512 : 256;
    // With 256 in force the target is 512; with 128 or 512 it is 256.
    std::vector<uint8_t> newSize;
    Put(newSize, target);
    // The result is kept rather than acted on at once, so the status, the event and the size read
    // back are reported together.
    const Platform::DeviceIoResult set = filter.Control(kIoctlProperty, Request(kPropertyBufferSize, kPropertySet), newSize);
    const bool signalled = changed.Wait(5000) == Platform::kWaitSignalled;
    // Read again so that the line below shows the driver's own value beside the one asked for.
    Get(filter, kPropertyBufferSize, size);
    std::printf("set %-12u status %08x, change event %s, buffer size now %u samples\n", target, unsigned(set.status),
                signalled ? "signalled" : "not seen", Word(size, 0));
    // Groups as (succeeded and signalled) ? 0 : 1, so either one missing makes the exit code 1.
    return set.Succeeded() && signalled ? 0 : 1;
}
