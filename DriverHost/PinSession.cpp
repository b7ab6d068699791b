/*
 * Runs one pin's session on a thread that waits on two things: the client's socket and an eventfd.
 * Control and map messages are answered directly, while a submitted frame goes to the pin as a
 * pointer into the shared mapping and is answered by a later completion. Completions can come from
 * another thread, so they go through a locked queue and the eventfd wakes the session's thread to
 * send them. A count of outstanding frames keeps the mapping from being replaced under them, and
 * for the same reason teardown closes the pin before unmapping.
 */
#include "DriverHost/PinSession.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/DeviceIo.h"
#include "Platform/Kernel/KernelStreaming/KsPin.h"
#include "Platform/Kernel/KernelStreaming/KsTypes.h"
#include "Platform/Posix/DeviceIoWire.h"
#include "Platform/Posix/UnixSocket.h"

namespace DriverHost {

namespace Ks = Kernel::Ks;
using Platform::Posix::WireCompletion;
using Platform::Posix::WireFrame;

namespace {
constexpr size_t kMaxMessage = Platform::Posix::kWireRequestHeader + 4 * Platform::kDeviceIoMaxEvents +
                               2 * Platform::kDeviceIoMaxBuffer;

// Empties the vector too, so a second call cannot close descriptor numbers that have since been
// reused.
void CloseAll(std::vector<int>& descriptors)
{
    for (int fd : descriptors)
        ::close(fd);
    descriptors.clear();
}
} // namespace

PinSession::PinSession() : mWake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

PinSession::~PinSession()
{
    mStop.store(true);
    // A joinable thread closes the pin itself at the end of Run. It is joined before the socket,
    // eventfd and mapping go, because it uses them until then.
    if (mThread.joinable()) {
        ::shutdown(mSocket, SHUT_RDWR);
        const uint64_t one = 1;
        // Wakes a poll that has no timeout; mStop is already set, so the loop ends at its next
        // test.
        [[maybe_unused]] const ssize_t written = ::write(mWake, &one, sizeof one);
        mThread.join();
    } else {
        ClosePin();
    }
    if (mSocket >= 0)
        ::close(mSocket);
    if (mWake >= 0)
        ::close(mWake);
    Unmap();
}

void PinSession::Start(int socket)
{
    // Stored before the thread exists, so Run can read it without a lock.
    mSocket = socket;
    mThread = std::thread([this] { Run(); });
}

void PinSession::ClosePin()
{
    if (mFile.pin != nullptr)
        Ks::ClosePin(&mFile);
}

// Clears both fields, so a repeated call does nothing and Submit refuses frames until the next
// Map.
void PinSession::Unmap()
{
    if (mMemory != nullptr)
        ::munmap(mMemory, mMemorySize);
    mMemory = nullptr;
    mMemorySize = 0;
}

void PinSession::Run()
{
    // Returns false when a send fails, which ends the loop; completions already taken are not
    // queued again.
    auto sendCompletions = [this] {
        for (const std::vector<uint8_t>& message : TakeCompletions())
            if (!Platform::Posix::SendPacket(mSocket, message, {}))
                return false;
        return true;
    };
    while (!mStop.load()) {
        pollfd fds[2] = {{mSocket, POLLIN, 0}, {mWake, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if ((fds[1].revents & POLLIN) != 0) {
            uint64_t count = 0;
            // Reading resets the eventfd, so one pass serves several completions. It must come
            // before the queue is taken: a completion queued later then signals again, whereas
            // reading afterwards could swallow its wake.
            [[maybe_unused]] const ssize_t read = ::read(mWake, &count, sizeof count);
            if (!sendCompletions())
                break;
        }
        // Hang-up and error also go on to the receive, whose result ends the loop; skipping them
        // would make poll return at once again and again.
        if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
            continue;
        std::vector<uint8_t> bytes;
        std::vector<int> descriptors;
        const auto outcome = Platform::Posix::ReceivePacket(mSocket, kMaxMessage, 1, bytes, descriptors);
        if (outcome == Platform::Posix::ReceiveResult::Closed || outcome == Platform::Posix::ReceiveResult::Failed)
            break;
        const std::vector<uint8_t> reply =
            outcome == Platform::Posix::ReceiveResult::Message
                ? Serve(bytes, std::move(descriptors))
                : Platform::Posix::EncodePinReply(Kernel::StatusInvalidParameter, 0, {});
        // An empty reply means a submit, which is answered by its completion instead.
        if (!reply.empty() && !Platform::Posix::SendPacket(mSocket, reply, {}))
            break;
    }
    // The client is gone (or the host ends): the pin stops and its frames come back.
    ClosePin();
    // Closing the pin completes its queued frames, so their completions are sent after it. A
    // failed send no longer matters here.
    sendCompletions();
    mFinished.store(true);
}

std::vector<uint8_t> PinSession::Serve(std::span<const uint8_t> message, std::vector<int> descriptors)
{
    const uint32_t kind = Platform::Posix::MessageKind(message);
    if (kind == Platform::Posix::kPinMap)
        return Map(message, descriptors);
    if (kind == Platform::Posix::kPinSubmit) {
        CloseAll(descriptors);
        Submit(message);
        return {};
    }
    // Pins take no events: descriptors are not kept.
    const size_t passed = descriptors.size();
    // The count was taken first because this empties the vector, and decoding still needs to know
    // how many descriptors came.
    CloseAll(descriptors);
    Platform::Posix::WireRequest wire;
    if (kind != uint32_t(Platform::Posix::WireKind::Control) ||
        !Platform::Posix::DecodeRequest(message, passed, Platform::kDeviceIoMaxBuffer, Platform::kDeviceIoMaxEvents,
                                        wire))
        return Platform::Posix::EncodePinReply(Kernel::StatusInvalidParameter, 0, {});
    // The driver works on writable copies; the output copy starts with the client's bytes and goes
    // back whole, whatever the status.
    std::vector<uint8_t> input(wire.input.begin(), wire.input.end());
    std::vector<uint8_t> output(wire.output.begin(), wire.output.end());
    Ks::Request request;
    request.ioControlCode = wire.code;
    request.input = input.data();
    request.inputLength = uint32_t(input.size());
    request.output = output.data();
    request.outputLength = uint32_t(output.size());
    const Kernel::NtStatus status = mFile.pin != nullptr ? Ks::DispatchPinRequest(&mFile, &request)
                                                         : Kernel::StatusNoSuchDevice;
    return Platform::Posix::EncodePinReply(status, uint32_t(request.ioStatus.information), output);
}

std::vector<uint8_t> PinSession::Map(std::span<const uint8_t> message, std::vector<int>& descriptors)
{
    uint64_t size = 0;
    Kernel::NtStatus status = Kernel::StatusSuccess;
    struct stat info{};
    // Exactly one descriptor must have come before its first element is read. The file must cover
    // the whole size, since touching a mapped page beyond a file's end raises SIGBUS.
    if (!Platform::Posix::DecodeMap(message, size) || descriptors.size() != 1 || size == 0 ||
        size > Platform::Posix::kPinMaxMemory || ::fstat(descriptors[0], &info) != 0 || uint64_t(info.st_size) < size) {
        status = Kernel::StatusInvalidParameter;
    } else if ((::fcntl(descriptors[0], F_GET_SEALS) & F_SEAL_SHRINK) == 0) {
        // Memory its owner could still shrink would fault under the driver.
        status = Kernel::StatusInvalidParameter;
    } else if (mOutstanding.load() != 0) {
        // Outstanding frames still point into the current mapping, so it stays until they have
        // completed.
        status = Ks::StatusInvalidDeviceState;
    } else {
        void* memory = ::mmap(nullptr, size_t(size), PROT_READ | PROT_WRITE, MAP_SHARED, descriptors[0], 0);
        if (memory == MAP_FAILED) {
            status = Kernel::StatusInsufficientResources;
        } else {
            // The old mapping goes only once the new one exists, so a failed mmap leaves the old
            // one in use.
            Unmap();
            mMemory = static_cast<uint8_t*>(memory);
            mMemorySize = size_t(size);
        }
    }
    // A mapping outlives its descriptor, so the descriptor is closed on success as well.
    CloseAll(descriptors);
    return Platform::Posix::EncodePinReply(status, 0, {});
}

void PinSession::Submit(std::span<const uint8_t> message)
{
    WireFrame frame;
    if (!Platform::Posix::DecodeSubmit(message, frame))
        return; // no frame id to answer with
    // Counted before any path that completes the frame, since Complete subtracts one and may run
    // on another thread before SubmitFrame returns.
    mOutstanding.fetch_add(1);
    if (mFile.pin == nullptr) {
        Complete(frame.id, Kernel::StatusNoSuchDevice, nullptr);
        return;
    }
    // A frame needs a buffer of its own inside the shared memory.
    if (mMemory == nullptr || frame.extent == 0 || frame.dataUsed > frame.extent ||
        uint64_t(frame.offset) + frame.extent > mMemorySize) {
        // With 4096 bytes mapped, offset 4000 and extent 200 would end at 4200, so the frame is
        // refused. The sum is made in 64 bits so that it cannot wrap.
        Complete(frame.id, Kernel::StatusInvalidParameter, nullptr);
        return;
    }
    // Once the submit succeeds the record belongs to OnFrameComplete, which deletes it, perhaps
    // before SubmitFrame returns. It is touched again here only when the submit fails.
    auto* record = new FrameRecord{this, frame.id};
    Ks::StreamHeader header;
    header.data = mMemory + frame.offset;
    header.frameExtent = frame.extent;
    header.dataUsed = frame.dataUsed;
    header.presentationTime = frame.presentationTime;
    header.optionsFlags = frame.optionsFlags;
    const Kernel::NtStatus status = mFile.pin->SubmitFrame(header, &PinSession::OnFrameComplete, record);
    if (!Kernel::IsSuccess(status)) {
        delete record;
        Complete(frame.id, status, nullptr);
    }
}

void PinSession::OnFrameComplete(void* context, const Ks::StreamHeader& header, Kernel::NtStatus status)
{
    auto* record = static_cast<FrameRecord*>(context);
    record->session->Complete(record->id, status, &header);
    delete record;
}

void PinSession::Complete(uint32_t id, Kernel::NtStatus status, const Ks::StreamHeader* header)
{
    WireCompletion completion;
    completion.id = id;
    completion.status = status;
    // Refused frames have no header, so these fields keep their defaults.
    if (header != nullptr) {
        completion.dataUsed = header->dataUsed;
        completion.optionsFlags = header->optionsFlags;
        completion.presentationTime = header->presentationTime;
        completion.duration = header->duration;
    }
    {
        std::lock_guard guard(mLock);
        mDone.push_back(completion);
    }
    mOutstanding.fetch_sub(1);
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(mWake, &one, sizeof one);
}

std::vector<std::vector<uint8_t>> PinSession::TakeCompletions()
{
    std::deque<WireCompletion> done;
    {
        // Only the swap happens under the lock, so a completing thread does not wait for the
        // encoding.
        std::lock_guard guard(mLock);
        done.swap(mDone);
    }
    std::vector<std::vector<uint8_t>> messages;
    for (const WireCompletion& completion : done)
        messages.push_back(Platform::Posix::EncodeCompletion(completion));
    return messages;
}

} // namespace DriverHost
