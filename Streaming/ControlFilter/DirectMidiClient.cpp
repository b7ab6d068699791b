/*
 * Lets a program use the MIDI ports whose table ids are negative, addressed by their rank among
 * them. Opening, closing, reading and writing run under mControl, while mLock guards the tables,
 * slots and event that the hub's callbacks also touch. Incoming data waits in the input client's
 * ring until a READ copies it out, or completes a READ already waiting. Written buffers stay
 * locked in a slot until the hub is done with them. When the port table changes, a work item
 * closes the ports and takes the new table, and they have to be opened again.
 */
#include "Streaming/ControlFilter/DirectMidiClient.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Platform/Kernel/KernelStreaming/KsTypes.h"
#include "Streaming/ControlFilter/DirectSets.h"
#include "Streaming/Driver/DeviceContext.h"
#include "Streaming/Midi/MidiPortState.h"
#include "Streaming/Product/DeviceModel.h"
#include "Streaming/Utilities/TimeUtilities.h"

namespace Streaming {

using Kernel::NtStatus;
namespace Ks = Kernel::Ks;
using Lock = Kernel::InStackQueuedLock;

namespace {

// The ids 5, -1, 7, -2 count as 2, and a null array counts as 0.
uint32_t CountNegative(const int32_t* ids, uint32_t count)
{
    uint32_t negative = 0;
    for (uint32_t i = 0; ids != nullptr && i < count; ++i)
        negative += ids[i] < 0 ? 1 : 0;
    // The port arrays hold kPorts entries: more ports are not reachable.
    return std::min(negative, DirectMidiClient::kPorts);
}

// Turns a rank among the negative ids into a table position. With 5, -1, 7, -2 and n = 1, position
// 1 uses up the rank and position 3 is returned; n moves only on a negative id, because that test
// comes first.
int32_t NthNegative(const int32_t* ids, uint32_t count, uint32_t n)
{
    for (uint32_t i = 0; ids != nullptr && i < count; ++i)
        if (ids[i] < 0 && n-- == 0)
            return int32_t(i);
    return -1;
}

} // namespace

DirectMidiClient::DirectMidiClient(DeviceContext* device) : mDevice(device), mTableWatch(TableWatch::Create(this))
{
    for (uint32_t i = 0; i < kPorts; ++i)
        mReadBuffers[i] = {this, i, nullptr, 0};
}

DirectMidiClient::~DirectMidiClient()
{
    if (mTableWatch != nullptr) {
        {
            // Taking this mutex waits for a Run already at work on the client; a later one finds
            // client null. It has to precede CloseAll, or the work item could use the client while
            // it is being destroyed. A queued run holds its own reference, so the watch may
            // outlive the client.
            Kernel::MutexGuard guard(mTableWatch->mutex);
            mTableWatch->client = nullptr;
        }
        mTableWatch->Release();
    }
    CloseAll();
    ClearEvent();
}

// --- the deferred closing ---------------------------------------------------------------------

namespace {
constexpr uint32_t kWatchTag = Kernel::MakeTag('D', 'M', 'w', 't');
} // namespace

DirectMidiClient::TableWatch* DirectMidiClient::TableWatch::Create(DirectMidiClient* client)
{
    Kernel::WorkItem* item = Kernel::AllocateWorkItem();
    void* memory = item != nullptr ? Kernel::AllocateZeroed(sizeof(TableWatch), kWatchTag) : nullptr;
    if (memory == nullptr) {
        Kernel::FreeWorkItem(item);
        return nullptr;
    }
    auto* watch = new (memory) TableWatch;
    watch->references.store(1);
    watch->queued = false;
    watch->client = client;
    watch->item = item;
    return watch;
}

void DirectMidiClient::TableWatch::Release()
{
    if (references.fetch_sub(1) != 1)
        return;
    Kernel::FreeWorkItem(item);
    this->~TableWatch();
    Kernel::FreePool(this, kWatchTag);
}

void DirectMidiClient::TableWatch::Run(void* context)
{
    auto* watch = static_cast<TableWatch*>(context);
    {
        Lock lock(watch->lock);
        // Cleared before the work, so a table change reported while the ports are closing queues
        // another run instead of being lost.
        watch->queued = false;
    }
    {
        Kernel::MutexGuard guard(watch->mutex);
        if (watch->client != nullptr)
            watch->client->ReopenAgainstNewTable();
    }
    watch->Release();
}

// Closes the ports and takes the new table, but opens none. Closing comes first because an index
// is a rank in the table the port was opened against. CloseAll takes mControl a second time on
// this thread, so the mutex has to allow its holder to do that.
void DirectMidiClient::ReopenAgainstNewTable()
{
    Kernel::MutexGuard guard(mControl);
    CloseAll();
    MidiPortTable table = NoMidiPortTable();
    if (MidiPortState* ports = Ports())
        ports->CopyPortTable(table);
    Lock lock(mLock);
    mPortTable = table;
}

MidiPortState* DirectMidiClient::Ports() const { return mDevice != nullptr ? mDevice->MidiPorts() : nullptr; }

bool DirectMidiClient::Ready() const
{
    return mDevice != nullptr && mDevice->Product() != nullptr && mDevice->Product()->IsStarted();
}

// A productIndex of -1 means no table was taken yet. The copy is made outside mLock; mControl,
// held by PortCount, keeps ReopenAgainstNewTable from storing a table in between.
void DirectMidiClient::TakeTableIfNone()
{
    MidiPortState* ports = Ports();
    {
        Lock lock(mLock);
        if (mPortTable.productIndex != -1 || ports == nullptr)
            return;
    }
    MidiPortTable table = NoMidiPortTable();
    ports->CopyPortTable(table);
    Lock lock(mLock);
    mPortTable = table;
}

uint32_t DirectMidiClient::PortCount(bool output)
{
    Kernel::MutexGuard guard(mControl);
    TakeTableIfNone();
    Lock lock(mLock);
    return output ? CountNegative(mPortTable.outputPortIds, mPortTable.outputPortCount)
                  : CountNegative(mPortTable.inputPortIds, mPortTable.inputPortCount);
}

int32_t DirectMidiClient::TableIndexOf(bool output, uint32_t index)
{
    Lock lock(mLock);
    return output ? NthNegative(mPortTable.outputPortIds, mPortTable.outputPortCount, index)
                  : NthNegative(mPortTable.inputPortIds, mPortTable.inputPortCount, index);
}

// --- the event ------------------------------------------------------------------------------

NtStatus DirectMidiClient::SetEvent(const Ks::Request* request, uint32_t handle)
{
    // The first non-zero handle stays until ClearEvent, even when its event could not be
    // referenced; later calls succeed without effect.
    Kernel::MutexGuard guard(mControl);
    {
        Lock lock(mLock);
        if (mEventHandle != 0)
            return Kernel::StatusSuccess;
    }
    Kernel::ReferencedEvent* event = nullptr;
    if (handle != 0 && !Kernel::IsSuccess(Kernel::ReferenceEventByHandle(request->handles, handle, &event)))
        event = nullptr;
    Lock lock(mLock);
    mEventHandle = handle;
    mEvent = event;
    return Kernel::StatusSuccess;
}

// The callbacks signal under mLock, so once the pointer is cleared there, none of them can still
// be using the event when its reference is dropped.
void DirectMidiClient::ClearEvent()
{
    Kernel::ReferencedEvent* event;
    {
        Lock lock(mLock);
        event = mEvent;
        mEvent = nullptr;
        mEventHandle = 0;
    }
    if (event != nullptr)
        event->Dereference();
}

// --- opening and closing -------------------------------------------------------------------

NtStatus DirectMidiClient::Open(bool output, uint32_t index)
{
    Kernel::MutexGuard guard(mControl);
    MidiPortState* ports = Ports();
    // PortCount goes first because it also takes the port table when there is none, and
    // TableIndexOf below depends on it. Without a watch no port is opened, since a table change
    // could not be followed.
    if (index >= PortCount(output) || ports == nullptr || mTableWatch == nullptr)
        return Kernel::StatusUnsuccessful;
    {
        Lock lock(mLock);
        if ((output ? static_cast<MidiClient*>(mOutputClients[index]) : mInputClients[index]) != nullptr)
            return Kernel::StatusUnsuccessful;
    }
    const int32_t port = TableIndexOf(output, index);
    if (port < 0)
        return Kernel::StatusUnsuccessful;
    if (output) {
        MidiOutputClient* client = ports->AddOutputClient(this, uint32_t(port));
        if (client == nullptr)
            return Kernel::StatusUnsuccessful;
        Lock lock(mLock);
        mOutputClients[index] = client;
        // An output client becomes active with its first write.
        return Kernel::StatusSuccess;
    }
    MidiInputClient* client = ports->AddInputClient(this, uint32_t(port));
    if (client == nullptr)
        return Kernel::StatusUnsuccessful;
    {
        Lock lock(mLock);
        mInputClients[index] = client;
    }
    // The client is in mInputClients by now, so data that arrives as soon as it is active finds
    // its port in OnDataAvailable.
    ports->SetInputActive(client, true);
    return Kernel::StatusSuccess;
}

void DirectMidiClient::Close(bool output, uint32_t index)
{
    if (index >= kPorts)
        return;
    Kernel::MutexGuard guard(mControl);
    if (output)
        CloseOutput(index);
    else
        CloseInput(index);
}

void DirectMidiClient::CloseAll()
{
    Kernel::MutexGuard guard(mControl);
    for (uint32_t i = 0; i < kPorts; ++i)
        CloseInput(i);
    for (uint32_t i = 0; i < kPorts; ++i)
        CloseOutput(i);
}

void DirectMidiClient::CloseInput(uint32_t index)
{
    MidiInputClient* client;
    {
        // Out of the table first: a delivery that comes meanwhile finds no port.
        Lock lock(mLock);
        client = mInputClients[index];
        mInputClients[index] = nullptr;
    }
    if (client == nullptr)
        return;
    if (MidiPortState* ports = Ports())
        ports->RemoveInputClient(client);
    // A READ still waiting ends with success and no result bytes, because the null client leaves
    // information at 0.
    CompleteRead(index, nullptr);
}

// Unlike an input, the client stays in the table during its removal, since OnBufferReleased looks
// it up there. mLock is free meanwhile, as that callback takes it.
void DirectMidiClient::CloseOutput(uint32_t index)
{
    MidiPortState* ports = Ports();
    MidiOutputClient* client;
    {
        Lock lock(mLock);
        client = mOutputClients[index];
    }
    if (client == nullptr || ports == nullptr)
        return;
    // The hub drops what it still held of the client's writes; releases it reports
    // meanwhile come back through OnBufferReleased.
    ports->RemoveOutputClient(client);
    WriteSlot slots[kWriteSlots];
    {
        Lock lock(mLock);
        mOutputClients[index] = nullptr;
        for (uint32_t s = 0; s < kWriteSlots; ++s) {
            slots[s] = mWriteSlots[index][s];
            mWriteSlots[index][s] = {};
        }
    }
    for (WriteSlot& slot : slots) {
        if (slot.mdl == nullptr)
            continue;
        // Buffers the hub did not report are given back here in the same way: the inverted first
        // byte tells the program that the buffer is free. It is written before the MDL goes, while
        // the mapping still holds.
        slot.address[0] = uint8_t(~slot.address[0]);
        Kernel::Mdl::Free(slot.mdl);
    }
}

// Bit i stands for port i: ports 0 and 2 open give 5.
uint32_t DirectMidiClient::OpenMask(bool output)
{
    Lock lock(mLock);
    uint32_t mask = 0;
    for (uint32_t i = 0; i < kPorts; ++i)
        if ((output ? static_cast<MidiClient*>(mOutputClients[i]) : mInputClients[i]) != nullptr)
            mask |= 1u << i;
    return mask;
}

// HasReadable is asked under mLock: CloseInput empties the table entry under it before removing
// the client, so a client seen here has not been removed yet.
uint32_t DirectMidiClient::PendingInputsMask()
{
    Lock lock(mLock);
    uint32_t mask = 0;
    for (uint32_t i = 0; i < kPorts; ++i)
        if (mInputClients[i] != nullptr && mInputClients[i]->HasReadable())
            mask |= 1u << i;
    return mask;
}

// --- reading ------------------------------------------------------------------------------

namespace {

// Fills 16 bytes: the time in two parts, low first, then the byte count and the completeness flag.
// A time of 0x100000002 is written as 2 and then 1.
void WriteReadResult(uint8_t* result, uint64_t time, uint32_t bytes, bool complete)
{
    Ks::WriteU32(result, uint32_t(time));
    Ks::WriteU32(result + 4, uint32_t(time >> 32));
    Ks::WriteU32(result + 8, bytes);
    Ks::WriteU32(result + 12, complete ? 1 : 0);
}

// One message (or piece of system-exclusive data) from the client's ring into the
// buffer; nothing read when the read fails.
void ReadInto(MidiInputClient* client, uint8_t* buffer, uint32_t length, uint8_t* result)
{
    uint64_t time = 0;
    bool complete = false;
    const HResult read = client->Read(&time, buffer, length, &complete);
    if (read >= 0)
        WriteReadResult(result, time, uint32_t(read), complete);
    else
        WriteReadResult(result, 0, 0, false);
}

} // namespace

// Answers at once when the ring holds data; otherwise the request waits in mPendingReads with its
// buffer locked. A port takes one waiting READ at a time, and a length above kMidiReadMaxLength is
// cut to it.
NtStatus DirectMidiClient::Read(Ks::Request* request, uint32_t index, uint32_t address, uint32_t length,
                                uint8_t* result)
{
    if (index >= kPorts || address == 0 || length == 0)
        return Kernel::StatusUnsuccessful;
    Kernel::MutexGuard guard(mControl);
    MidiInputClient* client;
    {
        Lock lock(mLock);
        client = mInputClients[index];
        if (client == nullptr || mReadBuffers[index].mdl != nullptr || !mPendingReads[index].IsEmpty())
            return Kernel::StatusUnsuccessful;
    }
    Ks::WriteU32(result + 8, 0);
    length = std::min(length, kMidiReadMaxLength);
    Kernel::Mdl* mdl = Kernel::Mdl::Allocate(address, length);
    if (mdl == nullptr || !Kernel::IsSuccess(mdl->ProbeAndLock(request->memory))) {
        Kernel::Mdl::Free(mdl);
        return Kernel::StatusUnsuccessful;
    }
    if (client->HasReadable()) {
        ReadInto(client, mdl->SystemAddress(), length, result);
        Kernel::Mdl::Free(mdl);
        return Kernel::StatusSuccess;
    }

    {
        Lock lock(mLock);
        // Stored before the request is queued, because from then on CompleteRead or CancelRead can
        // run and looks for the pages here.
        mReadBuffers[index].mdl = mdl;
        mReadBuffers[index].length = length;
    }
    const NtStatus kept = mPendingReads[index].Add(request, &DirectMidiClient::CancelRead, &mReadBuffers[index]);
    if (kept != Kernel::StatusPending) {
        {
            Lock lock(mLock);
            mReadBuffers[index].mdl = nullptr;
        }
        Kernel::Mdl::Free(mdl);
        return kept;
    }
    // A message that arrived since the ring was looked at finds the READ now.
    if (client->HasReadable())
        CompleteRead(index, client);
    return Kernel::StatusPending;
}

// Called from Read, OnDataAvailable and CloseInput, which may meet. Whoever gets the request from
// RemoveHead completes it; the others find the queue empty and leave.
void DirectMidiClient::CompleteRead(uint32_t index, MidiInputClient* client)
{
    Ks::Request* request = mPendingReads[index].RemoveHead();
    if (request == nullptr)
        return;
    ReadBuffer buffer;
    {
        Lock lock(mLock);
        buffer = mReadBuffers[index];
        // The null opens the port to the next READ, which is refused while an MDL is stored.
        mReadBuffers[index].mdl = nullptr;
    }
    uint32_t information = 0;
    if (client != nullptr) {
        uint8_t result[kMidiReadResultSize] = {};
        if (buffer.mdl != nullptr)
            ReadInto(client, buffer.mdl->SystemAddress(), buffer.length, result);
        std::memcpy(request->output, result, sizeof result);
        information = kMidiReadResultSize;
    }
    Kernel::Mdl::Free(buffer.mdl);
    Ks::CompletePendingRequest(request, Kernel::StatusSuccess, information);
}

void DirectMidiClient::CancelRead(void* context, Ks::Request*)
{
    // The cancelled READ's pages are let go at once, not at the port's next READ.
    auto* buffer = static_cast<ReadBuffer*>(context);
    Kernel::Mdl* mdl;
    {
        Lock lock(buffer->owner->mLock);
        mdl = buffer->mdl;
        buffer->mdl = nullptr;
    }
    Kernel::Mdl::Free(mdl);
}

// --- writing -------------------------------------------------------------------------------

NtStatus DirectMidiClient::Write(const Ks::Request* request, uint32_t index, uint32_t address, uint32_t length)
{
    if (index >= kPorts)
        return Kernel::StatusUnsuccessful;
    Kernel::MutexGuard guard(mControl);
    MidiOutputClient* client;
    int32_t slot = -1;
    {
        Lock lock(mLock);
        client = mOutputClients[index];
        // Slots are searched from the last down. With none free the write fails rather than waits,
        // and a null client leaves slot at -1.
        for (int32_t s = kWriteSlots - 1; client != nullptr && s >= 0 && slot < 0; --s)
            if (mWriteSlots[index][s].mdl == nullptr)
                slot = s;
    }
    if (client == nullptr || slot < 0)
        return Kernel::StatusUnsuccessful;
    const uint64_t time = Now100ns();
    Kernel::Mdl* mdl = Kernel::Mdl::Allocate(address, length);
    if (mdl == nullptr || !Kernel::IsSuccess(mdl->ProbeAndLock(request->memory))) {
        Kernel::Mdl::Free(mdl);
        return Kernel::StatusUnsuccessful;
    }
    uint8_t* bytes = mdl->SystemAddress();
    {
        Lock lock(mLock);
        // The slot is filled before the hub sees the buffer, since OnBufferReleased may come
        // before Write returns and searches the slots by address.
        mWriteSlots[index][slot] = {mdl, bytes};
    }
    // 1: the hub keeps the buffer until it reports its release; anything else: done.
    if (client->Write(time, bytes, length) != 1) {
        Kernel::Mdl* done = nullptr;
        {
            Lock lock(mLock);
            // An emptied slot means OnBufferReleased was here first and took the MDL. The side
            // that empties the slot inverts the byte and frees, so neither happens twice: a second
            // inversion would turn 0x6F back into 0x90 and hide the release.
            if (mWriteSlots[index][slot].mdl == mdl) {
                bytes[0] = uint8_t(~bytes[0]);
                mWriteSlots[index][slot] = {};
                done = mdl;
            }
        }
        Kernel::Mdl::Free(done);
    }
    return Kernel::StatusSuccess;
}

// --- names ---------------------------------------------------------------------------------

NtStatus DirectMidiClient::DescribePort(bool output, uint32_t index, uint8_t* data)
{
    ProductDevice* product = mDevice != nullptr ? mDevice->Product() : nullptr;
    if (product == nullptr)
        return Kernel::StatusUnsuccessful;
    MidiPortTable table = NoMidiPortTable();
    // Reads the product's current table, not the one kept in mPortTable, so a name can be asked
    // for before a table is taken or a port opened.
    product->GetCurrentMidiPortTable(table);
    const int32_t* ids = output ? table.outputPortIds : table.inputPortIds;
    const uint32_t count = output ? table.outputPortCount : table.inputPortCount;
    const char16_t* const* names = output ? table.outputPortNames : table.inputPortNames;
    const int32_t port = index < kPorts ? NthNegative(ids, count, index) : -1;
    if (port < 0)
        return Kernel::StatusUnsuccessful;
    WriteDescription(data, names != nullptr ? names[port] : nullptr, uint32_t(ids[port]));
    return Kernel::StatusSuccess;
}

// --- the hub's callbacks ------------------------------------------------------------------

void DirectMidiClient::OnDataAvailable(MidiInputClient* client)
{
    if (client == nullptr || !client->HasReadable())
        return;
    int32_t index = -1;
    {
        Lock lock(mLock);
        // Set for readable data whether or not a READ is waiting. CompleteRead follows only after
        // mLock is let go, since it takes that lock itself.
        if (mEvent != nullptr)
            mEvent->Set();
        for (uint32_t i = 0; i < kPorts && index < 0; ++i)
            if (mInputClients[i] == client)
                index = int32_t(i);
    }
    if (index >= 0)
        CompleteRead(uint32_t(index), client);
}

// Finds the slot by client and buffer address, and frees the MDL once mLock is released. When the
// client is known but no slot matches, nothing is freed, yet the event is still set.
void DirectMidiClient::OnBufferReleased(MidiOutputClient* client, const uint8_t* buffer)
{
    Kernel::Mdl* mdl = nullptr;
    {
        Lock lock(mLock);
        for (uint32_t i = 0; i < kPorts && mdl == nullptr; ++i) {
            if (mOutputClients[i] != client)
                continue;
            for (int32_t s = kWriteSlots - 1; s >= 0; --s) {
                WriteSlot& slot = mWriteSlots[i][s];
                if (slot.mdl == nullptr || slot.address != buffer)
                    continue;
                // The program learns that the buffer is free by its first byte.
                slot.address[0] = uint8_t(~slot.address[0]);
                mdl = slot.mdl;
                slot = {};
                break;
            }
            if (mEvent != nullptr)
                mEvent->Set();
            break;
        }
    }
    Kernel::Mdl::Free(mdl);
}

void DirectMidiClient::OnPortTableChanged(MidiClient* client, int32_t tableId)
{
    {
        Lock lock(mLock);
        if (tableId == mPortTable.productIndex) {
            client->SetTableId(tableId);
            return;
        }
    }
    // Ports cannot be removed here, under the port state's client list: a work item
    // closes them, once however often the change is reported meanwhile.
    TableWatch* watch = mTableWatch;
    if (watch == nullptr)
        return;
    {
        Lock lock(watch->lock);
        if (watch->queued)
            return;
        watch->queued = true;
        // This reference belongs to the queued run, which drops it at its end. It is taken before
        // queueing, so the watch is still there when Run starts, even if the client was destroyed
        // meanwhile.
        watch->references.fetch_add(1);
    }
    Kernel::QueueWorkItem(watch->item, &TableWatch::Run, watch);
}

} // namespace Streaming
