/*
 * Keeps the items in a singly linked list of pool entries with the newest at the head, which is
 * what makes FreeAll free in reverse order. The list takes no lock of its own.
 */
#include "Platform/Kernel/KernelStreaming/KsObjectBag.h"

#include "Platform/Kernel/Memory.h"

namespace Kernel::Ks {

namespace {
constexpr uint32_t kBagTag = MakeTag('K', 's', 'B', 'g');
}

NtStatus ObjectBag::Add(void* item, BagFreeRoutine free)
{
    auto* entry = static_cast<Entry*>(AllocateZeroed(sizeof(Entry), kBagTag));
    if (entry == nullptr)
        return StatusInsufficientResources;
    *entry = {mEntries, item, free};
    mEntries = entry;
    return StatusSuccess;
}

void ObjectBag::Remove(void* item, bool free)
{
    // Walking by the address of the link lets the head and a middle entry unlink alike. Of an item
    // added twice, only the newer entry goes.
    for (Entry** link = &mEntries; *link != nullptr; link = &(*link)->next) {
        Entry* entry = *link;
        if (entry->item != item)
            continue;
        *link = entry->next;
        if (free && entry->free != nullptr)
            entry->free(entry->item);
        FreePool(entry, kBagTag);
        return;
    }
}

void ObjectBag::FreeAll()
{
    while (mEntries != nullptr) {
        Entry* entry = mEntries;
        // Unlinked first, so a free routine that looks into the bag no longer finds its own entry.
        mEntries = entry->next;
        if (entry->free != nullptr)
            entry->free(entry->item);
        FreePool(entry, kBagTag);
    }
}

bool ObjectBag::Contains(const void* item) const
{
    for (const Entry* entry = mEntries; entry != nullptr; entry = entry->next)
        if (entry->item == item)
            return true;
    return false;
}

} // namespace Kernel::Ks
