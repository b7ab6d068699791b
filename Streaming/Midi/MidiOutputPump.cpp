/*
 * Moves due packets from the hub's output queues to the packet sink, one pass per 1-ms tick, and
 * copies them to input ports where the loopback matrix asks for it. SetPortTable prepares the
 * pacing of each port; Pump then pays down the byte debts and serves the ports in rotation while
 * sends are allowed. The pacing array is used without a lock here, so calls on one pump must not
 * overlap.
 */
#include "Streaming/Midi/MidiOutputPump.h"

#include <algorithm>

#include "Platform/Kernel/Memory.h"
#include "Streaming/Midi/MidiHub.h"
#include "Streaming/Midi/MidiOutputQueue.h"
#include "Streaming/Midi/UsbMidiCodes.h"

namespace Streaming {

namespace {
constexpr uint32_t kPacingTag = Kernel::MakeTag('M', 'P', 'a', 'c');
constexpr uint32_t kFractionUnit = 10'000'000;
} // namespace

MidiOutputPump::MidiOutputPump(MidiHub& hub, MidiPacketSink& sink) : mHub(hub), mSink(sink) {}

MidiOutputPump::~MidiOutputPump()
{
    if (mPacing != nullptr)
        Kernel::FreePool(mPacing, kPacingTag);
}

void MidiOutputPump::SetPortTable(const MidiPortTable& table)
{
    if (mPacing != nullptr)
        Kernel::FreePool(mPacing, kPacingTag);
    // Cleared before the early returns: Pump treats ports as unpaced when the array is null or
    // their rates are zero, so a failed allocation costs the pacing but not the output.
    mPacing = nullptr;
    mPortCount = table.outputPortCount;
    mLoopback = table.loopback;
    if (mPortCount == 0)
        return;
    mLastPort = mPortCount - 1; // the first tick starts at port 0
    mPacing = static_cast<MidiPacing*>(Kernel::AllocateZeroed(sizeof(MidiPacing) * mPortCount, kPacingTag));
    if (mPacing == nullptr || table.outputByteRates == nullptr)
        return;
    for (uint32_t port = 0; port < mPortCount; ++port) {
        // A rate of r bytes per second is r x 10^4 / 10^7 bytes per 1-ms tick.
        const uint64_t scaled = uint64_t(table.outputByteRates[port]) * 10000;
        // A rate of 3125 is scaled to 31250000, giving 3 whole bytes and a fraction of 1250000,
        // that is 3.125 bytes per tick.
        mPacing[port].bytesPerTick = uint32_t(scaled / kFractionUnit);
        mPacing[port].fractionPerTick = uint32_t(scaled % kFractionUnit);
    }
}

void MidiOutputPump::ClearCredits()
{
    for (uint32_t port = 0; mPacing != nullptr && port < mPortCount; ++port) {
        mPacing[port].credit = 0;
        mPacing[port].creditFraction = 0;
    }
}

const MidiPacing* MidiOutputPump::Pacing(uint32_t port) const
{
    return mPacing != nullptr && port < mPortCount ? &mPacing[port] : nullptr;
}

// Takes one tick's allowance off the debt, borrowing a whole byte when the fraction runs short.
// Credit 5 with fraction 0, less 3.125, becomes credit 1 with fraction 8750000, or 1.875. A
// negative result is cut to 0, so idle ticks save up no whole bytes.
void MidiOutputPump::PayCredit(MidiPacing& pacing)
{
    int64_t credit = int64_t(pacing.credit) - pacing.bytesPerTick;
    if (pacing.creditFraction < pacing.fractionPerTick) {
        pacing.creditFraction += kFractionUnit - pacing.fractionPerTick;
        --credit;
    } else {
        pacing.creditFraction -= pacing.fractionPerTick;
    }
    pacing.credit = credit < 0 ? 0 : uint32_t(credit);
}

void MidiOutputPump::Loopback(uint32_t port, uint64_t time, const uint8_t packet[4])
{
    if (port >= std::min(mLoopback.rowCount, kMaxLoopbackPorts))
        return;
    // Bit n of the row selects input port n: a row of 5 copies the packet to inputs 0 and 2.
    const uint32_t row = mLoopback.rows[port];
    const uint32_t columns = std::min(mLoopback.columnCount, kMaxLoopbackPorts);
    for (uint32_t input = 0; input < columns; ++input)
        if ((row >> input) & 1)
            mHub.DeliverInput(time, input, packet);
}

bool MidiOutputPump::Pump(uint64_t now)
{
    const uint64_t due = now + kOutputLead;
    const uint32_t inFlight = mSink.SendsInFlight();
    const uint32_t budget = inFlight >= kMaxSendsInFlight ? 0 : kMaxSendsInFlight - inFlight;
    uint32_t flushed = 0;
    bool clientActive = true;
    const uint32_t servedLast = mLastPort;
    for (uint32_t k = 0; k < mPortCount; ++k) {
        // With four ports and port 1 served last, the order is 2, 3, 0, 1. servedLast is a copy
        // because mLastPort moves during the loop.
        const uint32_t port = (servedLast + 1 + k) % mPortCount;
        MidiPacing* pacing = mPacing != nullptr ? &mPacing[port] : nullptr;
        const bool paced = pacing != nullptr && (pacing->bytesPerTick != 0 || pacing->fractionPerTick != 0);
        // Paid before the budget test, so a port that gets no turn in this tick still works off
        // its debt.
        if (paced)
            PayCredit(*pacing);
        if (flushed >= budget)
            continue;
        mLastPort = port;
        while (!paced || pacing->credit < kCreditLimit) {
            uint8_t packet[4];
            uint64_t wait = 0;
            const int32_t result = mHub.GetNextDue(due, port, packet, &wait);
            if (result < 0) {
                if (result == kNoActiveClient)
                    clientActive = false;
                break;
            }
            if (packet[0] == MidiOutputQueue::kNothingDue)
                break;
            Loopback(port, due, packet);
            if (mSink.QueueMidiEvent(packet, port) != 0)
                ++flushed; // a transfer sent, or one lost trying
            if (paced)
                pacing->credit += UsbMidiByteCount(packet[0]);
            if (wait != 0 || flushed >= budget)
                break;
        }
    }
    mSink.FlushMidiOut();
    // Stays true when the budget left no port to be asked; it turns false only after the hub
    // answered kNoActiveClient.
    return clientActive;
}

} // namespace Streaming
