/*
 * Turns a sealed memory file into a shared mapping that lives as long as its reference count.
 * Create validates, maps and closes the descriptor; the last Dereference runs the destructor,
 * which unmaps.
 */
#include "Platform/Kernel/RequestorMemory.h"

#include <fcntl.h>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Kernel {

void RequestorMemory::Dereference()
{
    if (mReferences.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

bool DescriptorMemory::IsMemoryDescriptor(int descriptor)
{
    // Only memory files carry seals; every other kind of descriptor refuses the query.
    return ::fcntl(descriptor, F_GET_SEALS) >= 0;
}

DescriptorMemory* DescriptorMemory::Create(int descriptor, uint32_t address)
{
    const int seals = ::fcntl(descriptor, F_GET_SEALS);
    struct stat status {};
    // The order matters: status is read only after fstat has filled it. The sum is taken in 64
    // bits, so 0x1000 bytes at 0xFFFFF000 end exactly at 4 GiB and pass, while one byte more
    // fails.
    const bool usable = seals >= 0 && (seals & F_SEAL_SHRINK) != 0 && ::fstat(descriptor, &status) == 0 &&
                        S_ISREG(status.st_mode) && status.st_size > 0 && status.st_size <= kMaxLength &&
                        address != 0 && uint64_t(address) + uint64_t(status.st_size) <= (uint64_t(1) << 32);
    void* bytes = MAP_FAILED;
    // The mapping keeps the file's memory alive by itself, so the descriptor can be closed right
    // after.
    if (usable)
        bytes = ::mmap(nullptr, size_t(status.st_size), PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
    ::close(descriptor);
    if (bytes == MAP_FAILED)
        return nullptr;
    auto* memory = new (std::nothrow) DescriptorMemory(address, uint32_t(status.st_size), static_cast<uint8_t*>(bytes));
    if (memory == nullptr)
        ::munmap(bytes, size_t(status.st_size));
    return memory;
}

DescriptorMemory::~DescriptorMemory() { ::munmap(Bytes(), Length()); }

} // namespace Kernel
