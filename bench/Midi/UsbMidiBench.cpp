// The USB-MIDI coder both ways on a kilobyte of typical traffic: notes with running
// status, controller sweeps, clocks and a 256-byte system-exclusive dump. Encoding
// parses client writes of 64 bytes and takes every packet out of the queue; decoding
// delivers the packets of bulk reads to an input client and reads its ring empty.
// Each reports x_baseline against memcpy of the same bytes, timed in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Streaming/Midi/MidiClientSink.h"
#include "Streaming/Midi/MidiHub.h"
#include "Streaming/Midi/MidiPortState.h"
#include "Streaming/Midi/UsbMidiTransfers.h"
#include "bench/Support/InRunBaseline.h"

namespace {

using namespace Streaming;
using Bytes = std::vector<uint8_t>;

const int32_t kIds[1] = {1};

struct Device final : MidiHubOwner {
    bool IsMidiActive() override { return false; }
    void SetMidiActive(uint32_t) override {}
    void SetMidiPortTable(const MidiPortTable&) override {}
};

struct Product final : MidiProductModel {
    void GetMidiPortCounts(uint32_t& outputs, uint32_t& inputs) override { outputs = inputs = 1; }
    HResult GetMidiPortTable(uint32_t index, MidiPortTable& table) override
    {
        table = NoMidiPortTable();
        table.productIndex = int32_t(index);
        table.inputPortCount = table.outputPortCount = 1;
        table.inputPortIds = table.outputPortIds = kIds;
        return kResultOk;
    }
};

struct Sink final : MidiClientSink {
    int32_t OnImmediateMessage(MidiInputClient*, uint64_t, const uint8_t*, uint32_t, bool) override { return 1; }
    void OnDataAvailable(MidiInputClient*) override {}
    void OnBufferReleased(MidiOutputClient*, const uint8_t*) override {}
    void OnPortTableChanged(MidiClient*, int32_t) override {}
};

Bytes Traffic()
{
    Bytes bytes;
    while (bytes.size() < 1024 - 262) {
        bytes.insert(bytes.end(), {0x90, 0x3C, 0x64, 0x3E, 0x64, 0xF8, 0x40, 0x64});
        bytes.insert(bytes.end(), {0xB0, 0x07, 0x10, 0x07, 0x20, 0x07, 0x30, 0x80, 0x3C, 0x00});
    }
    bytes.push_back(0xF0);
    for (int i = 0; i < 256; ++i)
        bytes.push_back(uint8_t(i & 0x7F));
    bytes.push_back(0xF7);
    return bytes;
}

struct Hub {
    Hub() : hub(&device, &product), state(hub)
    {
        MidiPortTable table;
        product.GetMidiPortTable(0, table);
        hub.SetPortTable(table);
        output = state.AddOutputClient(&sink, 0);
        input = state.AddInputClient(&sink, 0);
        state.SetInputActive(input, true);
    }
    ~Hub()
    {
        state.RemoveOutputClient(output);
        state.RemoveInputClient(input);
    }
    Device device;
    Product product;
    MidiHub hub;
    MidiPortState state;
    Sink sink;
    MidiOutputClient* output;
    MidiInputClient* input;
};

// A kilobyte's memcpy takes tens of nanoseconds, so both sides are timed in batches
// long enough for the clock.
constexpr int kRounds = 64;

void EncodeKilobyte(benchmark::State& state)
{
    Hub h;
    const Bytes traffic = Traffic();
    Bytes packets(traffic.size() * 4 + 64), copy(packets.size());
    BenchSupport::ReportAgainstBaseline(
        state,
        [&] {
            size_t filled = 0;
            for (size_t at = 0; at < traffic.size(); at += 64) {
                const uint32_t length = uint32_t(std::min<size_t>(64, traffic.size() - at));
                h.output->Write(at, traffic.data() + at, length);
            }
            for (;;) {
                uint64_t wait = 0;
                h.hub.GetNextDue(UINT64_MAX / 2, 0, packets.data() + filled, &wait);
                if (packets[filled] == 0xFF)
                    break;
                filled += 4;
            }
            benchmark::DoNotOptimize(packets.data());
        },
        [&] {
            std::memcpy(copy.data(), traffic.data(), traffic.size());
            benchmark::ClobberMemory();
        },
        kRounds);
}

void DecodeKilobyte(benchmark::State& state)
{
    Hub h;
    // The packets of the same traffic, as the device would send them.
    const Bytes traffic = Traffic();
    for (size_t at = 0; at < traffic.size(); at += 64)
        h.output->Write(at, traffic.data() + at, uint32_t(std::min<size_t>(64, traffic.size() - at)));
    Bytes usb;
    for (;;) {
        uint8_t packet[4];
        uint64_t wait = 0;
        h.hub.GetNextDue(UINT64_MAX / 2, 0, packet, &wait);
        if (packet[0] == 0xFF)
            break;
        usb.insert(usb.end(), packet, packet + 4);
    }
    Bytes read(4096), copy(usb.size());
    BenchSupport::ReportAgainstBaseline(
        state,
        [&] {
            for (size_t at = 0; at < usb.size(); at += 512)
                DeliverUsbMidiPackets(h.hub, at, usb.data() + at, uint32_t(std::min<size_t>(512, usb.size() - at)));
            uint64_t time = 0;
            bool complete = false;
            while (h.input->Read(&time, read.data(), uint32_t(read.size()), &complete) > 0)
                benchmark::DoNotOptimize(read.data());
        },
        [&] {
            std::memcpy(copy.data(), usb.data(), usb.size());
            benchmark::ClobberMemory();
        },
        kRounds);
}

BENCHMARK(EncodeKilobyte)->Unit(benchmark::kMicrosecond);
BENCHMARK(DecodeKilobyte)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
