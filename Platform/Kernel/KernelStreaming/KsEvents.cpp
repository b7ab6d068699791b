/*
 * Keeps a list of client events, each entry holding one reference on its kernel event and the file
 * that enabled it. Enable checks a request against the event sets, turns the client's handle into
 * a reference and appends an entry; Generate signals the entries of a set and id; Disable, FreeFor
 * and the destructor give the references back. The spin lock covers the list work of every method
 * but the destructor, while handle lookup and Dereference stay outside it.
 */
#include "Platform/Kernel/KernelStreaming/KsEvents.h"

#include "Platform/Kernel/KernelStreaming/KsTypes.h"

namespace Kernel::Ks {

EventList::~EventList()
{
    // No lock is taken here, so no other thread may still be using the list.
    for (Entry& entry : mEntries)
        entry.event->Dereference();
}

NtStatus EventList::Enable(Request* request, std::span<const EventSet> sets)
{
    KERNEL_ASSERT_IRQL_IS(PassiveLevel);
    request->ioStatus.information = 0;
    if (request->inputLength < IdentifierSize)
        return StatusInvalidBufferSize;
    const Identifier identifier = ReadIdentifier(request->input);

    const EventItem* item = nullptr;
    for (const EventSet& set : sets) {
        if (*set.set != identifier.set)
            continue;
        for (const EventItem& candidate : set.items)
            if (candidate.id == identifier.id)
                item = &candidate;
        // The first set with the GUID decides, even when it lacks the id; within that set the last
        // item with the id wins.
        break;
    }
    if (item == nullptr)
        return StatusNotFound;
    if (identifier.flags == EventTypeBasicSupport)
        return StatusSuccess;
    if (identifier.flags != EventTypeEnable)
        return StatusInvalidParameter;
    // Taking the larger of the two sizes keeps both words read below inside the buffer even when
    // the item declares less.
    const uint32_t needed = item->dataInput > EventDataSize ? item->dataInput : EventDataSize;
    if (request->outputLength < needed)
        return StatusBufferTooSmall;

    const uint32_t notificationType = ReadU32(request->output);
    const uint32_t handle = ReadU32(request->output + 4);
    if (notificationType != EventNotifyEventHandle)
        return StatusInvalidParameter;
    // The lookup's reference passes to the new entry, which keeps the event alive after the client
    // closes its handle.
    ReferencedEvent* event = nullptr;
    NtStatus status = ReferenceEventByHandle(request->handles, handle, &event);
    if (!IsSuccess(status))
        return status;

    InStackQueuedLock guard(mLock);
    mEntries.push_back({request->file, identifier.set, identifier.id, notificationType, handle, event});
    return StatusSuccess;
}

NtStatus EventList::Disable(Request* request)
{
    KERNEL_ASSERT_IRQL_IS(PassiveLevel);
    request->ioStatus.information = 0;
    const uint8_t* data = nullptr;
    // An input of exactly EventDataSize is taken as the data itself, so this test has to precede
    // the identifier form.
    if (request->inputLength == EventDataSize)
        data = request->input;
    else if (request->inputLength >= IdentifierSize && request->outputLength >= EventDataSize)
        data = request->output;
    else if (request->inputLength != 0)
        return StatusInvalidBufferSize;

    // Events are collected here and dereferenced only after the guard's scope ends, which keeps
    // Dereference out of the spin lock.
    std::vector<ReferencedEvent*> dropped;
    {
        InStackQueuedLock guard(mLock);
        for (size_t i = 0; i < mEntries.size();) {
            const Entry& entry = mEntries[i];
            const bool match = entry.file == request->file &&
                               (data == nullptr || (entry.notificationType == ReadU32(data) && entry.handle == ReadU32(data + 4)));
            if (match) {
                dropped.push_back(entry.event);
                // The erase moves the next entry to index i, so i advances only when nothing was
                // removed.
                mEntries.erase(mEntries.begin() + ptrdiff_t(i));
                if (data != nullptr)
                    break;
            } else {
                ++i;
            }
        }
    }
    for (ReferencedEvent* event : dropped)
        event->Dereference();
    // Naming an entry that is not there fails, but disabling everything succeeds even when the
    // handle had none.
    return dropped.empty() && data != nullptr ? StatusUnsuccessful : StatusSuccess;
}

void EventList::FreeFor(const FileObject* file)
{
    std::vector<ReferencedEvent*> dropped;
    {
        InStackQueuedLock guard(mLock);
        for (size_t i = 0; i < mEntries.size();) {
            if (mEntries[i].file == file) {
                dropped.push_back(mEntries[i].event);
                mEntries.erase(mEntries.begin() + ptrdiff_t(i));
            } else {
                ++i;
            }
        }
    }
    for (ReferencedEvent* event : dropped)
        event->Dereference();
}

uint32_t EventList::Generate(const Guid& set, uint32_t id)
{
    uint32_t count = 0;
    InStackQueuedLock guard(mLock);
    for (const Entry& entry : mEntries) {
        if (entry.id == id && entry.set == set) {
            // Setting under the lock keeps the reference valid, since Disable and FreeFor must
            // erase an entry before they drop it. An event enabled twice is set twice and counts
            // as 2.
            entry.event->Set();
            ++count;
        }
    }
    return count;
}

size_t EventList::Count()
{
    InStackQueuedLock guard(mLock);
    return mEntries.size();
}

} // namespace Kernel::Ks
