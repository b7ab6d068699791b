// Any bytes a client writes, cut into writes of any size and drained between them
// or at the end. The event packets must be well formed, must decode to what a
// plain model of the MIDI byte stream makes of the same bytes (real-time bytes and
// the other messages each in their order), and every buffer the hub kept must come
// back to its writer exactly once.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

#include "Streaming/Midi/MidiClientSink.h"
#include "Streaming/Midi/MidiEventQueue.h"
#include "Streaming/Midi/MidiHub.h"
#include "Streaming/Midi/MidiPortState.h"
#include "Streaming/Midi/UsbMidiCodes.h"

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

const int32_t kIds[1] = {1};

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

struct Writer final : MidiClientSink {
    std::map<const uint8_t*, int> held; // buffers the hub keeps, and their releases so far
    int32_t OnImmediateMessage(MidiInputClient*, uint64_t, const uint8_t*, uint32_t, bool) override { return 1; }
    void OnDataAvailable(MidiInputClient*) override {}
    void OnBufferReleased(MidiOutputClient*, const uint8_t* buffer) override
    {
        auto it = held.find(buffer);
        Check(it != held.end() && it->second == 0); // only kept buffers, and once
        it->second = 1;
    }
    void OnPortTableChanged(MidiClient*, int32_t) override {}
};

struct Decoded {
    std::vector<Bytes> messages;
    Bytes realtime;
};

// What the stream means: real-time bytes apart; running status expanded; stray data
// bytes alone; a status cuts an unfinished message or system-exclusive message short;
// undefined status bytes vanish; an unfinished message at the end is not sent, and of
// a system-exclusive message still open only whole packets of three bytes are.
Decoded Model(const Bytes& stream)
{
    Decoded d;
    uint8_t running = 0, pending = 0, need = 0;
    Bytes message;
    bool sysEx = false;
    for (uint8_t b : stream) {
        if (b >= 0xF8) {
            if (b != 0xF9 && b != 0xFD)
                d.realtime.push_back(b);
            continue;
        }
        if (sysEx) {
            if (b < 0x80 || b == 0xF7) {
                message.push_back(b);
                if (b == 0xF7) {
                    d.messages.push_back(message);
                    sysEx = false;
                }
                continue;
            }
            d.messages.push_back(message);
            sysEx = false;
        }
        if (b < 0x80) {
            if (pending == 0 && running == 0) {
                d.messages.push_back({b});
                continue;
            }
            if (pending == 0) {
                pending = running;
                need = uint8_t(MidiMessageLength(running) - 1);
                message = {running};
            }
            message.push_back(b);
            if (message.size() == size_t(need) + 1) {
                d.messages.push_back(message);
                pending = 0;
            }
            continue;
        }
        pending = 0;
        running = b < 0xF0 ? b : 0;
        if (b == 0xF0) {
            sysEx = true;
            message = {b};
        } else if (b != 0xF4 && b != 0xF5) {
            if (MidiMessageLength(b) == 1) {
                d.messages.push_back({b});
            } else {
                pending = b;
                need = uint8_t(MidiMessageLength(b) - 1);
                message = {b};
            }
        }
    }
    if (sysEx && message.size() >= 3)
        d.messages.push_back(Bytes(message.begin(), message.begin() + message.size() / 3 * 3));
    return d;
}

// A system-exclusive message cut short by a status after a whole packet ends with
// that packet, which looks like any piece with more to come; a lone 0xF7 sent next
// then reads as its end, as a device would read it. Both sides are compared with
// such an end joined to its message.
std::vector<Bytes> JoinLoneEnds(const std::vector<Bytes>& messages)
{
    std::vector<Bytes> joined;
    for (const Bytes& m : messages) {
        if (m == Bytes{0xF7} && !joined.empty() && joined.back().front() == 0xF0 && joined.back().back() != 0xF7 &&
            joined.back().size() % 3 == 0)
            joined.back().push_back(0xF7);
        else
            joined.push_back(m);
    }
    return joined;
}

// Checks each packet's form and decodes the packets back into messages.
struct PacketDecoder {
    Decoded d;
    bool inSysEx = false;

    void Packet(const uint8_t* p)
    {
        const uint8_t cin = p[0];
        const uint32_t n = UsbMidiByteCount(cin);
        Check(cin < 16 && n > 0);
        for (uint32_t i = n; i < 3; ++i)
            Check(p[1 + i] == 0);
        if (cin == kCinSingleByte && p[1] >= 0xF8) {
            Check(UsbMidiCodeIndex(p[1]) == kCinSingleByte);
            d.realtime.push_back(p[1]);
            return;
        }
        // CIN 5 is also a lone 0xF6 or 0xF7; inside a message only its end or a data byte.
        const bool sysExPiece = cin == 4 || cin == 6 || cin == 7 ||
                                (cin == 5 && (p[1] == 0xF0 || (inSysEx && (p[1] < 0x80 || p[1] == 0xF7))));
        if (!sysExPiece) {
            inSysEx = false;
            if (cin == kCinSingleByte)
                Check(p[1] < 0x80); // a stray data byte
            else
                Check(UsbMidiCodeIndex(p[1]) == cin);
            for (uint32_t i = 1; i < n; ++i)
                Check(p[1 + i] < 0x80);
            d.messages.emplace_back(p + 1, p + 1 + n);
            return;
        }
        // Only a message's first byte may be 0xF0 and only its last 0xF7.
        if (!inSysEx || p[1] == 0xF0) {
            Check(p[1] == 0xF0);
            d.messages.emplace_back();
        }
        Bytes& message = d.messages.back();
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t b = p[1 + i];
            const bool first = message.empty(), last = cin != 4 && i + 1 == n;
            Check(b < 0x80 || (first && b == 0xF0) || (last && b == 0xF7));
            message.push_back(b);
        }
        inSysEx = cin == 4;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const uint32_t writeLength = data[0] % 32 + 1;
    const bool drainBetween = (data[1] & 1) != 0;
    const Bytes stream(data + 2, data + size);

    Device device;
    Product product;
    Decoded sent;
    Writer writer;
    {
        MidiHub hub(&device, &product);
        MidiPortState state(hub);
        MidiPortTable table;
        product.GetMidiPortTable(0, table);
        hub.SetPortTable(table);
        MidiOutputClient* client = state.AddOutputClient(&writer, 0);
        Check(client != nullptr);
        PacketDecoder decoder;
        auto drain = [&](uint64_t due) {
            for (;;) {
                uint8_t packet[4];
                uint64_t wait = 0;
                Check(hub.GetNextDue(due, 0, packet, &wait) == kResultOk);
                if (packet[0] == 0xFF)
                    return;
                decoder.Packet(packet);
            }
        };
        std::vector<Bytes> writes;
        for (size_t at = 0; at < stream.size(); at += writeLength)
            writes.emplace_back(stream.begin() + long(at), stream.begin() + long(std::min(stream.size(), at + writeLength)));
        for (size_t i = 0; i < writes.size(); ++i) {
            const HResult result = client->Write(i, writes[i].data(), uint32_t(writes[i].size()));
            Check(result == 0 || result == 1);
            if (result == 1)
                writer.held[writes[i].data()] = 0;
            if (drainBetween)
                drain(i);
        }
        if (!writes.empty())
            drain(UINT64_MAX / 2);

        const Decoded expected = Model(stream);
        Check(decoder.d.realtime == expected.realtime);
        Check(JoinLoneEnds(decoder.d.messages) == JoinLoneEnds(expected.messages));
        // Only an open system-exclusive message still holds a buffer; stopping the
        // client gives it back.
        state.RemoveOutputClient(client);
        for (const auto& [buffer, released] : writer.held)
            Check(released == 1);
    }
    return 0;
}
