#pragma once
// The ports of the MIDI communication object: an opened system input device
// (LWinmmMidiCapturePort) that turns what the device delivers into captured records
// for its owner, and an opened output device (LWinmmMidiRenderPort) that carries the
// long message in flight. Ports are made, opened and listed by LWinmmMidiComm; when
// the last holder outside lets a port go, it takes itself out of its owner's list.
//
// Threading: Open and Close on the caller's thread, under the owner's port-list lock;
// the device callbacks on the system's thread, where they touch only the port's
// buffers, its pending message and its atomics, and never take the port-list lock.
// A render port's device is opened, closed and used under its device lock, so a sender
// on another thread than the rescan never holds a device that is being closed.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "Platform/Midi.h"
#include "QSFramework/Midi/MidiNotificationData.h"
#include "QSFramework/System/Event.h"

namespace QS {

class LWinmmMidiComm;

class LWinmmMidiCapturePort : public virtual LRefCountedObject {
public:
    // One of the three input buffers given to the device.
    struct MidiCaptureBuffer {
        static constexpr uint32_t kSize = 256;

        MidiCaptureBuffer();
        ~MidiCaptureBuffer();
        MidiCaptureBuffer(const MidiCaptureBuffer&) = delete;
        MidiCaptureBuffer& operator=(const MidiCaptureBuffer&) = delete;

        uint32_t Prepare(Platform::MidiInput* device);
        // Gives the buffer back to the device: 1 when it is prepared on none, else the
        // first failing result or 0.
        uint32_t Requeue();
        void Unprepare();

        Platform::MidiBuffer header;
        uint8_t data[kSize] = {};
        Platform::MidiInput* preparedOn = nullptr;
    };

    // Longest system-exclusive message assembled from the device's buffers; a longer
    // one is dropped whole.
    static constexpr uint32_t kMaxSysExBytes = 64 * 1024;

    // A new, unopened port; null for an empty name or no owner.
    static RCPtr<LWinmmMidiCapturePort> Create(const WString& portName, LWinmmMidiComm* owner);
    ~LWinmmMidiCapturePort() override;

    // Closes, then opens the device the port name selects and gives it the buffers.
    // 0, the system's result of the failing call, or 6 when no device matches.
    uint32_t Open();
    void Close();
    uint32_t Start();
    bool IsOpen() const { return mDevice != nullptr; }
    Platform::MidiInput* GetHandle() const { return mDevice.get(); }
    const WString& GetPortName() const { return mPortName; }
    const WString& GetDeviceName() const { return mDeviceName; }
    bool IsDevicePresent() const;

    Result ReleaseInternalReferences() override;
    WString ToString() const override;

    // The device's callback; `instance` is the port.
    static void MidiInProc(void* instance, Platform::MidiInputEvent event, uintptr_t param1, uintptr_t param2);

private:
    // The owner counts its list's hold on the port as an internal reference.
    friend class LWinmmMidiComm;

    LWinmmMidiCapturePort(const WString& portName, LWinmmMidiComm* owner);

    void OnShortMessage(uint32_t message, uint32_t time);
    void OnBuffer(Platform::MidiBuffer* header, bool error);
    void AppendSysEx(const uint8_t* bytes, int32_t count, bool complete);

    RCPtr<LWinmmMidiComm> mOwnerRCPtr;
    WString mPortName;
    WString mDeviceName;
    std::atomic<bool> mClosing{false};
    std::unique_ptr<Platform::MidiInput> mDevice;
    MidiCaptureBuffer mBuffers[3];
    // The system-exclusive message being assembled; the callback's alone.
    MidiCaptureDataRCPtr mPendingRCPtr;
    // The message being assembled passed the cap: its bytes are dropped up to its end.
    bool mDiscarding = false;
};
using WinmmMidiCapturePortRCPtr = RCPtr<LWinmmMidiCapturePort>;

class LWinmmMidiRenderPort : public virtual LRefCountedObject {
public:
    // A long message handed to the device: its header and its own copy of the bytes,
    // which stay with the port until the device gives them back.
    struct LongMessage {
        Platform::MidiBuffer header;
        std::unique_ptr<uint8_t[]> bytes;
    };

    static RCPtr<LWinmmMidiRenderPort> Create(const WString& portName, LWinmmMidiComm* owner);
    ~LWinmmMidiRenderPort() override;

    // Closes, then opens the device the port name selects. 0, the system's result, or 6.
    uint32_t Open();
    void Close();
    bool IsOpen() const;
    // The device, for a caller that holds the device lock while another thread may open
    // or close the port.
    Platform::MidiOutput* GetHandle() const { return mDevice.get(); }
    [[nodiscard]] std::unique_lock<std::mutex> LockDevice() const { return std::unique_lock<std::mutex>(mDeviceLock); }
    // Counts the closings of an open device: a sender that finds it changed after its
    // wait knows its message was given back unfinished. Under the device lock.
    uint64_t GetOpening() const { return mOpening; }
    const WString& GetPortName() const { return mPortName; }
    const WString& GetDeviceName() const { return mDeviceName; }
    bool IsDevicePresent() const;

    // Green when no long message is in flight.
    TrafficLight& GetCompletionLight() { return mCompletionLight; }
    // Takes the message in flight; the port keeps it until the device is done with it.
    // False while an earlier one is still in flight. Under the device lock, as is:
    bool SetPendingMessage(std::unique_ptr<LongMessage> message);
    // Lets the finished message go; false while the device still owns it.
    bool ReleaseFinishedMessage();

    Result ReleaseInternalReferences() override;
    WString ToString() const override;

    static void MidiOutProc(void* instance, Platform::MidiOutputEvent event, Platform::MidiBuffer* buffer);

private:
    friend class LWinmmMidiComm;

    LWinmmMidiRenderPort(const WString& portName, LWinmmMidiComm* owner);

    WString mPortName;
    WString mDeviceName;
    // Guards mDevice and mOpening; never taken by the device's callback, so a device may
    // be destroyed under it.
    mutable std::mutex mDeviceLock;
    std::unique_ptr<Platform::MidiOutput> mDevice;
    uint64_t mOpening = 0;
    RCPtr<LWinmmMidiComm> mOwnerRCPtr;
    TrafficLight mCompletionLight;
    // The long message in flight and whether the device has given it back; under the
    // pending lock, which the callback takes too.
    std::mutex mPendingLock;
    std::unique_ptr<LongMessage> mPending;
};
using WinmmMidiRenderPortRCPtr = RCPtr<LWinmmMidiRenderPort>;

} // namespace QS
