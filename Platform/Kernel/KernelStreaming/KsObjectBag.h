#pragma once
// The object bag of a kernel-streaming object: items that live exactly as long as
// the object. Each item comes with the routine that frees it; when the object goes,
// the bag frees its items, the last added first.
#include <cstdint>

#include "Platform/Kernel/Status.h"

namespace Kernel::Ks {

using BagFreeRoutine = void (*)(void* item);

class ObjectBag {
public:
    ObjectBag() = default;
    ~ObjectBag() { FreeAll(); }
    ObjectBag(const ObjectBag&) = delete;
    ObjectBag& operator=(const ObjectBag&) = delete;

    // StatusInsufficientResources when the bag cannot grow; the item is then not
    // the bag's.
    NtStatus Add(void* item, BagFreeRoutine free);
    // Takes the item out and frees it when `free` is set.
    void Remove(void* item, bool free);
    void FreeAll();
    bool Contains(const void* item) const;

private:
    struct Entry {
        Entry* next;
        void* item;
        BagFreeRoutine free;
    };
    Entry* mEntries = nullptr;
};

} // namespace Kernel::Ks
