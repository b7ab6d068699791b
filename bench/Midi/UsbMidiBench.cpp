// The USB-MIDI coder both ways on a kilobyte of typical traffic: notes with running
// status, controller sweeps, clocks and a 256-byte system-exclusive dump. Encoding
// parses client writes of 64 bytes and takes every packet out of the queue; decoding
// delivers the packets of bulk reads to an input client and reads its ring empty.
// Each reports x_baseline against the same coding done the plain way in the same run,
// with the same hand-off between threads: a byte-at-a-time encoder with running status
// coding each write under a std::mutex into a ring of packets, which are then taken one
// by one under it; and a decoder storing each packet's bytes under a std::mutex in a
// ring of time-stamped messages, which are then read back one by one under it. Both
// sides must produce the same packets and the same bytes. For comparison, x_encode_only
// and x_append are against coding alone, with no clients, locks, queues or time stamps.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <span>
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

// The plain encoder: MIDI bytes into packets of cable 0, its state kept between writes.
class PlainEncoder {
public:
    template <class Emit>
    void Feed(const uint8_t* midi, size_t length, Emit&& emit)
    {
        for (const uint8_t byte : std::span(midi, length)) {
            if (byte >= 0xF8) {
                emit(kCinSingleByte, byte, 0, 0);
            } else if (byte == kStartOfExclusive) {
                mInSysEx = true;
                mSysEx[0] = byte;
                mSysExHave = 1;
            } else if (byte == kEndOfExclusive && mInSysEx) {
                mSysEx[mSysExHave++] = byte;
                emit(uint8_t(kCinSysExEnds1 + mSysExHave - 1), mSysEx[0], mSysExHave > 1 ? mSysEx[1] : 0,
                     mSysExHave > 2 ? mSysEx[2] : 0);
                mInSysEx = false;
                mSysExHave = 0;
            } else if (byte >= 0x80) {
                mStatus = byte;
                mHave = 0;
                mNeed = (byte & 0xE0) == 0xC0 ? 1 : 2;
            } else if (mInSysEx) {
                mSysEx[mSysExHave++] = byte;
                if (mSysExHave == 3) {
                    emit(kCinSysExContinues, mSysEx[0], mSysEx[1], mSysEx[2]);
                    mSysExHave = 0;
                }
            } else if (mStatus != 0) {
                mData[mHave++] = byte;
                if (mHave == mNeed) {
                    emit(uint8_t(mStatus >> 4), mStatus, mData[0], mNeed > 1 ? mData[1] : 0);
                    mHave = 0;
                }
            }
        }
    }

private:
    uint8_t mStatus = 0, mData[2] = {}, mSysEx[3] = {};
    uint32_t mHave = 0, mNeed = 0, mSysExHave = 0;
    bool mInSysEx = false;
};

void PlainEncode(const Bytes& midi, Bytes& packets)
{
    packets.clear();
    PlainEncoder encoder;
    encoder.Feed(midi.data(), midi.size(), [&](uint8_t cin, uint8_t a, uint8_t b, uint8_t c) {
        packets.insert(packets.end(), {cin, a, b, c});
    });
}

// The plain encoder with the coder's hand-off to the pump: each write of 64 bytes coded
// under a std::mutex into a ring of packets, which are then taken one by one under it.
class PlainOutputQueue {
public:
    void Write(const uint8_t* midi, size_t length)
    {
        std::lock_guard guard(mLock);
        mEncoder.Feed(midi, length, [this](uint8_t cin, uint8_t a, uint8_t b, uint8_t c) {
            uint8_t* packet = mRing[(mFirst + mCount++) % kCapacity];
            packet[0] = cin;
            packet[1] = a;
            packet[2] = b;
            packet[3] = c;
        });
    }

    // False when nothing is queued.
    bool Take(uint8_t packet[4])
    {
        std::lock_guard guard(mLock);
        if (mCount == 0)
            return false;
        std::memcpy(packet, mRing[mFirst], 4);
        mFirst = (mFirst + 1) % kCapacity;
        --mCount;
        return true;
    }

private:
    static constexpr uint32_t kCapacity = 1024; // more than a kilobyte's packets
    std::mutex mLock;
    PlainEncoder mEncoder;
    uint8_t mRing[kCapacity][4] = {};
    uint32_t mFirst = 0;
    uint32_t mCount = 0;
};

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

// The plain decoder with the hand-off: a ring of messages under a mutex, short ones
// kept inline and system-exclusive pieces appended to the newest message's bytes while
// it is open, the messages then read one by one as a reader thread would.
class PlainInputRing {
public:
    PlainInputRing() { mSysEx.reserve(64 * 1024); }

    void Store(uint64_t time, const uint8_t packet[4])
    {
        const uint8_t cin = packet[0] & 0x0F;
        const uint32_t length = UsbMidiByteCount(cin);
        if (length == 0)
            return;
        const uint8_t* bytes = packet + 1;
        const bool sysEx = cin == 4 || cin == 6 || cin == 7 || (cin == 5 && bytes[0] == 0xF7);
        std::lock_guard guard(mLock);
        Message* newest = mCount != 0 ? &mRing[(mFirst + mCount - 1) % kCapacity] : nullptr;
        if (sysEx && newest != nullptr && newest->sysEx && newest->open && bytes[0] != kStartOfExclusive) {
            mSysEx.insert(mSysEx.end(), bytes, bytes + length);
            newest->length += length;
            newest->open = bytes[length - 1] != kEndOfExclusive;
            return;
        }
        if (mCount == kCapacity) {
            mFirst = (mFirst + 1) % kCapacity;
            --mCount;
        }
        Message& message = mRing[(mFirst + mCount++) % kCapacity];
        message = {time, {}, length, sysEx, sysEx && bytes[length - 1] != kEndOfExclusive, 0};
        if (sysEx) {
            message.at = uint32_t(mSysEx.size());
            mSysEx.insert(mSysEx.end(), bytes, bytes + length);
        } else {
            std::memcpy(message.bytes, bytes, length);
        }
    }

    // The oldest message's bytes; 0 when the ring is empty.
    uint32_t Read(uint64_t* time, uint8_t* buffer)
    {
        std::lock_guard guard(mLock);
        if (mCount == 0) {
            mSysEx.clear();
            return 0;
        }
        const Message& message = mRing[mFirst];
        mFirst = (mFirst + 1) % kCapacity;
        --mCount;
        *time = message.time;
        std::memcpy(buffer, message.sysEx ? mSysEx.data() + message.at : message.bytes, message.length);
        return message.length;
    }

private:
    static constexpr uint32_t kCapacity = 1024;
    struct Message {
        uint64_t time;
        uint8_t bytes[3];
        uint32_t length;
        bool sysEx;
        bool open;
        uint32_t at;
    };
    std::mutex mLock;
    Message mRing[kCapacity] = {};
    uint32_t mFirst = 0;
    uint32_t mCount = 0;
    Bytes mSysEx;
};

void PlainDecodeThroughRing(PlainInputRing& ring, const Bytes& packets, Bytes& read, Bytes& midi)
{
    midi.clear();
    for (size_t at = 0; at + 4 <= packets.size(); at += 4)
        ring.Store(at, packets.data() + at);
    uint64_t time = 0;
    for (uint32_t length; (length = ring.Read(&time, read.data())) > 0;)
        midi.insert(midi.end(), read.begin(), read.begin() + length);
}

// Both sides take about a microsecond, so they are timed in batches long enough for
// the clock.
constexpr int kRounds = 64;

void EncodeKilobyte(benchmark::State& state)
{
    Hub h;
    const Bytes traffic = Traffic();
    Bytes packets(traffic.size() * 4 + 64), plain, direct;
    plain.reserve(packets.size());
    direct.reserve(packets.size());
    PlainOutputQueue queue;
    size_t filled = 0;
    const auto encode = [&] {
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
    };
    BenchSupport::ReportAgainstBaseline(
        state, encode,
        [&] {
            plain.clear();
            for (size_t at = 0; at < traffic.size(); at += 64)
                queue.Write(traffic.data() + at, std::min<size_t>(64, traffic.size() - at));
            for (uint8_t packet[4]; queue.Take(packet);)
                plain.insert(plain.end(), packet, packet + 4);
            benchmark::DoNotOptimize(plain.data());
        },
        kRounds);
    // The queue sends real-time bytes ahead of the messages they came between: each
    // kind keeps its order.
    const auto made = [&] { return SplitRealTime(Bytes(packets.begin(), packets.begin() + ptrdiff_t(filled))); };
    if (SplitRealTime(plain) != made())
        state.SkipWithError("the coder and the plain encoder made different packets");

    // Against the plain encoder alone, for comparison.
    const double coding = BenchSupport::MedianNanoseconds(encode, kRounds, 5);
    const double encoding = BenchSupport::MedianNanoseconds(
        [&] {
            PlainEncode(traffic, direct);
            benchmark::DoNotOptimize(direct.data());
        },
        kRounds, 5);
    state.counters["x_encode_only"] = encoding > 0 ? coding / encoding : 0;
    if (SplitRealTime(direct) != made())
        state.SkipWithError("the coder and the encoder alone made different packets");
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
    Bytes read(4096), plainRead(4096), received, plain, appended;
    received.reserve(traffic.size());
    plain.reserve(traffic.size());
    appended.reserve(traffic.size());
    PlainInputRing ring;
    const auto decode = [&] {
        received.clear();
        for (size_t at = 0; at < usb.size(); at += 512)
            DeliverUsbMidiPackets(h.hub, at, usb.data() + at, uint32_t(std::min<size_t>(512, usb.size() - at)));
        uint64_t time = 0;
        bool complete = false;
        for (HResult length; (length = h.input->Read(&time, read.data(), uint32_t(read.size()), &complete)) > 0;)
            received.insert(received.end(), read.begin(), read.begin() + length);
    };
    BenchSupport::ReportAgainstBaseline(
        state, decode,
        [&] {
            PlainDecodeThroughRing(ring, usb, plainRead, plain);
            benchmark::DoNotOptimize(plain.data());
        },
        kRounds);
    if (received != plain)
        state.SkipWithError("the coder and the plain decoder read different bytes");

    // Against appending alone, for comparison.
    const double coding = BenchSupport::MedianNanoseconds(decode, kRounds, 5);
    const double appending = BenchSupport::MedianNanoseconds(
        [&] {
            PlainDecode(usb, appended);
            benchmark::DoNotOptimize(appended.data());
        },
        kRounds, 5);
    state.counters["x_append"] = appending > 0 ? coding / appending : 0;
    if (appended != received)
        state.SkipWithError("the coder and the appending decoder read different bytes");
}

BENCHMARK(EncodeKilobyte)->Unit(benchmark::kMicrosecond);
BENCHMARK(DecodeKilobyte)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
