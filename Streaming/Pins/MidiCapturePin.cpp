/*
 * Pairs two queues: Process parks the client's queued frames as empty clones, and the input client
 * holds MIDI messages not yet delivered. A message goes straight into a clone through
 * OnImmediateMessage when one waits and no pass is running; otherwise it stays with the client
 * until a work item from QueueDelivery drains it through Deliver. Both ways end in FillFrame under
 * mStreamLock. Process, Deliver and SetDeviceState exclude each other through mProcessingLock,
 * which is taken before mStreamLock. SetDeviceState attaches the client on Acquire and removes it
 * on Stop.
 */
#include "Streaming/Pins/MidiCapturePin.h"

#include <cstring>
#include <thread>

#include "Platform/Kernel/KernelStreaming/KsStandardSets.h"
#include "Platform/Kernel/KernelStreaming/KsTypes.h"
#include "Platform/Kernel/Memory.h"
#include "Platform/Kernel/WorkItem.h"
#include "Streaming/Driver/DeviceContext.h"
#include "Streaming/Filters/AudioFormats.h"
#include "Streaming/Midi/MidiClients.h"
#include "Streaming/Midi/MidiPortState.h"
#include "Streaming/Pins/PinCommon.h"
#include "Streaming/Utilities/TimeUtilities.h"

namespace Streaming {

using Kernel::NtStatus;
namespace Ks = Kernel::Ks;
using Ks::KsState;

namespace {

// The byte limits cap what one Read in Deliver may return. This one also sizes the message buffer
// there, so no other limit may exceed it.
constexpr uint32_t kPlainLimitVista = 256;
constexpr uint32_t kPlainLimitEarlier = 4;
constexpr uint32_t kDirectMusicLimit = 44;
constexpr uint32_t kPlainFramesPerPass = 8;
constexpr uint32_t kDirectMusicFramesPerPass = 1;
constexpr uint32_t kDirectMusicSysEx = 1;

// Allocated by QueueDelivery and freed by OnDeliveryWork. The device and pin are kept beside the
// context so that the device can be asked whether the pin is still open before Deliver runs.
struct Delivery {
    Kernel::WorkItem* item;
    DeviceContext* device;
    MidiCapturePin* context;
    Ks::Pin* pin;
    MidiInputClient* client;
};

} // namespace

MidiCapturePin::MidiCapturePin(Ks::Pin* pin, MidiFilterContext* filter, DeviceContext* device,
                               MidiFrameFormat format, int32_t portIndex)
    : MidiPin(pin, filter, device, format, portIndex)
{
    // CreatePin constructs the pin before it checks the device, so a null device must work here:
    // it counts as Vista, which gives a plain pin the 256-byte limit.
    mNtddiVersion = device != nullptr ? device->GetNtddiVersion() : kNtddiVista;
    if (format == MidiFrameFormat::DirectMusic) {
        mMessageLimit = kDirectMusicLimit;
        mFramesPerPass = kDirectMusicFramesPerPass;
    } else {
        mMessageLimit = mNtddiVersion >= kNtddiVista ? kPlainLimitVista : kPlainLimitEarlier;
        mFramesPerPass = kPlainFramesPerPass;
    }
}

MidiInputClient* MidiCapturePin::Client() const { return static_cast<MidiInputClient*>(mClient.load()); }

// Setting mClosing before reading the count pairs with QueueDelivery, which counts first and reads
// mClosing second, so at least one side sees the other. The caller must not hold mProcessingLock:
// Deliver takes it, and the wait would never end.
void MidiCapturePin::Close()
{
    // Queued deliveries still refer to the pin: it goes only once they have run.
    mClosing.store(true);
    while (mPendingDeliveries.load() != 0)
        std::this_thread::yield();
    MidiPin::Close();
}

NtStatus MidiCapturePin::Process()
{
    Kernel::InStackQueuedLock processing(mProcessingLock);
    if (!DeviceUsable())
        return Kernel::StatusDeviceNotConnected;
    if (State() != KsState::Run)
        return Kernel::StatusPending;

    // Every queued frame waits as an empty clone for the next message.
    NtStatus status = Kernel::StatusSuccess;
    Ks::StreamPointer* edge = mPin->GetLeadingEdge(true);
    // With 200 frames queued, one call clones 128 and leaves 72 for a later call; the edge is then
    // still locked and is unlocked after the loop.
    for (uint32_t i = 0; edge != nullptr && i < kMaxFramesPerCollect; ++i) {
        edge->Header()->dataUsed = 0;
        Ks::StreamPointer* clone = nullptr;
        status = edge->Clone(sizeof(MidiCapturePin*), &clone);
        if (!Kernel::IsSuccess(status))
            break;
        *static_cast<MidiCapturePin**>(clone->Context()) = this;
        clone->Unlock(false);
        // Running out of frames ends the loop here with StatusDeviceNotReady, which becomes
        // success below. After a failed advance the edge is not touched again.
        status = edge->Advance();
        if (!Kernel::IsSuccess(status))
            edge = nullptr;
    }
    if (edge != nullptr)
        edge->Unlock(false);
    if (status == Ks::StatusDeviceNotReady)
        status = Kernel::StatusSuccess;

    // OnDataAvailable queues nothing while no frame waits, so messages stored in that time need
    // the newly cloned frames to start their delivery.
    MidiInputClient* client = Client();
    if (client != nullptr && client->HasReadable())
        QueueDelivery(client);
    return status;
}

// Callers hold mStreamLock. On success the clone is deleted, which completes the frame, so the
// header must be finished first and the clone not used afterwards.
HResult MidiCapturePin::FillFrame(Ks::StreamPointer* clone, uint64_t time, const uint8_t* bytes, uint32_t length,
                                  bool complete)
{
    if (clone == nullptr || bytes == nullptr || length == 0)
        return kResultInvalidArg;
    const uint32_t room = clone->offsetOut.remaining;
    const uint32_t needed =
        mFormat == MidiFrameFormat::Plain ? length + kMusicFormatHeader : DirectMusicEventSize(length);
    if (room == 0 || room < needed)
        return kResultFail;
    uint8_t* data = clone->offsetOut.data;
    // Clearing the whole room leaves zeros in the event header fields not written below and in any
    // padding after the bytes.
    std::memset(data, 0, room);
    Ks::StreamHeader* header = clone->Header();
    if (mFormat == MidiFrameFormat::Plain) {
        // Milliseconds since the pin entered Run, from 100 ns units: a message 50,000 units after
        // mStartTime is stamped 5.
        Ks::WriteU32(data, uint32_t(int64_t(time - mStartTime) / 10'000));
        Ks::WriteU32(data + 4, length);
        std::memcpy(data + kMusicFormatHeader, bytes, length);
    } else {
        Ks::WriteU32(data, length);
        Ks::WriteU32(data + 16, complete ? 0 : kDirectMusicSysEx);
        std::memcpy(data + kDirectMusicEventHeader, bytes, length);
    }
    header->dataUsed = needed;
    header->duration = 0;
    header->presentationNumerator = 1;
    header->presentationDenominator = 1;
    // The reference clock wins when there is one. Without it a DirectMusic frame carries the
    // message's own time, while a plain frame has no valid presentation time and relies on the
    // stamp in its data.
    if (mClock != nullptr) {
        header->presentationTime = mClock->GetTime();
        header->optionsFlags = Ks::kStreamTimeValid;
    } else if (mFormat == MidiFrameFormat::DirectMusic) {
        header->presentationTime = int64_t(time);
        header->optionsFlags = Ks::kStreamTimeValid;
    } else {
        header->presentationTime = 0;
        header->optionsFlags = 0;
    }
    clone->Delete();
    return kResultOk;
}

void MidiCapturePin::QueueDelivery(MidiInputClient* client)
{
    mPendingDeliveries.fetch_add(1);
    // The remove lock taken here is held until OnDeliveryWork releases it, so the device outlasts
    // the queued item. Every early return gives back what was taken so far, or Close would wait
    // forever.
    if (mClosing.load() || !mDevice->AcquireRemoveLock()) {
        mPendingDeliveries.fetch_sub(1);
        return;
    }
    auto* delivery = static_cast<Delivery*>(Kernel::AllocateZeroed(sizeof(Delivery), kDeliveryTag));
    Kernel::WorkItem* item = delivery != nullptr ? Kernel::AllocateWorkItem() : nullptr;
    if (item == nullptr) {
        // Dropped: the next Process or arriving message queues another.
        Kernel::FreePool(delivery, kDeliveryTag);
        mDevice->ReleaseRemoveLock();
        mPendingDeliveries.fetch_sub(1);
        return;
    }
    *delivery = {item, mDevice, this, mPin, client};
    Kernel::QueueWorkItem(item, &MidiCapturePin::OnDeliveryWork, delivery);
}

void MidiCapturePin::OnDeliveryWork(void* context)
{
    auto* delivery = static_cast<Delivery*>(context);
    MidiCapturePin* pin = delivery->context;
    if (delivery->device->IsMidiCapturePinOpen(delivery->pin))
        pin->Deliver(delivery->client);
    delivery->device->ReleaseRemoveLock();
    Kernel::FreeWorkItem(delivery->item);
    Kernel::FreePool(delivery, kDeliveryTag);
    pin->mPendingDeliveries.fetch_sub(1); // the last touch of the pin
}

void MidiCapturePin::Deliver(MidiInputClient* client)
{
    Kernel::InStackQueuedLock processing(mProcessingLock);
    if (State() != KsState::Run || client != Client())
        return;
    // OnImmediateMessage reads this count without mProcessingLock, so it must be raised before the
    // first Read.
    const int32_t passes = mPasses.fetch_add(1) + 1;
    const uint32_t deliveries = client->DeliveryCount();
    const bool storing = client->DeliveryInProgress();
    if (!storing && passes == 1) {
        uint8_t message[kPlainLimitVista];
        // Limits the work of one pass: 20 short messages with enough plain frames go out as 8, 8
        // and 4 over three work items, while a DirectMusic pin moves one event per item.
        for (uint32_t filled = 0; filled < mFramesPerPass && client->HasReadable();) {
            Kernel::InStackQueuedLock stream(mStreamLock);
            Ks::StreamPointer* clone = mPin->GetFirstClone();
            if (clone == nullptr)
                break;
            uint64_t time = 0;
            bool complete = false;
            // The frame is found before the message is read, so a message is not taken from the
            // client while there is nowhere to put it.
            const HResult length = client->Read(&time, message, mMessageLimit, &complete);
            if (length <= 0) {
                clone->Unlock(false);
                break;
            }
            // A frame too small for the message loses the message; it waits for the next.
            FillFrame(clone, time, message, uint32_t(length), complete);
            ++filled;
        }
    }
    mPasses.fetch_sub(1);
    // A delivery in progress at the start, or a changed count, means messages may have come that
    // this pass did not see. Another pass is queued only if a frame waits; otherwise Process does
    // it later.
    const bool more = storing || client->HasReadable() || client->DeliveryCount() != deliveries;
    if (more && HasWaitingFrame())
        QueueDelivery(client);
}

// Returns 0 when the client need not keep the message and 1 when it must store it for a later
// pass.
int32_t MidiCapturePin::OnImmediateMessage(MidiInputClient* client, uint64_t time, const uint8_t* bytes,
                                           uint32_t length, bool complete)
{
    if (client != Client() || length == 0)
        return 0;
    // A pass drains the ring in order: the message waits its turn there.
    if (mPasses.load() != 0)
        return 1;
    Kernel::InStackQueuedLock stream(mStreamLock);
    Ks::StreamPointer* clone = mPin->GetFirstClone();
    if (clone == nullptr)
        return 1;
    FillFrame(clone, time, bytes, length, complete);
    return 0;
}

void MidiCapturePin::OnDataAvailable(MidiInputClient* client)
{
    if (client == Client() && HasWaitingFrame())
        QueueDelivery(client);
}

// Runs under the caller's mProcessingLock. The input is switched off before the clones go, and the
// IsActive test lets Stop follow Pause or come directly from Run.
void MidiCapturePin::ReleaseWaitingFrames()
{
    MidiInputClient* client = Client();
    if (client != nullptr && client->IsActive())
        mDevice->MidiPorts()->SetInputActive(client, false);
    Kernel::InStackQueuedLock stream(mStreamLock);
    DeleteClones(*mPin, !DeviceUsable(), CloneData::Discard);
}

NtStatus MidiCapturePin::SetDeviceState(KsState to, KsState from)
{
    Kernel::InStackQueuedLock processing(mProcessingLock);
    mState.store(to, std::memory_order_release);
    MidiPortState* ports = mDevice->MidiPorts();
    MidiInputClient* client = Client();
    switch (to) {
    case KsState::Acquire:
        // Coming down from Pause keeps the client and clock taken on the way up.
        if (from == KsState::Stop) {
            mClock = mPin->GetReferenceClock();
            // Without a client the pin runs idle: its frames wait until it stops.
            if (mPortIndex >= 0)
                mClient.store(ports->AddInputClient(this, uint32_t(mPortIndex)));
        }
        break;
    case KsState::Pause:
        if (from == KsState::Run) {
            if (client != nullptr)
                ports->SetInputActive(client, false);
            ReleaseWaitingFrames();
        }
        break;
    case KsState::Run:
        // Taken before the input becomes active, so that messages are not stamped against the
        // start of an earlier run.
        mStartTime = Now100ns();
        if (client != nullptr)
            ports->SetInputActive(client, true);
        break;
    case KsState::Stop:
        // Once mClient is null, a work item still queued for the old client finds a mismatch in
        // Deliver and reads nothing.
        ReleaseWaitingFrames();
        if (client != nullptr) {
            mClock = nullptr;
            ports->RemoveInputClient(client);
            mClient.store(nullptr);
        }
        break;
    }
    return Kernel::StatusSuccess;
}

} // namespace Streaming
