// Any bytes from the device, in bulk reads of any length. Every whole packet of a
// read, and nothing else, must reach the input client of its cable's port: the
// bytes its code index number carries, in order, whether the client's owner takes
// a message at once or leaves it in the ring; a complete message keeps the time of
// its read.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Streaming/Midi/MidiClientSink.h"
#include "Streaming/Midi/MidiHub.h"
#include "Streaming/Midi/MidiPortState.h"
#include "Streaming/Midi/UsbMidiCodes.h"
#include "Streaming/Midi/UsbMidiTransfers.h"

using namespace Streaming;
using Bytes = std::vector<uint8_t>;

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

struct Device final : MidiHubOwner {
    bool IsMidiActive() override { return false; }
    void SetMidiActive(uint32_t) override {}
    void SetMidiPortTable(const MidiPortTable&) override {}
};

const int32_t kIds[2] = {1, 2};

struct Product final : MidiProductModel {
    void GetMidiPortCounts(uint32_t& outputs, uint32_t& inputs) override
    {
        outputs = 1;
        inputs = 2;
    }
    HResult GetMidiPortTable(uint32_t index, MidiPortTable& table) override
    {
        table = NoMidiPortTable();
        table.productIndex = int32_t(index);
        table.inputPortCount = 2;
        table.outputPortCount = 1;
        table.inputPortIds = table.outputPortIds = kIds;
        return kResultOk;
    }
};

// The owner of one input client: takes some messages at once, as a capture pin with
// a frame waiting does, and keeps the bytes it was handed or read, in order.
struct Reader final : MidiClientSink {
    uint8_t takePattern = 0;
    uint32_t offers = 0;
    Bytes bytes;
    uint64_t now = 0;

    int32_t OnImmediateMessage(MidiInputClient*, uint64_t time, const uint8_t* b, uint32_t length, bool) override
    {
        Check(time == now && length >= 1 && length <= 3);
        if ((takePattern >> (offers++ % 8)) & 1) {
            bytes.insert(bytes.end(), b, b + length);
            return 0;
        }
        return 1;
    }
    void OnDataAvailable(MidiInputClient*) override {}
    void OnBufferReleased(MidiOutputClient*, const uint8_t*) override {}
    void OnPortTableChanged(MidiClient*, int32_t) override {}

    void Drain(MidiInputClient* client)
    {
        for (;;) {
            uint8_t buffer[4096];
            uint64_t time = 0;
            bool complete = false;
            const HResult n = client->Read(&time, buffer, sizeof(buffer), &complete);
            Check(n >= 0);
            if (n == 0) {
                if (!client->HasReadable())
                    return;
                continue;
            }
            if (complete)
                Check(n <= 3 && time == now);
            bytes.insert(bytes.end(), buffer, buffer + n);
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const uint32_t readLength = data[0] % 64 + 1;
    Device device;
    Product product;
    Reader readers[2];
    readers[0].takePattern = data[1];
    readers[1].takePattern = uint8_t(~data[1]);
    Bytes expected[2];
    {
        MidiHub hub(&device, &product);
        MidiPortState state(hub);
        MidiPortTable table;
        product.GetMidiPortTable(0, table);
        hub.SetPortTable(table);
        MidiInputClient* clients[2] = {state.AddInputClient(&readers[0], 0), state.AddInputClient(&readers[1], 1)};
        Check(clients[0] != nullptr && clients[1] != nullptr);
        state.SetInputActive(clients[0], true);
        state.SetInputActive(clients[1], true);

        uint64_t now = 1000;
        for (size_t at = 2; at < size; at += readLength, now += 10'000) {
            const uint32_t length = uint32_t(std::min<size_t>(readLength, size - at));
            for (uint32_t g = 0; g + 4 <= length; g += 4) {
                const uint8_t* p = data + at + g;
                const uint32_t port = p[0] >> 4, n = UsbMidiByteCount(p[0] & 0x0F);
                if (port < 2)
                    expected[port].insert(expected[port].end(), p + 1, p + 1 + n);
            }
            readers[0].now = readers[1].now = now;
            Check(DeliverUsbMidiPackets(hub, now, data + at, length));
            readers[0].Drain(clients[0]);
            readers[1].Drain(clients[1]);
        }
        state.RemoveInputClient(clients[0]);
        state.RemoveInputClient(clients[1]);
    }
    Check(readers[0].bytes == expected[0]);
    Check(readers[1].bytes == expected[1]);
    return 0;
}
