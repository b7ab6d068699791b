#include "Platform/Posix/Midi/AlsaMidi.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Posix/Graphics/Utf16.h"
#include "Platform/Posix/Midi/AlsaMidiCoding.h"
#include "Platform/Posix/Midi/SysExBufferQueue.h"
#include "Platform/Time.h"

namespace Platform::Posix {

namespace {

// The name our own sequencer clients show to other programs.
constexpr const char* kClientName = "KOLDIVANT MIDI";

constexpr unsigned int kInputCaps = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
constexpr unsigned int kOutputCaps = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// The library writes its errors to stderr unless told otherwise, and a machine
// without a sequencer is an ordinary machine here, not worth a word. The handler is
// the process's; the MIDI devices are its only user of the library.
void SilenceAlsa()
{
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(&IgnoreAlsaError); });
}

struct SequencerCloser {
    void operator()(snd_seq_t* seq) const { snd_seq_close(seq); }
};
using Sequencer = std::unique_ptr<snd_seq_t, SequencerCloser>;

struct PortInfoFree {
    void operator()(snd_seq_port_info_t* info) const { snd_seq_port_info_free(info); }
};
using PortInfo = std::unique_ptr<snd_seq_port_info_t, PortInfoFree>;

struct ClientInfoFree {
    void operator()(snd_seq_client_info_t* info) const { snd_seq_client_info_free(info); }
};
using ClientInfo = std::unique_ptr<snd_seq_client_info_t, ClientInfoFree>;

PortInfo MakePortInfo()
{
    snd_seq_port_info_t* info = nullptr;
    if (snd_seq_port_info_malloc(&info) < 0)
        throw std::bad_alloc();
    return PortInfo(info);
}

ClientInfo MakeClientInfo()
{
    snd_seq_client_info_t* info = nullptr;
    if (snd_seq_client_info_malloc(&info) < 0)
        throw std::bad_alloc();
    return ClientInfo(info);
}

// kMidiOk with a sequencer client of our own; the library says nothing on failure.
uint32_t OpenSequencer(int streams, int mode, Sequencer& seq)
{
    SilenceAlsa();
    snd_seq_t* handle = nullptr;
    if (snd_seq_open(&handle, "default", streams, mode) < 0 || handle == nullptr)
        return kMidiNoDevice;
    seq.reset(handle);
    snd_seq_set_client_name(handle, kClientName);
    return kMidiOk;
}

// One port of another client, as it was when listed.
struct AlsaPort {
    int client = 0;
    int port = 0;
    // The port's own name, such as "Midi Through Port-0": readable, and the same each
    // time the device comes back, unlike the client and port numbers that the
    // sequencer hands out in turn.
    std::string name;
};

// The ports with all of `caps`, by client then port, leaving out the system's client
// (timer and announcements), our own listing client and ports that ask not to be
// offered. Our devices' own ports are never subscribable, so they stay out too.
std::vector<AlsaPort> ListPorts(snd_seq_t* seq, unsigned int caps)
{
    std::vector<AlsaPort> ports;
    const int self = snd_seq_client_id(seq);
    ClientInfo client = MakeClientInfo();
    PortInfo port = MakePortInfo();
    snd_seq_client_info_set_client(client.get(), -1);
    while (snd_seq_query_next_client(seq, client.get()) >= 0) {
        const int id = snd_seq_client_info_get_client(client.get());
        if (id == SND_SEQ_CLIENT_SYSTEM || id == self)
            continue;
        snd_seq_port_info_set_client(port.get(), id);
        snd_seq_port_info_set_port(port.get(), -1);
        while (snd_seq_query_next_port(seq, port.get()) >= 0) {
            const unsigned int portCaps = snd_seq_port_info_get_capability(port.get());
            if ((portCaps & caps) != caps || (portCaps & SND_SEQ_PORT_CAP_NO_EXPORT) != 0)
                continue;
            ports.push_back({id, snd_seq_port_info_get_port(port.get()), snd_seq_port_info_get_name(port.get())});
        }
    }
    return ports;
}

// The device's port is present when its address still holds a port of its name: the
// sequencer reuses the numbers of clients that have gone.
bool PortPresent(snd_seq_t* seq, const AlsaPort& device)
{
    PortInfo info = MakePortInfo();
    if (snd_seq_get_any_port_info(seq, device.client, device.port, info.get()) < 0)
        return false;
    return device.name == snd_seq_port_info_get_name(info.get());
}

// Wakes a device's thread from its poll.
class Wakeup {
public:
    Wakeup() : mFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~Wakeup()
    {
        if (mFd >= 0)
            close(mFd);
    }
    Wakeup(const Wakeup&) = delete;
    Wakeup& operator=(const Wakeup&) = delete;

    bool Valid() const { return mFd >= 0; }
    int Fd() const { return mFd; }
    void Signal() const
    {
        const uint64_t one = 1;
        // Only fails when the counter is full, and then the thread wakes anyway.
        [[maybe_unused]] const ssize_t written = write(mFd, &one, sizeof one);
    }
    void Clear() const
    {
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t read = ::read(mFd, &count, sizeof count);
    }

private:
    int mFd;
};

// Our end of a connection with a device's port: a client and port of our own in a
// client of their own, connected one way, and the presence test on the device's port.
// The client is used from the device's thread and the owner's, under the lock.
class AlsaConnection {
public:
    enum class Way { FromDevice, ToDevice };

    AlsaConnection(AlsaPort device, Way way) : mDevice(std::move(device)), mWay(way) {}
    ~AlsaConnection()
    {
        if (!mSeq || mPort < 0)
            return;
        // Fails harmlessly when the device has gone and took the subscription along.
        if (mWay == Way::FromDevice)
            snd_seq_disconnect_from(mSeq.get(), mPort, mDevice.client, mDevice.port);
        else
            snd_seq_disconnect_to(mSeq.get(), mPort, mDevice.client, mDevice.port);
    }
    AlsaConnection(const AlsaConnection&) = delete;
    AlsaConnection& operator=(const AlsaConnection&) = delete;

    uint32_t Open(int mode)
    {
        const bool from = mWay == Way::FromDevice;
        const uint32_t result = OpenSequencer(from ? SND_SEQ_OPEN_INPUT : SND_SEQ_OPEN_OUTPUT, mode, mSeq);
        if (result != kMidiOk)
            return result;
        // Not subscribable by others and not offered in listings: it is this device's
        // end of the connection only.
        const unsigned int caps = (from ? SND_SEQ_PORT_CAP_WRITE : SND_SEQ_PORT_CAP_READ) | SND_SEQ_PORT_CAP_NO_EXPORT;
        mPort = snd_seq_create_simple_port(mSeq.get(), kClientName, caps,
                                           SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        if (mPort < 0)
            return kMidiError;
        const int connected = from ? snd_seq_connect_from(mSeq.get(), mPort, mDevice.client, mDevice.port)
                                   : snd_seq_connect_to(mSeq.get(), mPort, mDevice.client, mDevice.port);
        return connected < 0 ? kMidiNoDevice : kMidiOk;
    }

    uint32_t GetName(std::u16string& name)
    {
        std::lock_guard<std::mutex> lock(mLock);
        if (!Present())
            return kMidiNoDevice;
        name = Imaging::Utf8ToUtf16(mDevice.name);
        return kMidiOk;
    }

    // With the lock held.
    bool Present() { return PortPresent(mSeq.get(), mDevice); }

    std::mutex& Lock() { return mLock; }
    snd_seq_t* Seq() const { return mSeq.get(); }
    int Port() const { return mPort; }

private:
    const AlsaPort mDevice;
    const Way mWay;
    Sequencer mSeq;
    int mPort = -1;
    std::mutex mLock;
};

// An input device: a port of our own, subscribed to the device's port, in a client of
// its own whose events a thread of the device reads and delivers.
class AlsaMidiInput final : public MidiInput {
public:
    AlsaMidiInput(AlsaPort device, MidiInputCallback callback, void* instance)
        : MidiInput(callback, instance), mConnection(std::move(device), AlsaConnection::Way::FromDevice)
    {
    }

    ~AlsaMidiInput() override
    {
        if (mThread.joinable()) {
            {
                std::lock_guard<std::mutex> lock(mCommandLock);
                mClosing = true;
            }
            mWakeup.Signal();
            mThread.join();
        }
    }

    uint32_t Open()
    {
        if (!mWakeup.Valid())
            return kMidiError;
        const uint32_t result = mConnection.Open(SND_SEQ_NONBLOCK);
        if (result != kMidiOk)
            return result;
        mThread = std::thread([this] { Run(); });
        return kMidiOk;
    }

    uint32_t GetName(std::u16string& name) override { return mConnection.GetName(name); }

    uint32_t Start() override
    {
        mStartMs.store(MonotonicMilliseconds());
        mStarted.store(true);
        return kMidiOk;
    }

    uint32_t Stop() override
    {
        mStarted.store(false);
        return kMidiOk;
    }

    uint32_t Reset() override
    {
        mStarted.store(false);
        std::unique_lock<std::mutex> lock(mCommandLock);
        // From a callback, or with no thread left to ask, the buffers go back here.
        if (std::this_thread::get_id() == mThreadId.load() || mThreadEnded) {
            lock.unlock();
            GiveBackAll();
            return kMidiOk;
        }
        const uint64_t ticket = ++mResetsAsked;
        mWakeup.Signal();
        mCommandDone.wait(lock, [&] { return mResetsDone >= ticket || mThreadEnded; });
        if (mResetsDone < ticket) {
            lock.unlock();
            GiveBackAll();
        }
        return kMidiOk;
    }

protected:
    uint32_t DoAddBuffer(MidiBuffer& buffer) override
    {
        mBuffers.Queue(buffer);
        return kMidiOk;
    }

private:
    void Run()
    {
        mThreadId.store(std::this_thread::get_id());
        try {
            Notify(MidiInputEvent::Open);
            std::vector<pollfd> fds = PollDescriptors();
            for (;;) {
                if (RunCommands())
                    break;
                if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
                    break;
                if ((fds[0].revents & POLLIN) != 0)
                    mWakeup.Clear();
                ReadEvents();
            }
        } catch (...) {
            // Nothing leaves the device's thread; the owner still gets its buffers and
            // the close below.
        }
        try {
            GiveBackAll();
            Notify(MidiInputEvent::Close);
        } catch (...) {
        }
        // A reset asked for from now on gives the buffers back on its caller's thread.
        std::lock_guard<std::mutex> lock(mCommandLock);
        mThreadEnded = true;
        mCommandDone.notify_all();
    }

    // The wakeup first, then the sequencer's own.
    std::vector<pollfd> PollDescriptors()
    {
        std::lock_guard<std::mutex> lock(mConnection.Lock());
        const int count = snd_seq_poll_descriptors_count(mConnection.Seq(), POLLIN);
        std::vector<pollfd> fds(1 + static_cast<size_t>(count > 0 ? count : 0));
        fds[0] = {mWakeup.Fd(), POLLIN, 0};
        if (count > 0)
            snd_seq_poll_descriptors(mConnection.Seq(), fds.data() + 1, static_cast<unsigned int>(count), POLLIN);
        return fds;
    }

    // Runs the resets asked for; true once the device is closing.
    bool RunCommands()
    {
        std::unique_lock<std::mutex> lock(mCommandLock);
        if (mResetsDone < mResetsAsked) {
            const uint64_t asked = mResetsAsked;
            lock.unlock();
            GiveBackAll();
            lock.lock();
            mResetsDone = asked;
            mCommandDone.notify_all();
        }
        return mClosing;
    }

    void ReadEvents()
    {
        for (;;) {
            std::span<const uint8_t> bytes;
            bool sysEx = false;
            {
                std::lock_guard<std::mutex> lock(mConnection.Lock());
                snd_seq_event_t* event = nullptr;
                const int read = snd_seq_event_input(mConnection.Seq(), &event);
                // An overrun lost events in the kernel; what follows is still good.
                if (read == -ENOSPC)
                    continue;
                if (read < 0 || event == nullptr)
                    return;
                if (!mStarted.load() || !mCoding.Decode(*event, bytes))
                    continue;
                sysEx = event->type == SND_SEQ_EVENT_SYSEX;
            }
            // The decoded bytes stay with the coder, which only this thread uses.
            if (sysEx)
                FillBuffers(bytes);
            else
                DeliverShort(bytes);
        }
    }

    void DeliverShort(std::span<const uint8_t> bytes)
    {
        const auto time = static_cast<uint32_t>(MonotonicMilliseconds() - mStartMs.load());
        uint32_t message = 0;
        while (const size_t used = AlsaMidiCoding::NextShortMessage(bytes, message)) {
            Notify(MidiInputEvent::Data, message, time);
            bytes = bytes.subspan(used);
        }
    }

    // Bytes of a message may come in several events, and one event may carry the end
    // of one message and more, so the buffer holding an F7 goes back at that byte.
    void FillBuffers(std::span<const uint8_t> bytes)
    {
        while (!bytes.empty()) {
            const auto end = std::find(bytes.begin(), bytes.end(), uint8_t{0xF7});
            const bool ends = end != bytes.end();
            const size_t count = ends ? static_cast<size_t>(end - bytes.begin()) + 1 : bytes.size();
            mFilled.clear();
            mBuffers.Append(bytes.first(count), ends, mFilled);
            for (MidiBuffer* buffer : mFilled)
                GiveBack(*buffer, false);
            bytes = bytes.subspan(count);
        }
    }

    void GiveBackAll()
    {
        std::vector<MidiBuffer*> queued;
        mBuffers.TakeAll(queued);
        for (MidiBuffer* buffer : queued)
            GiveBack(*buffer, false);
    }

    AlsaConnection mConnection;
    AlsaMidiCoding mCoding;
    Wakeup mWakeup;

    std::atomic<bool> mStarted{false};
    std::atomic<uint64_t> mStartMs{0};

    SysExBufferQueue mBuffers;
    // The thread's list of buffers to give back, kept to spare the heap.
    std::vector<MidiBuffer*> mFilled;

    std::mutex mCommandLock;
    std::condition_variable mCommandDone;
    uint64_t mResetsAsked = 0;
    uint64_t mResetsDone = 0;
    bool mClosing = false;
    bool mThreadEnded = false;

    std::atomic<std::thread::id> mThreadId{};
    std::thread mThread;
};

// An output device: a port of our own, connected to the device's port, in a client of
// its own. Short messages go out at once from the caller; a long message goes out on
// the device's thread, which reports it done once the client's output is drained.
class AlsaMidiOutput final : public MidiOutput {
public:
    AlsaMidiOutput(AlsaPort device, MidiOutputCallback callback, void* instance)
        : MidiOutput(callback, instance), mConnection(std::move(device), AlsaConnection::Way::ToDevice)
    {
    }

    ~AlsaMidiOutput() override
    {
        if (mThread.joinable()) {
            {
                std::lock_guard<std::mutex> lock(mPendingLock);
                mClosing = true;
            }
            mPendingChanged.notify_all();
            mThread.join();
        }
    }

    uint32_t Open()
    {
        // Blocking, so a send waits for room in the sequencer instead of failing.
        const uint32_t result = mConnection.Open(0);
        if (result != kMidiOk)
            return result;
        mThread = std::thread([this] { Run(); });
        return kMidiOk;
    }

    uint32_t GetName(std::u16string& name) override { return mConnection.GetName(name); }

    uint32_t SendShort(uint32_t message) override
    {
        try {
            std::lock_guard<std::mutex> lock(mConnection.Lock());
            snd_seq_event_t event;
            if (!mShortCoding.EncodeShort(message, event))
                return kMidiInvalidParameter;
            // Events to a port that has gone vanish without a word, so ask first.
            if (!mConnection.Present())
                return kMidiNoDevice;
            Address(event);
            return snd_seq_event_output_direct(mConnection.Seq(), &event) < 0 ? kMidiError : kMidiOk;
        } catch (const std::bad_alloc&) {
            return kMidiNoMemory;
        } catch (...) {
            return kMidiError;
        }
    }

protected:
    uint32_t DoSendLong(MidiBuffer& buffer) override
    {
        try {
            {
                std::lock_guard<std::mutex> lock(mConnection.Lock());
                if (!mConnection.Present())
                    return kMidiNoDevice;
            }
            std::lock_guard<std::mutex> lock(mPendingLock);
            if (mPending != nullptr)
                return kMidiNotReady;
            mPending = &buffer;
        } catch (const std::bad_alloc&) {
            return kMidiNoMemory;
        }
        mPendingChanged.notify_all();
        return kMidiOk;
    }

private:
    void Run()
    {
        try {
            Notify(MidiOutputEvent::Open);
            std::unique_lock<std::mutex> lock(mPendingLock);
            for (;;) {
                mPendingChanged.wait(lock, [&] { return mPending != nullptr || mClosing; });
                if (mPending == nullptr)
                    break;
                MidiBuffer* buffer = mPending;
                // Closing gives back a message not yet begun, as a reset would.
                const bool send = !mClosing;
                lock.unlock();
                if (send)
                    SendBuffer(*buffer);
                lock.lock();
                mPending = nullptr;
                lock.unlock();
                Finished(*buffer);
                lock.lock();
            }
        } catch (...) {
            // Nothing leaves the device's thread.
        }
        Notify(MidiOutputEvent::Close);
    }

    void SendBuffer(const MidiBuffer& buffer)
    {
        std::lock_guard<std::mutex> lock(mConnection.Lock());
        std::span<const uint8_t> bytes(buffer.data, buffer.length);
        snd_seq_event_t event;
        size_t used = 0;
        while (!bytes.empty()) {
            const bool complete = mLongCoding.EncodeLong(bytes, used, event);
            bytes = bytes.subspan(used);
            if (!complete)
                break;
            Address(event);
            // A device that went away mid-message takes nothing more; the message is
            // still given back, as a finished one.
            if (snd_seq_event_output(mConnection.Seq(), &event) < 0)
                break;
        }
        snd_seq_drain_output(mConnection.Seq());
    }

    void Address(snd_seq_event_t& event) const
    {
        snd_seq_ev_set_source(&event, mConnection.Port());
        snd_seq_ev_set_subs(&event);
        snd_seq_ev_set_direct(&event);
    }

    // Shared by senders of short messages, the thread and the name query.
    AlsaConnection mConnection;
    // A short message must not disturb a system-exclusive message that the long coder
    // holds unfinished between long messages.
    AlsaMidiCoding mShortCoding;
    AlsaMidiCoding mLongCoding;

    std::mutex mPendingLock;
    std::condition_variable mPendingChanged;
    MidiBuffer* mPending = nullptr;
    bool mClosing = false;

    std::thread mThread;
};

class AlsaMidiSystem final : public MidiSystem {
public:
    uint32_t InputCount() override { return static_cast<uint32_t>(List(kInputCaps).size()); }

    uint32_t GetInputName(uint32_t index, std::u16string& name) override
    {
        return GetName(kInputCaps, index, name);
    }

    uint32_t OpenInput(uint32_t index, MidiInputCallback callback, void* instance,
                       std::unique_ptr<MidiInput>& input) override
    {
        return Open<AlsaMidiInput>(kInputCaps, index, callback, instance, input);
    }

    uint32_t OutputCount() override { return static_cast<uint32_t>(List(kOutputCaps).size()); }

    uint32_t GetOutputName(uint32_t index, std::u16string& name) override
    {
        return GetName(kOutputCaps, index, name);
    }

    uint32_t OpenOutput(uint32_t index, MidiOutputCallback callback, void* instance,
                        std::unique_ptr<MidiOutput>& output) override
    {
        return Open<AlsaMidiOutput>(kOutputCaps, index, callback, instance, output);
    }

private:
    // What is present now; nothing where the machine has no sequencer. The client is
    // opened on the first listing and kept; until one opens, each listing tries again.
    std::vector<AlsaPort> List(unsigned int caps)
    {
        try {
            std::lock_guard<std::mutex> lock(mLock);
            if (!mSeq && OpenSequencer(SND_SEQ_OPEN_OUTPUT, SND_SEQ_NONBLOCK, mSeq) != kMidiOk)
                return {};
            return ListPorts(mSeq.get(), caps);
        } catch (...) {
            return {};
        }
    }

    uint32_t GetName(unsigned int caps, uint32_t index, std::u16string& name)
    {
        const std::vector<AlsaPort> ports = List(caps);
        if (index >= ports.size())
            return kMidiBadDeviceId;
        try {
            name = Imaging::Utf8ToUtf16(ports[index].name);
        } catch (...) {
            return kMidiNoMemory;
        }
        return kMidiOk;
    }

    template <class Device, class Callback, class Opened>
    uint32_t Open(unsigned int caps, uint32_t index, Callback callback, void* instance, std::unique_ptr<Opened>& opened)
    {
        try {
            std::vector<AlsaPort> ports = List(caps);
            if (index >= ports.size())
                return kMidiBadDeviceId;
            auto device = std::make_unique<Device>(std::move(ports[index]), callback, instance);
            const uint32_t result = device->Open();
            if (result == kMidiOk)
                opened = std::move(device);
            return result;
        } catch (const std::bad_alloc&) {
            return kMidiNoMemory;
        } catch (...) {
            return kMidiError;
        }
    }

    std::mutex mLock;
    Sequencer mSeq;
};

} // namespace

std::unique_ptr<MidiSystem> MakeAlsaMidiSystem() { return std::make_unique<AlsaMidiSystem>(); }

} // namespace Platform::Posix
