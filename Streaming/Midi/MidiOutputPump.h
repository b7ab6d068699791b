#pragma once
// The body of the device object's 1-ms MIDI output timer. Each tick it visits the
// output ports round-robin, starting after the port it served last, takes the
// packets that are due 2 ms from now, copies each to the input ports that loop
// back that output port, and queues it for the device, within a budget of bulk
// transfers in flight and, for a port with a byte rate, within its pacing credit.
//
// Threading: Pump runs in the timer's DPC at DISPATCH_LEVEL, one tick at a time;
// SetPortTable and ClearCredits run while the timer is stopped.
#include <cstdint>

#include "Streaming/Midi/MidiPortTable.h"

namespace Streaming {

class MidiHub;

// Where the pump's packets go: bulk transfers to the device's MIDI OUT pipe.
class MidiPacketSink {
public:
    // Appends one packet for `port` (its cable number). 1 when the transfer filled up
    // and was sent, 0 when it was only appended, a negative status when it was lost.
    virtual int32_t QueueMidiEvent(const uint8_t packet[4], uint32_t port) = 0;
    // Sends the transfer being filled, if it holds anything.
    virtual void FlushMidiOut() = 0;
    virtual uint32_t SendsInFlight() = 0;

protected:
    ~MidiPacketSink() = default;
};

struct MidiPacing {
    uint32_t bytesPerTick;
    uint32_t fractionPerTick; // in 1/10,000,000 byte
    uint32_t credit;          // bytes sent and not yet paid off
    uint32_t creditFraction;
};

class MidiOutputPump {
public:
    static constexpr uint64_t kOutputLead = 20000; // 2 ms in 100-ns units
    static constexpr uint32_t kMaxSendsInFlight = 8;
    static constexpr uint32_t kCreditLimit = 13;

    MidiOutputPump(MidiHub& hub, MidiPacketSink& sink);
    ~MidiOutputPump();
    MidiOutputPump(const MidiOutputPump&) = delete;
    MidiOutputPump& operator=(const MidiOutputPump&) = delete;

    // Takes the table's output ports, byte rates and loopback map. Ports whose pacing
    // records cannot be allocated go unpaced.
    void SetPortTable(const MidiPortTable& table);
    void ClearCredits();
    // One tick at `now` (100-ns performance-counter time). False when the hub found no
    // active client: the caller then ends MIDI transfers.
    bool Pump(uint64_t now);

    const MidiPacing* Pacing(uint32_t port) const;

private:
    static void PayCredit(MidiPacing& pacing);
    void Loopback(uint32_t port, uint64_t time, const uint8_t packet[4]);

    MidiHub& mHub;
    MidiPacketSink& mSink;
    uint32_t mPortCount = 0;
    MidiPacing* mPacing = nullptr;
    uint32_t mLastPort = 0;
    MidiLoopbackMap mLoopback{};
};

} // namespace Streaming
