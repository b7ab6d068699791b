#include "DriverHost/PendingRequests.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "DriverHost/InterfaceSession.h"
#include "Platform/Kernel/KernelStreaming/KsRequestQueue.h"
#include "Platform/Kernel/RequestorMemory.h"
#include "Platform/Posix/DeviceIoWire.h"
#include "Platform/Posix/UnixSocket.h"

namespace DriverHost {

namespace Ks = Kernel::Ks;

namespace {

bool IsSocketDescriptor(int descriptor)
{
    struct stat status {};
    return ::fstat(descriptor, &status) == 0 && S_ISSOCK(status.st_mode);
}

} // namespace

RequestRecord::RequestRecord(uint32_t code, std::span<const uint8_t> input, std::span<const uint8_t> output,
                             std::span<const uint32_t> values, std::vector<int> descriptors)
    : mInput(input.begin(), input.end()), mOutput(output.begin(), output.end())
{
    for (size_t i = 0; i < descriptors.size(); ++i) {
        const int descriptor = descriptors[i];
        const uint32_t value = i < values.size() ? values[i] : 0;
        if (IsEventDescriptor(descriptor)) {
            if (Kernel::DescriptorEvent* event = Kernel::DescriptorEvent::Create(descriptor))
                mHandles.push_back({value, event});
        } else if (Kernel::DescriptorMemory::IsMemoryDescriptor(descriptor)) {
            // Memory that is not sealed, too large or misplaced is simply not there:
            // the driver then finds no buffer in it.
            if (Kernel::DescriptorMemory* memory = Kernel::DescriptorMemory::Create(descriptor, value))
                mMemory.push_back(memory);
        } else if (mChannel < 0 && IsSocketDescriptor(descriptor)) {
            // Answers may go out from the period path: a client that does not read
            // its channel loses its answer rather than stall the host.
            const int flags = ::fcntl(descriptor, F_GETFL);
            if (flags >= 0)
                ::fcntl(descriptor, F_SETFL, flags | O_NONBLOCK);
            mChannel = descriptor;
        } else {
            ::close(descriptor);
        }
    }
    mRequest.ioControlCode = code;
    mRequest.input = mInput.data();
    mRequest.inputLength = uint32_t(mInput.size());
    mRequest.output = mOutput.data();
    mRequest.outputLength = uint32_t(mOutput.size());
    mRequest.handles = mHandles;
    mRequest.memory = mMemory;
}

RequestRecord::~RequestRecord()
{
    for (const Kernel::RequestorHandle& handle : mHandles)
        handle.object->Dereference();
    for (Kernel::RequestorMemory* memory : mMemory)
        memory->Dereference();
    if (mChannel >= 0)
        ::close(mChannel);
}

PendingRequests::~PendingRequests()
{
    CancelAll();
    WaitIdle();
}

void PendingRequests::Release(RequestRecord* record)
{
    if (record->mReferences.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete record;
}

std::vector<uint8_t> PendingRequests::Run(std::unique_ptr<RequestRecord> owned, const Dispatch& dispatch)
{
    RequestRecord* record = owned.release();
    Ks::Request& request = record->mRequest;
    if (record->HasChannel()) {
        // One reference for this call, one for the answer the driver may give later.
        record->mKeeper = this;
        record->mReferences.store(2);
        request.completion = &PendingRequests::OnAnswer;
        request.completionContext = record;
    }
    const Kernel::NtStatus status = dispatch(&request);
    std::vector<uint8_t> reply;
    if (status == Kernel::StatusPending && record->HasChannel()) {
        {
            std::lock_guard guard(mLock);
            // Answered already on another thread: nothing is kept.
            if (!record->mAnswered) {
                record->mReferences.fetch_add(1);
                mKept.push_back(record);
            }
        }
        reply = Platform::Posix::EncodeReply(status, 0, {});
    } else {
        reply = Platform::Posix::EncodeReply(status, uint32_t(request.ioStatus.information), record->mOutput);
        if (record->HasChannel())
            Release(record); // no later answer comes
    }
    Release(record);
    return reply;
}

void PendingRequests::OnAnswer(Ks::Request* request, Kernel::NtStatus status, uint32_t information)
{
    auto* record = static_cast<RequestRecord*>(request->completionContext);
    const std::vector<uint8_t> answer = Platform::Posix::EncodeReply(status, information, record->mOutput);
    // A client that gave up waiting has closed its end: the answer is dropped.
    Platform::Posix::SendPacket(record->mChannel, answer, {});
    PendingRequests* keeper = record->mKeeper;
    bool wasKept = false;
    {
        std::lock_guard guard(keeper->mLock);
        record->mAnswered = true;
        const auto kept = std::find(keeper->mKept.begin(), keeper->mKept.end(), record);
        if (kept != keeper->mKept.end()) {
            keeper->mKept.erase(kept);
            wasKept = true;
        }
        keeper->mIdle.notify_all();
    }
    if (wasKept)
        Release(record);
    Release(record);
}

void PendingRequests::CancelAll()
{
    std::vector<RequestRecord*> kept;
    {
        std::lock_guard guard(mLock);
        kept = mKept;
        for (RequestRecord* record : kept)
            record->mReferences.fetch_add(1);
    }
    // A request whose answer is on its way already cannot be cancelled; it is
    // answered all the same.
    for (RequestRecord* record : kept) {
        Ks::CancelRequest(&record->mRequest);
        Release(record);
    }
}

void PendingRequests::WaitIdle()
{
    std::unique_lock guard(mLock);
    mIdle.wait(guard, [this] { return mKept.empty(); });
}

size_t PendingRequests::Count()
{
    std::lock_guard guard(mLock);
    return mKept.size();
}

} // namespace DriverHost
