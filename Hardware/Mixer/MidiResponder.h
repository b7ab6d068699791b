#pragma once
// The mixer's MIDI as its firmware would answer on the bulk endpoints: it reads
// the USB-MIDI event packets the host sends, echoes them back unchanged when told
// to, and answers the crossfader calibration request
// F0 00 00 17 00 25 0E 00 01 00 F7 with F0 00 00 17 0D 00 02 00 r F7 (r = 01 for
// success) on the cable the request came on. Not thread-safe: the mixer calls it
// under its own lock.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Hardware {

class MidiResponder {
public:
    // Takes what arrived on the MIDI OUT endpoint; returns the whole event packets
    // the device sends back. A trailing partial packet is ignored.
    std::vector<uint8_t> Receive(const uint8_t* data, uint32_t length);

    void SetEcho(bool echo) { mEcho = echo; }
    void SetCalibrationResult(uint8_t result) { mResult = result; }
    uint32_t CalibrationRequests() const { return mRequests; }

private:
    // A system-exclusive message being put together, per cable. Longer ones than any
    // request the mixer knows are only followed to their end.
    struct SysEx {
        std::vector<uint8_t> bytes;
        bool active = false;
        bool overlong = false;
    };
    static constexpr size_t kMaxSysEx = 64;

    void SysExPiece(uint8_t cable, const uint8_t* bytes, uint32_t count, bool ends, std::vector<uint8_t>& out);

    SysEx mSysEx[16];
    bool mEcho = false;
    uint8_t mResult = 0x01;
    uint32_t mRequests = 0;
};

// The device's own packing of a system-exclusive message into event packets.
std::vector<uint8_t> PackSysExPackets(uint8_t cable, const std::vector<uint8_t>& message);

} // namespace Hardware
