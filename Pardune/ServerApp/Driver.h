#pragma once
// The server's handle on the control filter of the one device it serves. It turns
// driver codes into property requests, remembers the last value it read of each, and
// follows the driver's two change events on two threads of its own: when the device
// control event fires it polls the watched values and reports each change to its
// receiver (the instance store); the device request event is reported as it is.
//
//   RCPtr<LDriver> driverRCPtr(new LDriver(lastPath, &receiver));   // opens, arms events
//   ... receiver announces the device ...
//   driverRCPtr->MarkReady();                 // events are handled from now on
//   uint8_t bytes[LDriver::kValueRoom];
//   uint32_t length = sizeof bytes;
//   driverRCPtr->GetValue(DriverCodes::kBufferSize, nullptr, 0, bytes, length);
//   ...
//   driverRCPtr->Stop();                      // events off, threads joined
//   driverRCPtr->SetReceiver(nullptr);
//
// Events that fire before MarkReady are remembered, one per event, and handled then.
// When the connection to the driver breaks for good (its host ended), the receiver
// hears DriverCodes::kDriverLost once, from a thread of the driver's, and IsLost turns
// true: nothing the driver object does answers any more.
// Results: 0, QS_E_FAIL for a refused request, QS_E_NOTIMPL when the caller's room is
// too small for the value, QS_E_INVALIDARG for a value or request that does not fit
// the code. A read of the audio status that the driver does not take answers 0 with no
// bytes: the driver has no status to give.
//
// Threading: GetValue and SetValue may be called from any thread and take no lock of
// the driver's; the change poll and the device-request report run under the driver's
// lock, and the receiver is called with it held, so the receiver's own locks come
// after it. The last-value records have a lock of their own that nothing is called
// under.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "Pardune/ServerApp/ControlFilterHandle.h"
#include "Pardune/ServerApp/KsRequests.h"
#include "QSFramework/System/EventGatedThreader.h"
#include "QSFramework/System/Mutex.h"
#include "QSFramework/System/Thread.h"
#include "QSFramework/System/ThreadWorker.h"
#include "QSFramework/Utilities/Storage/StringT.h"

class IDriverNotificationReceiver {
public:
    // A value the driver object learned on its own; bytes may be null with length 0.
    virtual int32_t OnDriverNotification(int32_t code, const uint8_t* bytes, uint32_t length) = 0;

protected:
    ~IDriverNotificationReceiver() = default;
};

// One kernel event of the control filter: the event the driver sets, and the request
// that enabled it.
class LKernelEvent : public virtual QS::LRefCountedObject {
public:
    LKernelEvent();
    ~LKernelEvent() override;

    bool Enable(const KsRequests::GuidBytes& set, ControlFilterHandle& handle);
    // QS_S_OK, QS_S_FALSE when not enabled, QS_E_FAIL.
    QS::Result Disable();
    const QS::RCPtr<QS::LEvent>& GetEvent() const { return mEvent; }

private:
    QS::RCPtr<QS::LEvent> mEvent;
    std::array<uint8_t, KsRequests::kIdentifierSize> mRequest{};
    std::array<uint8_t, KsRequests::kEventDataSize> mEventData{};
    ControlFilterHandle* mHandle = nullptr;
    bool mEnabled = false;
};

class LDriver : public QS::LThreadWorker {
public:
    // What the store gives for a read: enough for every value but the device table.
    static constexpr uint32_t kValueRoom = 512;
    // A list whose header keeps changing while it is read is given up after this many
    // fresh starts.
    static constexpr uint32_t kMaxListRestarts = 8;

    LDriver(const QS::WString& interfacePath, IDriverNotificationReceiver* receiver);
    ~LDriver() override;

    bool IsOpen() const { return mHandle.IsOpen(); }
    bool IsLost() const { return mLost.load(); }
    void SetReceiver(IDriverNotificationReceiver* receiver);

    virtual int32_t GetValue(int32_t code, const uint8_t* request, uint32_t requestLength, uint8_t* out,
                             uint32_t& outLength);
    virtual int32_t SetValue(int32_t code, const uint8_t* request, uint32_t requestLength, const uint8_t* value,
                             uint32_t valueLength);
    // Reports zero clock status, status flag and streaming: the device is gone.
    virtual void AnnounceReset();
    // The receiver has announced the device: handle events from now on, and any that
    // came before.
    void MarkReady();
    // Disables both events and joins both threads. Later events are not handled.
    void Stop();

    // The change events' work, on their threads.
    int32_t DoWork(QS::RefCountedObjectRCPtr* parameterRCPtr) override;
    QS::Result ReleaseInternalReferences() override;

private:
    struct ClockSource {
        uint32_t generation = 0;
        uint32_t count = 0;
        uint32_t current = 0;
        bool operator==(const ClockSource&) const = default;
    };
    struct RateHeader {
        uint32_t generation = 0;
        uint32_t count = 0;
        uint32_t defaultIndex = 0;
        int32_t runningIndex = 0;
        bool operator==(const RateHeader&) const = default;
    };

    // One property request; true when the driver took or gave exactly `data`.
    bool GetProperty(const KsRequests::GuidBytes& set, uint32_t id, std::span<uint8_t> data);
    // The same, answering the driver's status; a short answer counts as refused.
    int32_t GetPropertyStatus(const KsRequests::GuidBytes& set, uint32_t id, std::span<uint8_t> data);
    bool GetIndexedProperty(uint32_t id, uint32_t index, std::span<uint8_t> data);
    bool SetProperty(uint32_t id, std::span<const uint8_t> data);
    bool GetU32(uint32_t id, uint32_t& value);

    bool ReadClockSource(ClockSource& source);
    bool ReadRateHeader(RateHeader& header);
    // The rate list as doubles [default index, running index, rates...], at most
    // `maxBytes`; false when it cannot be read whole.
    bool ReadRateList(RateHeader header, uint32_t maxBytes, std::vector<uint8_t>& bytes);
    // Reads the clock-source list, reports it (and the current source when it
    // changed) and gives back the records.
    int32_t RefreshClockSources(std::vector<uint8_t>& records);
    int32_t ReadVersionText(int32_t code, uint8_t* out, uint32_t& outLength);
    int32_t DeviceRequest(uint32_t flags, int32_t code, const uint8_t* request, uint32_t requestLength,
                          uint8_t* value, uint32_t valueLength, uint32_t& returned);

    // On the connection watch's thread: waits for the driver's end and reports it.
    static uint32_t WatchConnection(void* parameter);

    // Under the driver lock.
    int32_t PollChanges();
    void Report(int32_t code, const uint8_t* bytes, uint32_t length);
    void ReportDeviceRequest();
    // Whether the new value differs from the record, storing it.
    template <class T>
    bool Remember(T& record, const T& value);

    ControlFilterHandle mHandle;
    QS::WString mInterfacePath;
    std::atomic<IDriverNotificationReceiver*> mReceiver;
    QS::RCPtr<LKernelEvent> mControlEvent;
    QS::RCPtr<LKernelEvent> mRequestEvent;
    QS::RCPtr<QS::LEventGatedThreader> mControlThreader;
    QS::RCPtr<QS::LEventGatedThreader> mRequestThreader;
    QS::TrafficLight mStopWatch;
    std::unique_ptr<QS::Thread> mConnectionWatch;
    std::atomic<bool> mLost{false};
    QS::Mutex mLock;
    QS::Mutex mRecordLock;
    std::atomic<bool> mReady{false};
    std::atomic<bool> mControlEventPending{false};
    std::atomic<bool> mRequestEventPending{false};
    bool mStopped = false;

    // The last values read.
    uint32_t mSampleRate = 0xFFFFFFFFu;
    uint32_t mBufferSize = 0xFFFFFFFFu;
    std::array<uint32_t, 4> mBufferSizeRange{};
    ClockSource mClockSource;
    uint32_t mClockStatus = 0xFFFFFFFFu;
    uint32_t mStreaming = 0xFFFFFFFFu;
    RateHeader mRateHeader;
    uint32_t mAudioStatus = 0xFFFFFFFFu;
    uint32_t mStatusFlag = 0xFFFFFFFFu;
};
