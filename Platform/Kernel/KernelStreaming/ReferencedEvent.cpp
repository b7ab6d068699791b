#include "Platform/Kernel/KernelStreaming/ReferencedEvent.h"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <unistd.h>

#include "Platform/Kernel/KernelStreaming/KsTypes.h"

namespace Kernel {

void ReferencedEvent::Dereference()
{
    if (mReferences.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

DescriptorEvent* DescriptorEvent::Create(int descriptor)
{
    auto* event = new (std::nothrow) DescriptorEvent(descriptor);
    if (event == nullptr)
        ::close(descriptor);
    return event;
}

DescriptorEvent::~DescriptorEvent() { ::close(mDescriptor); }

void DescriptorEvent::Set()
{
    const uint64_t one = 1;
    // A full counter is signalled already; a descriptor that is not an eventfd has
    // nobody waiting that this could reach.
    while (::write(mDescriptor, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void DescriptorEvent::Clear()
{
    // Reading the counter empties it, but on a blocking descriptor it would wait for
    // a signal: only a non-blocking one is read.
    const int flags = ::fcntl(mDescriptor, F_GETFL);
    if (flags < 0 || (flags & O_NONBLOCK) == 0)
        return;
    uint64_t count = 0;
    while (::read(mDescriptor, &count, sizeof count) < 0 && errno == EINTR) {
    }
}

NtStatus ReferenceEventByHandle(std::span<const RequestorHandle> handles, uint32_t handle, ReferencedEvent** object)
{
    *object = nullptr;
    if (handle == 0)
        return Ks::StatusInvalidHandle;
    for (const RequestorHandle& entry : handles) {
        if (entry.value == handle && entry.object != nullptr) {
            entry.object->Reference();
            *object = entry.object;
            return StatusSuccess;
        }
    }
    return Ks::StatusInvalidHandle;
}

} // namespace Kernel
