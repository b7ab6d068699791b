#include "Streaming/Pins/MidiRenderPin.h"

#include <algorithm>

#include "Platform/Kernel/KernelStreaming/KsStandardSets.h"
#include "Platform/Kernel/KernelStreaming/KsTypes.h"
#include "Streaming/Driver/DeviceContext.h"
#include "Streaming/Midi/MidiClients.h"
#include "Streaming/Midi/MidiPortState.h"
#include "Streaming/Pins/PinCommon.h"
#include "Streaming/Utilities/TimeUtilities.h"

namespace Streaming {

using Kernel::NtStatus;
namespace Ks = Kernel::Ks;
using Ks::KsState;

namespace {

constexpr uint64_t kUnitsPerMs = 10'000;
// What the hub still sends a clone's frame for: the event's data.
using CloneContext = const uint8_t*;

} // namespace

MidiRenderPin::MidiRenderPin(Ks::Pin* pin, MidiFilterContext* filter, DeviceContext* device, MidiFrameFormat format,
                             int32_t portIndex)
    : MidiPin(pin, filter, device, format, portIndex)
{
}

MidiOutputClient* MidiRenderPin::Client() const { return static_cast<MidiOutputClient*>(mClient.load()); }

bool MidiRenderPin::ReadEvent(const Ks::StreamPointer* edge, uint64_t now, Event& event) const
{
    const uint8_t* p = edge->offsetIn.data;
    const uint32_t remaining = edge->offsetIn.remaining;
    const int64_t presentation = edge->Header()->presentationTime;
    if (mFormat == MidiFrameFormat::Plain) {
        if (remaining < kMusicFormatHeader)
            return false;
        const uint32_t delta = Ks::ReadU32(p);
        const uint32_t count = Ks::ReadU32(p + 4);
        event.time = (presentation != 0 ? uint64_t(presentation) : now) + uint64_t(delta) * kUnitsPerMs;
        event.data = p + kMusicFormatHeader;
        event.length = count <= remaining - kMusicFormatHeader ? count : 0;
        event.size = remaining; // one event per frame
        return true;
    }
    if (remaining < kDirectMusicEventHeader)
        return false;
    const uint32_t count = Ks::ReadU32(p);
    const int64_t delta = int64_t(uint64_t(Ks::ReadU32(p + 8)) | uint64_t(Ks::ReadU32(p + 12)) << 32);
    event.time = presentation != 0 ? uint64_t(presentation + delta) : now;
    event.data = p + kDirectMusicEventHeader;
    event.length = count <= remaining - kDirectMusicEventHeader ? count : 0;
    // Counted wide, so a huge byte count cannot wrap to a step that does not move.
    event.size = uint32_t(std::min<uint64_t>((uint64_t(count) + 27) & ~uint64_t(7), remaining));
    return true;
}

NtStatus MidiRenderPin::Process()
{
    Kernel::InStackQueuedLock processing(mProcessingLock);
    if (!DeviceUsable())
        return Kernel::StatusDeviceNotConnected;
    if (mPin->DeviceState() != KsState::Run)
        return Kernel::StatusPending;
    MidiOutputClient* client = Client();
    const uint64_t now = Now100ns();
    Ks::StreamPointer* edge = mPin->GetLeadingEdge(true);
    if (edge == nullptr)
        return Kernel::StatusPending;

    NtStatus status = Kernel::StatusSuccess;
    bool refused = false;
    while (edge != nullptr) {
        Event event{};
        if (!ReadEvent(edge, now, event)) {
            // Too short for an event: the rest of the frame is passed over.
            status = edge->Advance();
            if (!Kernel::IsSuccess(status))
                edge = nullptr;
            continue;
        }
        // Without a client (it could not be registered) nothing is sent.
        if (client != nullptr) {
            // The frame stays referenced while the hub may still send from it.
            Ks::StreamPointer* clone = nullptr;
            if (!Kernel::IsSuccess(edge->Clone(sizeof(CloneContext), &clone))) {
                refused = true;
                break;
            }
            *static_cast<CloneContext*>(clone->Context()) = event.data;
            clone->Unlock(false);
            const HResult written = client->Write(event.time, event.data, event.length);
            if (written != 1)
                OnBufferReleased(client, event.data);
            if (written < 0) {
                refused = true;
                break;
            }
        }
        status = edge->AdvanceOffsets(event.size, 0, false);
        if (!Kernel::IsSuccess(status))
            edge = nullptr;
    }
    if (edge != nullptr)
        edge->Unlock(false);
    return refused ? Kernel::StatusPending : status;
}

void MidiRenderPin::OnBufferReleased(MidiOutputClient*, const uint8_t* buffer)
{
    // The clone of the event the hub let go of: releases come in the order of the
    // writes, so the oldest one carrying that data.
    Kernel::InStackQueuedLock stream(mStreamLock);
    for (Ks::StreamPointer* clone = mPin->GetFirstClone(); clone != nullptr; clone = clone->NextClone()) {
        if (*static_cast<CloneContext*>(clone->Context()) == buffer) {
            clone->Delete();
            return;
        }
    }
}

void MidiRenderPin::Flush()
{
    Kernel::InStackQueuedLock stream(mStreamLock);
    const bool usable = DeviceUsable();
    Ks::StreamPointer* edge = mPin->GetLeadingEdge(true);
    while (edge != nullptr) {
        if (!usable)
            edge->SetStatusCode(Kernel::StatusDeviceNotConnected);
        if (!Kernel::IsSuccess(edge->Advance()))
            edge = nullptr;
    }
    DeleteClones(*mPin, !usable, CloneData::Keep);
}

NtStatus MidiRenderPin::SetDeviceState(KsState to, KsState from)
{
    Kernel::InStackQueuedLock processing(mProcessingLock);
    mState.store(to, std::memory_order_release);
    MidiPortState* ports = mDevice->MidiPorts();
    MidiOutputClient* client = Client();
    switch (to) {
    case KsState::Acquire:
        if (from == KsState::Stop && mPortIndex >= 0)
            mClient.store(ports->AddOutputClient(this, uint32_t(mPortIndex)));
        break;
    case KsState::Pause:
        // Messages not sent yet are dropped; the client becomes active again with its
        // next write.
        if (from == KsState::Run && client != nullptr)
            ports->StopOutput(client);
        break;
    case KsState::Run:
        break;
    case KsState::Stop:
        if (client != nullptr) {
            ports->RemoveOutputClient(client);
            mClient.store(nullptr);
        }
        Flush();
        break;
    }
    return Kernel::StatusSuccess;
}

} // namespace Streaming
