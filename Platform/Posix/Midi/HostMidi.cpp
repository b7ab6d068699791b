#include "Platform/Posix/Midi/HostMidi.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/DeviceIo.h"
#include "Platform/Posix/LittleEndian.h"
#include "Platform/Posix/Midi/HostMidiPorts.h"
#include "Platform/Posix/Midi/MidiStreamCutter.h"
#include "Platform/Posix/Midi/PlainMidiFrame.h"
#include "Platform/Posix/Midi/SysExBufferQueue.h"
#include "Platform/StreamPin.h"
#include "Platform/Time.h"

namespace Platform::Posix {

namespace {

constexpr uint32_t kFrameHeader = kPlainMidiHeader;
// The driver fills a capture frame with at most this much MIDI.
constexpr uint32_t kCaptureData = 256;
constexpr uint32_t kCaptureFrame = kFrameHeader + kCaptureData;
constexpr uint32_t kCaptureFrames = 32;
// Render frames: small ones for short messages, and the driver's render frame size
// for long messages, a message longer than one frame going out in several.
constexpr uint32_t kShortFrame = 16;
constexpr uint32_t kShortFrames = 32;
constexpr uint32_t kLongFrame = 8192;
constexpr uint32_t kLongFrames = 4;
constexpr uint32_t kLongFirstId = kShortFrames;
constexpr uint32_t kLongOffset = kShortFrames * kShortFrame;
// An input's thread waits for frames until its requests interrupt the wait; it still
// ends now and then, so a pin that stops answering without closing is looked at.
constexpr int kCaptureSliceMs = 1000;
// An output's thread only waits while a long message is out, in slices this long,
// looking at callers who want the pin in between.
constexpr int kRenderSliceMs = 5;
// How long a short message waits for a render frame to come free.
constexpr uint64_t kShortFrameWaitMs = 2000;

constexpr int32_t kStatusDeviceNotConnected = static_cast<int32_t>(0xC000009D);

uint32_t ResultOfOpen(int32_t status)
{
    if (status == kDeviceIoNoSuchDevice || status == kDeviceIoNotConnected || status == kStatusDeviceNotConnected)
        return kMidiNoDevice;
    return kMidiError;
}

// A filter and one of its plain-MIDI pins, opened and running.
struct OpenPin {
    DeviceHandle filter;
    StreamPin pin;

    uint32_t Open(const HostMidiPort& port, uint32_t pinId, size_t memory)
    {
        int32_t status = filter.Open(port.path);
        if (status < 0)
            return ResultOfOpen(status);
        // The interface may have been published anew since it was listed.
        if (CurrentIdentity(port.path) != port.identity)
            return kMidiNoDevice;
        status = filter.CreatePin(PlainMidiConnect(pinId), pin);
        if (status < 0)
            return ResultOfOpen(status);
        status = pin.MapBuffer(memory);
        return status < 0 ? ResultOfOpen(status) : kMidiOk;
    }

    bool SetState(uint32_t state)
    {
        uint8_t data[4];
        WriteU32(data, state);
        return pin.Control(kKsPropertyCode, PinStateRequest(true), data).Succeeded();
    }

    bool Alive()
    {
        uint8_t data[4] = {};
        return pin.Control(kKsPropertyCode, PinStateRequest(false), data).Succeeded();
    }
};

// Input: a capture pin kept running with its frames queued. The device's thread is
// the only one that touches the pin once it is open; it cuts what the frames bring
// into messages and delivers them while the input is started.
class HostMidiInput final : public MidiInput, private MidiStreamCutter::Sink {
public:
    HostMidiInput(HostMidiPort port, MidiInputCallback callback, void* instance)
        : MidiInput(callback, instance), mPort(std::move(port))
    {
    }

    ~HostMidiInput() override
    {
        {
            std::lock_guard guard(mRequestLock);
            mClosing = true;
        }
        mRequested.notify_all();
        mOpen.pin.Interrupt();
        if (mThread.joinable())
            mThread.join();
        mOpen.pin.Close();
        mOpen.filter.Close();
    }

    uint32_t Open()
    {
        const uint32_t result = mOpen.Open(mPort, *mPort.capturePin, size_t(kCaptureFrames) * kCaptureFrame);
        if (result != kMidiOk)
            return result;
        // A stopped pin refuses frames: it runs first.
        if (!mOpen.SetState(kPinStateRun))
            return kMidiNoDevice;
        for (uint32_t frame = 0; frame < kCaptureFrames; ++frame)
            if (mOpen.pin.Submit(frame, frame * kCaptureFrame, kCaptureFrame, 0) < 0)
                return kMidiNoDevice;
        mThread = std::thread([this] { Run(); });
        return kMidiOk;
    }

    uint32_t GetName(std::u16string& name) override
    {
        if (mGone.load() || CurrentIdentity(mPort.path) != mPort.identity)
            return kMidiNoDevice;
        name = mPort.name;
        return kMidiOk;
    }

    uint32_t Start() override
    {
        std::lock_guard guard(mDeliveryLock);
        if (!mStarted) {
            mStarted = true;
            mRestarted = true;
            mStartMs = MonotonicMilliseconds();
        }
        return kMidiOk;
    }

    uint32_t Stop() override
    {
        // Once this returns no message is being delivered, and none will be.
        std::lock_guard guard(mDeliveryLock);
        mStarted = false;
        return kMidiOk;
    }

    uint32_t Reset() override
    {
        Stop();
        if (std::this_thread::get_id() == mThreadId.load()) {
            GiveBackAll();
            return kMidiOk;
        }
        std::unique_lock guard(mRequestLock);
        const uint64_t ticket = ++mResetsAsked;
        mRequested.notify_all();
        mOpen.pin.Interrupt();
        mRequested.wait(guard, [&] { return mResetsDone >= ticket; });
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
        // Kept apart from mThread, which the opener may still be assigning.
        mThreadId.store(std::this_thread::get_id());
        Notify(MidiInputEvent::Open);
        for (;;) {
            {
                std::unique_lock guard(mRequestLock);
                // Once the device has gone there is nothing to wait for on the pin.
                if (mGone.load())
                    mRequested.wait(guard, [&] { return mClosing || mResetsAsked > mResetsDone; });
                if (mResetsAsked > mResetsDone) {
                    const uint64_t asked = mResetsAsked;
                    guard.unlock();
                    GiveBackAll();
                    guard.lock();
                    mResetsDone = asked;
                    mRequested.notify_all();
                }
                if (mClosing)
                    break;
            }
            if (!mGone.load())
                Receive();
        }
        // Buffers still queued come back before the device closes.
        GiveBackAll();
        Notify(MidiInputEvent::Close);
    }

    void Receive()
    {
        StreamFrameCompletion done;
        const uint64_t began = MonotonicMilliseconds();
        if (!mOpen.pin.WaitCompletion(done, kCaptureSliceMs)) {
            // A wait that ends early was interrupted for a request or found the pin's
            // connection gone.
            if (MonotonicMilliseconds() - began < kCaptureSliceMs / 2 && !RequestPending() && !mOpen.Alive())
                mGone.store(true);
            return;
        }
        if (done.status < 0 || done.id >= kCaptureFrames) {
            // The driver hands frames back unfilled when the device goes.
            if (done.status == kStatusDeviceNotConnected || CurrentIdentity(mPort.path) != mPort.identity)
                mGone.store(true);
            else
                Requeue(done.id);
            return;
        }
        const std::span<const uint8_t> frame = mOpen.pin.Buffer().subspan(size_t(done.id) * kCaptureFrame, kCaptureFrame);
        const std::span<const uint8_t> bytes = PlainMidiFrameBytes(frame, done.dataUsed);
        if (!bytes.empty())
            Deliver(bytes);
        Requeue(done.id);
    }

    bool RequestPending()
    {
        std::lock_guard guard(mRequestLock);
        return mClosing || mResetsAsked > mResetsDone;
    }

    void Requeue(uint32_t id)
    {
        if (id < kCaptureFrames && mOpen.pin.Submit(id, id * kCaptureFrame, kCaptureFrame, 0) < 0)
            mGone.store(true);
    }

    void Deliver(std::span<const uint8_t> bytes)
    {
        std::lock_guard guard(mDeliveryLock);
        if (!mStarted)
            return;
        if (mRestarted) {
            // What was cut before the stop does not run on into what comes now.
            mRestarted = false;
            mCutter.Interrupt(*this);
        }
        mCutter.Cut(bytes, *this);
    }

    void OnShortMessage(uint32_t message) override
    {
        Notify(MidiInputEvent::Data, message, uintptr_t(MonotonicMilliseconds() - mStartMs));
    }

    void OnSysEx(std::span<const uint8_t> bytes, bool ends) override
    {
        mFilled.clear();
        mBuffers.Append(bytes, ends, mFilled);
        for (MidiBuffer* buffer : mFilled)
            GiveBack(*buffer, false);
    }

    void GiveBackAll()
    {
        std::vector<MidiBuffer*> queued;
        mBuffers.TakeAll(queued);
        for (MidiBuffer* buffer : queued)
            GiveBack(*buffer, false);
    }

    const HostMidiPort mPort;
    OpenPin mOpen;
    std::thread mThread;
    std::atomic<std::thread::id> mThreadId{};
    std::atomic<bool> mGone{false};

    // Held while messages are delivered; re-entrant, since a callback may stop its
    // own input.
    std::recursive_mutex mDeliveryLock;
    bool mStarted = false;
    bool mRestarted = false;
    uint64_t mStartMs = 0;
    MidiStreamCutter mCutter;
    SysExBufferQueue mBuffers;
    std::vector<MidiBuffer*> mFilled; // the device's thread's, kept for its capacity

    std::mutex mRequestLock;
    std::condition_variable mRequested;
    bool mClosing = false;
    uint64_t mResetsAsked = 0;
    uint64_t mResetsDone = 0;
};

// Output: a render pin, one frame per short message and as many as a long message
// needs. A long message's frames are fed and collected on the device's thread, which
// reports it done once the driver has handed back its last frame.
class HostMidiOutput final : public MidiOutput {
public:
    HostMidiOutput(HostMidiPort port, MidiOutputCallback callback, void* instance)
        : MidiOutput(callback, instance), mPort(std::move(port))
    {
        mShortFree.fill(true);
    }

    ~HostMidiOutput() override
    {
        {
            std::unique_lock guard = TakePin();
            mClosing = true;
        }
        mWake.notify_all();
        if (mThread.joinable())
            mThread.join();
        mOpen.pin.Close();
        mOpen.filter.Close();
    }

    uint32_t Open()
    {
        const uint32_t result = mOpen.Open(mPort, *mPort.renderPin, kLongOffset + size_t(kLongFrames) * kLongFrame);
        if (result != kMidiOk)
            return result;
        if (!mOpen.SetState(kPinStateRun))
            return kMidiNoDevice;
        mThread = std::thread([this] { Run(); });
        return kMidiOk;
    }

    uint32_t GetName(std::u16string& name) override
    {
        if (!Present())
            return kMidiNoDevice;
        name = mPort.name;
        return kMidiOk;
    }

    uint32_t SendShort(uint32_t message) override
    {
        if (!Present())
            return kMidiNoDevice;
        const uint8_t bytes[3] = {uint8_t(message), uint8_t(message >> 8), uint8_t(message >> 16)};
        const uint32_t length = MidiShortMessageLength(bytes[0]);
        std::unique_lock guard = TakePin();
        const uint64_t deadline = MonotonicMilliseconds() + kShortFrameWaitMs;
        uint32_t slot = FreeShortSlot();
        while (slot == kShortFrames && !mGone.load() && MonotonicMilliseconds() < deadline) {
            CollectOne(kRenderSliceMs);
            slot = FreeShortSlot();
        }
        if (mGone.load())
            return kMidiNoDevice;
        if (slot == kShortFrames)
            return kMidiNotReady;
        const uint32_t used =
            WritePlainMidiFrame(mOpen.pin.Buffer().subspan(size_t(slot) * kShortFrame, kShortFrame), {bytes, length});
        if (mOpen.pin.Submit(slot, slot * kShortFrame, kShortFrame, used) < 0) {
            mGone.store(true);
            return kMidiNoDevice;
        }
        mShortFree[slot] = false;
        return kMidiOk;
    }

protected:
    uint32_t DoSendLong(MidiBuffer& buffer) override
    {
        if (!Present())
            return kMidiNoDevice;
        {
            std::unique_lock guard = TakePin();
            if (mLong != nullptr)
                return kMidiNotReady;
            mLong = &buffer;
            mLongSent = 0;
            FeedLong();
        }
        mWake.notify_all();
        return kMidiOk;
    }

private:
    bool Present() { return !mGone.load() && CurrentIdentity(mPort.path) == mPort.identity; }

    // The device's thread waits for frames in a loop and would take mPinLock straight
    // back each time; a caller that wants the pin says so first, and the thread steps
    // aside until it has had its turn.
    std::unique_lock<std::mutex> TakePin()
    {
        mWanting.fetch_add(1);
        std::unique_lock guard(mPinLock);
        mWanting.fetch_sub(1);
        mWake.notify_all();
        return guard;
    }

    uint32_t FreeShortSlot() const
    {
        for (uint32_t slot = 0; slot < kShortFrames; ++slot)
            if (mShortFree[slot])
                return slot;
        return kShortFrames;
    }

    // Under mPinLock: the next parts of the long message into the free long frames.
    void FeedLong()
    {
        for (uint32_t frame = 0; frame < kLongFrames && mLong != nullptr && mLongSent < mLong->length; ++frame) {
            if (mLongBusy[frame])
                continue;
            const uint32_t count = std::min(mLong->length - mLongSent, kLongFrame - kFrameHeader);
            const uint32_t used =
                WritePlainMidiFrame(mOpen.pin.Buffer().subspan(kLongOffset + size_t(frame) * kLongFrame, kLongFrame),
                                    {mLong->data + mLongSent, count});
            if (mOpen.pin.Submit(kLongFirstId + frame, kLongOffset + frame * kLongFrame, kLongFrame, used) < 0) {
                mGone.store(true);
                return;
            }
            mLongBusy[frame] = true;
            mLongSent += count;
        }
    }

    // Under mPinLock: takes one completion, waiting at most `timeoutMs`.
    void CollectOne(int timeoutMs)
    {
        StreamFrameCompletion done;
        const uint64_t began = MonotonicMilliseconds();
        if (!mOpen.pin.WaitCompletion(done, timeoutMs)) {
            if (MonotonicMilliseconds() - began < uint64_t(timeoutMs) / 2 && !mOpen.Alive())
                mGone.store(true);
            return;
        }
        if (done.id < kShortFrames)
            mShortFree[done.id] = true;
        else if (done.id - kLongFirstId < kLongFrames)
            mLongBusy[done.id - kLongFirstId] = false;
        // The driver hands frames back with an error once the device has gone.
        if (done.status == kStatusDeviceNotConnected ||
            (done.status < 0 && CurrentIdentity(mPort.path) != mPort.identity))
            mGone.store(true);
    }

    bool LongInFlight() const { return std::any_of(mLongBusy.begin(), mLongBusy.end(), [](bool busy) { return busy; }); }

    void Run()
    {
        Notify(MidiOutputEvent::Open);
        std::unique_lock guard(mPinLock);
        for (;;) {
            mWake.wait(guard, [&] { return mWanting.load() == 0 && (mClosing || mLong != nullptr); });
            if (mClosing)
                break;
            if (!mGone.load()) {
                CollectOne(kRenderSliceMs);
                FeedLong();
            }
            // A device that has gone hands nothing back: the message is finished with.
            if (mGone.load() || (mLongSent >= mLong->length && !LongInFlight())) {
                MidiBuffer* finished = mLong;
                mLong = nullptr;
                guard.unlock();
                Finished(*finished);
                guard.lock();
            }
        }
        // Closing gives back an unfinished message.
        MidiBuffer* unfinished = mLong;
        mLong = nullptr;
        guard.unlock();
        if (unfinished != nullptr)
            Finished(*unfinished);
        Notify(MidiOutputEvent::Close);
    }

    const HostMidiPort mPort;
    OpenPin mOpen;
    std::thread mThread;
    std::atomic<bool> mGone{false};

    // Guards the pin and everything below.
    std::mutex mPinLock;
    std::condition_variable mWake;
    std::atomic<int> mWanting{0};
    bool mClosing = false;
    std::array<bool, kShortFrames> mShortFree{};
    std::array<bool, kLongFrames> mLongBusy{};
    MidiBuffer* mLong = nullptr;
    uint32_t mLongSent = 0;
};

class HostMidiSystem final : public MidiSystem {
public:
    uint32_t InputCount() override { return uint32_t(Inputs().size()); }

    uint32_t GetInputName(uint32_t index, std::u16string& name) override
    {
        const std::vector<HostMidiPort> inputs = Inputs();
        if (index >= inputs.size())
            return kMidiBadDeviceId;
        name = inputs[index].name;
        return kMidiOk;
    }

    uint32_t OpenInput(uint32_t index, MidiInputCallback callback, void* instance,
                       std::unique_ptr<MidiInput>& input) override
    {
        std::vector<HostMidiPort> inputs = Inputs();
        if (index >= inputs.size())
            return kMidiBadDeviceId;
        auto device = std::make_unique<HostMidiInput>(std::move(inputs[index]), callback, instance);
        const uint32_t result = device->Open();
        if (result == kMidiOk)
            input = std::move(device);
        return result;
    }

    uint32_t OutputCount() override { return uint32_t(Outputs().size()); }

    uint32_t GetOutputName(uint32_t index, std::u16string& name) override
    {
        const std::vector<HostMidiPort> outputs = Outputs();
        if (index >= outputs.size())
            return kMidiBadDeviceId;
        name = outputs[index].name;
        return kMidiOk;
    }

    uint32_t OpenOutput(uint32_t index, MidiOutputCallback callback, void* instance,
                        std::unique_ptr<MidiOutput>& output) override
    {
        std::vector<HostMidiPort> outputs = Outputs();
        if (index >= outputs.size())
            return kMidiBadDeviceId;
        auto device = std::make_unique<HostMidiOutput>(std::move(outputs[index]), callback, instance);
        const uint32_t result = device->Open();
        if (result == kMidiOk)
            output = std::move(device);
        return result;
    }

private:
    std::vector<HostMidiPort> Inputs()
    {
        std::vector<HostMidiPort> ports = mPorts.List();
        std::erase_if(ports, [](const HostMidiPort& port) { return !port.capturePin; });
        return ports;
    }

    std::vector<HostMidiPort> Outputs()
    {
        std::vector<HostMidiPort> ports = mPorts.List();
        std::erase_if(ports, [](const HostMidiPort& port) { return !port.renderPin; });
        return ports;
    }

    HostMidiPortList mPorts;
};

} // namespace

std::unique_ptr<MidiSystem> MakeHostMidiSystem() { return std::make_unique<HostMidiSystem>(); }

} // namespace Platform::Posix
