// The USB-MIDI coder both ways on a kilobyte of typical traffic: notes with running
// status, controller sweeps, clocks and a 256-byte system-exclusive dump. Encoding
// parses client writes of 64 bytes and takes every packet out of the queue; decoding
// delivers the packets of bulk reads to an input client and reads its ring empty.
// Each reports x_baseline against the same coding done the plain way in the same run: a
// byte-at-a-time encoder with running status into an array of packets, and a decoder
// that appends each packet's bytes to a buffer, with no clients, locks, queues or
// time stamps. Both sides must produce the same packets and the same bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Streaming/Midi/MidiClientSink.h"
#include "Streaming/Midi/MidiHub.h"
#include "Streaming/Midi/MidiPortState.h"
#include "Streaming/Midi/UsbMidiCodes.h"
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

// The plain encoder: MIDI bytes into packets of cable 0.
void PlainEncode(const Bytes& midi, Bytes& packets)
{
    packets.clear();
    uint8_t status = 0, data[2] = {}, sysEx[3] = {};
    uint32_t have = 0, need = 0, sysExHave = 0;
    bool inSysEx = false;
    const auto emit = [&](uint8_t cin, uint8_t a, uint8_t b, uint8_t c) {
        packets.insert(packets.end(), {cin, a, b, c});
    };
    for (const uint8_t byte : midi) {
        if (byte >= 0xF8) {
            emit(kCinSingleByte, byte, 0, 0);
        } else if (byte == kStartOfExclusive) {
            inSysEx = true;
            sysEx[0] = byte;
            sysExHave = 1;
        } else if (byte == kEndOfExclusive && inSysEx) {
            sysEx[sysExHave++] = byte;
            emit(uint8_t(kCinSysExEnds1 + sysExHave - 1), sysEx[0], sysExHave > 1 ? sysEx[1] : 0,
                 sysExHave > 2 ? sysEx[2] : 0);
            inSysEx = false;
            sysExHave = 0;
        } else if (byte >= 0x80) {
            status = byte;
            have = 0;
            need = (byte & 0xE0) == 0xC0 ? 1 : 2;
        } else if (inSysEx) {
            sysEx[sysExHave++] = byte;
            if (sysExHave == 3) {
                emit(kCinSysExContinues, sysEx[0], sysEx[1], sysEx[2]);
                sysExHave = 0;
            }
        } else if (status != 0) {
            data[have++] = byte;
            if (have == need) {
                emit(uint8_t(status >> 4), status, data[0], need > 1 ? data[1] : 0);
                have = 0;
            }
        }
    }
}

// The packets with the real-time ones after all others, each kind in its own order.
Bytes SplitRealTime(const Bytes& packets)
{
    Bytes others, realTime;
    for (size_t at = 0; at + 4 <= packets.size(); at += 4) {
        Bytes& to = (packets[at] & 0x0F) == kCinSingleByte && packets[at + 1] >= 0xF8 ? realTime : others;
        to.insert(to.end(), packets.begin() + ptrdiff_t(at), packets.begin() + ptrdiff_t(at + 4));
    }
    others.insert(others.end(), realTime.begin(), realTime.end());
    return others;
}

// The plain decoder: each packet's bytes, as many as its CIN carries, appended.
void PlainDecode(const Bytes& packets, Bytes& midi)
{
    midi.clear();
    for (size_t at = 0; at + 4 <= packets.size(); at += 4)
        midi.insert(midi.end(), packets.begin() + ptrdiff_t(at) + 1,
                    packets.begin() + ptrdiff_t(at + 1 + UsbMidiByteCount(packets[at] & 0x0F)));
}

// Both sides take about a microsecond, so they are timed in batches long enough for
// the clock.
constexpr int kRounds = 64;

void EncodeKilobyte(benchmark::State& state)
{
    Hub h;
    const Bytes traffic = Traffic();
    Bytes packets(traffic.size() * 4 + 64), plain;
    plain.reserve(packets.size());
    size_t filled = 0;
    BenchSupport::ReportAgainstBaseline(
        state,
        [&] {
            filled = 0;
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
            PlainEncode(traffic, plain);
            benchmark::DoNotOptimize(plain.data());
        },
        kRounds);
    // The queue sends real-time bytes ahead of the messages they came between: each
    // kind keeps its order.
    packets.resize(filled);
    if (SplitRealTime(plain) != SplitRealTime(packets))
        state.SkipWithError("the coder and the plain encoder made different packets");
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
    Bytes read(4096), received, plain;
    received.reserve(traffic.size());
    plain.reserve(traffic.size());
    BenchSupport::ReportAgainstBaseline(
        state,
        [&] {
            received.clear();
            for (size_t at = 0; at < usb.size(); at += 512)
                DeliverUsbMidiPackets(h.hub, at, usb.data() + at, uint32_t(std::min<size_t>(512, usb.size() - at)));
            uint64_t time = 0;
            bool complete = false;
            for (HResult length; (length = h.input->Read(&time, read.data(), uint32_t(read.size()), &complete)) > 0;)
                received.insert(received.end(), read.begin(), read.begin() + length);
        },
        [&] {
            PlainDecode(usb, plain);
            benchmark::DoNotOptimize(plain.data());
        },
        kRounds);
    if (received != plain)
        state.SkipWithError("the coder and the plain decoder read different bytes");
}

BENCHMARK(EncodeKilobyte)->Unit(benchmark::kMicrosecond);
BENCHMARK(DecodeKilobyte)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
