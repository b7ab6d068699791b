// The driver host backend's cutting of capture frames into messages, over any bytes
// split at any frame boundaries. The messages it hands over, written back as bytes,
// must be exactly those a plain reading of the whole stream finds: every complete
// short message (running status expanded), every real-time byte where it fell, and
// every system-exclusive message with its end (an F7, or a status byte cutting it
// short), in the order they completed.
#include <cstdint>
#include <vector>

#include "Platform/Posix/Midi/MidiStreamCutter.h"
#include "fuzz/FuzzBytes.h"

namespace {

using FuzzSupport::Check;
using Bytes = std::vector<uint8_t>;

enum class Kind : uint8_t { Short, SysExWhole, SysExCut, SysExUnfinished };

struct Message {
    Kind kind;
    Bytes bytes;
    bool operator==(const Message&) const = default;
};

// The bytes of a message by its status, from the MIDI tables.
size_t ReferenceLength(uint8_t status)
{
    switch (status & 0xF0) {
    case 0x80: case 0x90: case 0xA0: case 0xB0: case 0xE0:
        return 3;
    case 0xC0: case 0xD0:
        return 2;
    default:
        break;
    }
    if (status == 0xF2)
        return 3;
    if (status == 0xF1 || status == 0xF3)
        return 2;
    return 1;
}

std::vector<Message> ReadReference(const Bytes& stream)
{
    std::vector<Message> out;
    bool inSysEx = false;
    Bytes sysEx, partial;
    size_t expected = 0;
    uint8_t running = 0;
    for (const uint8_t b : stream) {
        if (b >= 0xF8) {
            out.push_back({Kind::Short, {b}});
            continue;
        }
        if (inSysEx) {
            if (b < 0x80) {
                sysEx.push_back(b);
                continue;
            }
            inSysEx = false;
            if (b == 0xF7) {
                sysEx.push_back(b);
                out.push_back({Kind::SysExWhole, sysEx});
                continue;
            }
            out.push_back({Kind::SysExCut, sysEx});
        }
        if (b == 0xF0) {
            inSysEx = true;
            sysEx = {b};
            partial.clear();
            running = 0;
            continue;
        }
        if (b == 0xF7) {
            partial.clear();
            running = 0;
            continue;
        }
        if (b >= 0x80) {
            running = b < 0xF0 ? b : 0;
            partial.clear();
            if (ReferenceLength(b) == 1) {
                out.push_back({Kind::Short, {b}});
                continue;
            }
            partial.push_back(b);
            expected = ReferenceLength(b);
            continue;
        }
        if (partial.empty()) {
            if (running == 0)
                continue;
            partial.push_back(running);
            expected = ReferenceLength(running);
        }
        partial.push_back(b);
        if (partial.size() == expected) {
            out.push_back({Kind::Short, partial});
            partial.clear();
        }
    }
    if (inSysEx)
        out.push_back({Kind::SysExUnfinished, sysEx});
    return out;
}

class Collector final : public Platform::Posix::MidiStreamCutter::Sink {
public:
    void OnShortMessage(uint32_t message) override
    {
        const uint8_t status = uint8_t(message);
        Check(status >= 0x80 && (message >> 24) == 0);
        Bytes bytes{status};
        for (size_t i = 1; i < ReferenceLength(status); ++i)
            bytes.push_back(uint8_t(message >> (8 * i)));
        // A message carries nothing past its own bytes.
        Check(ReferenceLength(status) == 3 || (message >> (8 * ReferenceLength(status))) == 0);
        messages.push_back({Kind::Short, bytes});
    }
    void OnSysEx(std::span<const uint8_t> bytes, bool ends) override
    {
        // The message's first run opens with its F0; no run is empty but a cut end.
        Check(!bytes.empty() || ends);
        Check(mPending.empty() == (!bytes.empty() && bytes.front() == 0xF0));
        mPending.insert(mPending.end(), bytes.begin(), bytes.end());
        if (ends) {
            messages.push_back({mPending.back() == 0xF7 ? Kind::SysExWhole : Kind::SysExCut, mPending});
            mPending.clear();
        }
    }
    void Finish()
    {
        if (!mPending.empty())
            messages.push_back({Kind::SysExUnfinished, mPending});
    }

    std::vector<Message> messages;

private:
    Bytes mPending;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The input is a series of frames, each a length byte and up to that many bytes.
    FuzzSupport::Bytes in(data, size);
    Bytes stream;
    Platform::Posix::MidiStreamCutter cutter;
    Collector collector;
    while (!in.AtEnd()) {
        Bytes frame(in.Byte() % 64);
        for (uint8_t& byte : frame)
            byte = in.Byte();
        stream.insert(stream.end(), frame.begin(), frame.end());
        cutter.Cut(frame, collector);
    }
    collector.Finish();
    Check(collector.messages == ReadReference(stream));
    Check(cutter.InSysEx() == (!collector.messages.empty() && collector.messages.back().kind == Kind::SysExUnfinished));
    return 0;
}
