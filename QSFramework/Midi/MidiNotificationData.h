#pragma once
// The payloads of the MIDI communication object's notifications: one captured
// message ("NID_MIDI_DATA_CAPTURED"), and a port's connection gained or lost
// ("NID_MIDI_INPUT_CONNECTION_STATUS_CHANGED", "NID_MIDI_OUTPUT_CONNECTION_STATUS_CHANGED").
//
// Captured records are made at the rate MIDI arrives, on the capture thread, so they
// come from a static pool of their own and keep up to four bytes inline: once the pool
// is warm a short message takes nothing from the heap.
//
// Threading: a record is filled by the capture thread before it is handed on and only
// read afterwards; the pool is locked, as the capture thread and the delivery thread
// both use it.
#include <cstdint>

#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/ObjectBase/WideChar.h"
#include "QSFramework/Utilities/Storage/ArrayBuffer.h"
#include "QSFramework/Utilities/Storage/ReuseAllocator.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

class LMidiCaptureNotificationData : public virtual LRefCountedObject,
                                     public PoolAllocated<LMidiCaptureNotificationData, 16, true> {
public:
    using Bytes = ArrayBufferM<4, signed char>;

    // A record from the pool with no bytes and time 0. `source` is the capturing port,
    // not counted.
    static RCPtr<LMidiCaptureNotificationData> Create(LRefCountedObject* source, const WString& deviceName);

    LRefCountedObject* GetSource() const { return mSource; }
    const Bytes& GetBytes() const { return mBytes; }
    const signed char* GetData() const { return mBytes.GetBuffer(); }
    uint32_t GetCount() const { return mBytes.GetCount(); }
    // Replaces the bytes, or appends to them.
    void SetBytes(const uint8_t* bytes, uint32_t count);
    void AppendBytes(const uint8_t* bytes, uint32_t count);
    // Ms since input started for a short message; 0 for a system-exclusive one.
    uint32_t GetTime() const { return mTime; }
    void SetTime(uint32_t time) { mTime = time; }
    const WString& GetDeviceName() const { return mDeviceName; }

    WString ToString() const override;

private:
    friend class LMidiCommBase;

    LMidiCaptureNotificationData(LRefCountedObject* source, const WString& deviceName);

    LRefCountedObject* mSource;
    Bytes mBytes;
    uint32_t mTime = 0;
    WString mDeviceName;
    // The next record in the MIDI object's intake; the intake's own.
    LMidiCaptureNotificationData* mNextInIntake = nullptr;
};
using MidiCaptureDataRCPtr = RCPtr<LMidiCaptureNotificationData>;

class LMidiConnectionStatusChangedNotificationData : public virtual LRefCountedObject {
public:
    // `port` is not counted.
    LMidiConnectionStatusChangedNotificationData(LRefCountedObject* port, const WString& deviceName, int32_t connected)
        : mPort(port), mDeviceName(deviceName), mConnected(connected)
    {
    }

    LRefCountedObject* GetPort() const { return mPort; }
    const WString& GetDeviceName() const { return mDeviceName; }
    // 1 when the port is now connected to a device, 0 when it lost it.
    int32_t GetConnected() const { return mConnected; }

private:
    LRefCountedObject* mPort;
    WString mDeviceName;
    int32_t mConnected;
};

} // namespace QS
