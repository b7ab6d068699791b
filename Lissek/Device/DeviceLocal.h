#pragma once
// A mixer on this computer, served by its own server process (Pardune) over two pipes:
// requests, sets and the replies to synchronous requests go over the command pipe on
// the caller's thread; changes arrive on the notification pipe, where a reader thread
// of the device's own hands them to the host's callback. Connecting starts the server
// when its command pipe cannot be opened, and talks only to a server that runs as the
// administrator or as this process's user.
//
//   RCPtr<LDeviceLocal> deviceRCPtr = LDeviceLocal::Create(identifier);
//   if (deviceRCPtr->Connect(&OnChanges, context) >= 0) {
//       deviceRCPtr->GetParamValue(ParamDescriptor(2), bufferSize);
//       deviceRCPtr->Disconnect();      // no callback after this returns
//   }
//
// The device counts as connected from a successful Connect until Disconnect, or until
// the reader ends on its own (the server went away or broke the protocol); then the
// next Connect connects again. A connection whose server does not give the client its
// handle (it refuses the client by closing the pipes, or does not answer) is no
// connection: Connect fails and leaves the device disconnected. Every wait is bounded:
// a reply by kReplyTimeoutMs unless the device is made with another (a server that
// does not answer in time is dropped), the reader's end by kReaderStopTimeoutMs.
//
// Threading: any thread may call any operation. One exchange runs on the command pipe
// at a time; Connect and Disconnect are serialised with each other. The callback runs
// on the reader thread without any lock of the library held, so it may call back into
// the library; Disconnect from the callback itself does not wait for the reader (it
// runs on it) but still stops every later callback.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Lissek/Common/PipeMessageReader.h"
#include "Lissek/Common/PipeProtocol.h"
#include "Lissek/Device/ConnectionStateChange.h"
#include "Lissek/Device/DeviceBase.h"
#include "Platform/NamedPipe.h"
#include "Platform/Process.h"
#include "QSFramework/System/Event.h"
#include "QSFramework/System/Mutex.h"
#include "QSFramework/System/RegistryKey.h"
#include "QSFramework/System/RetriggerableThreader.h"
#include "QSFramework/System/ThreadWorker.h"

namespace QS {

class LDeviceManager;

class LDeviceLocal : public LDeviceBase, public LThreadWorker {
public:
    static constexpr uint32_t kReplyTimeoutMs = 10000;
    static constexpr uint32_t kReaderStopTimeoutMs = 10000;
    // A server that was just started gets this many tries, kOpenRetryMs apart, to
    // create its pipes.
    static constexpr uint32_t kOpenAttempts = 100;
    static constexpr uint32_t kOpenRetryMs = 50;
    // Servers one connect starts at most, one after the other.
    static constexpr uint32_t kServerStarts = 3;
    // Times one connect opens the pipes: again when the server they reached ended
    // before it answered.
    static constexpr uint32_t kConnectAttempts = 3;
    // GetParamValue: the reply is no single value record.
    static constexpr int32_t kWrongReply = -1;

    // An identifier value that is not a valid identifier gives the cleared one.
    explicit LDeviceLocal(const Variant& identifier, uint32_t replyTimeoutMs = kReplyTimeoutMs);
    ~LDeviceLocal() override;

    static RCPtr<LDeviceLocal> Create(const Variant& identifier, uint32_t replyTimeoutMs = kReplyTimeoutMs);

    // Lists the installed mixers from the instance records into the manager: 0, or
    // -19 when the drivers key cannot be opened.
    static int32_t EnumerateDevices(LDeviceManager& manager);
    // Refreshes the device's attached state, times and name from its instance key.
    static void ReadInstanceValues(LDeviceBase& device, LRegistryKey& instanceKey);
    // The installed server: the records' "SoftwarePath" and "DriverInterface", joined;
    // empty when either is missing or empty, and then `whyNone` says which and where.
    static WString LocateServerProgram(std::string* whyNone = nullptr);

    bool IsConnected(bool refresh, uint32_t intervalMs) override;
    // 0, or 1 when the server does not have the device open; QS_E_FAIL when already
    // connected; AADI_PIPES_NOT_OPENED when the server cannot be reached or trusted, or
    // gives no handle for this client.
    int32_t Connect(DeviceControlCallback callback, void* context) override;
    int32_t Disconnect() override;
    int32_t Request(int32_t command, const Variant& payload) override;
    int32_t GetParamRanges(const ParamRanges& ranges, Variant& out) override;
    int32_t GetParamValues(const ParamDescriptors& descriptors, Variant& out) override;
    int32_t GetParamValue(const ParamDescriptor& descriptor, Variant& out) override;
    int32_t SetParamValue(const ParamDescriptor& descriptor, const Variant& value) override;

    // The reader stops on its own and makes no further callback.
    bool StopForUnload() override;

    // The notification reader, run on the reader thread once per connection.
    int32_t DoWork(RefCountedObjectRCPtr* parameterRCPtr) override;

    int64_t GetClientHandle() const { return mChangeGate.GetClientHandle(); }

private:
    // The pipes, starting the server once when its command pipe is missing.
    int32_t OpenPipes();
    // Whether a file is where the installed server is looked for; says why not.
    static bool ServerProgramExists();
    // False when no trusted server is installed.
    bool StartServer(const WString& deviceId, Platform::Process& server);
    // Opens the pipes and starts the reader for one attempt of Connect.
    int32_t StartConnection();
    // Ends what StartConnection began: the reader stops and both pipes close.
    void AbandonConnection();
    // Closes both pipes; only while no reader job runs.
    void ClosePipes();
    // Waits (bounded) until no reader job runs; true when none does.
    bool WaitForReaderIdle();
    bool IsReaderThread() const;

    // One message on the command pipe, under mExchangeLock.
    int32_t WriteLocked(PipeMessageKind kind, int32_t command, const Variant& payload);
    // Sends a synchronous request and reads its reply into mReplyReader: the reply's
    // length, or a failure.
    int32_t ExchangeLocked(int32_t command, const Variant& payload);
    // The reply's value; false when it has none or it does not decode.
    bool DecodeReplyLocked(Variant& reply) const;
    // A synchronous request for a list (ranges -5, descriptors -7).
    int32_t GetList(int32_t command, const Variant& request, Variant& out);
    // Drops a command pipe that cannot be trusted to carry the next reply in order.
    void BreakCommandPipeLocked();

    // The reader's handling of one change message.
    void Deliver(const ParamValues& changes);
    void CallBack(const ParamValues& changes);

    const uint32_t mReplyTimeoutMs;
    Mutex mConnectLock;  // Connect and Disconnect
    Mutex mExchangeLock; // the command pipe's traffic
    Platform::PipeConnection mCommandPipe;
    PipeMessageReader mReplyReader;
    // How the last exchange ended (Closed: the connection was gone); under mExchangeLock.
    PipeMessageReader::Status mReplyStatus = PipeMessageReader::Status::Message;
    std::vector<uint8_t> mMessageBuffer;
    // Read only by the reader job; others may only wake it (Disconnect), and it is
    // closed only while no job runs.
    Platform::PipeConnection mNotificationPipe;

    // Made at the first connect, so that a device never connected owns no thread.
    std::unique_ptr<RetriggerableThreader> mReader;
    RCPtr<LEvent> mReaderDoneRCPtr;
    std::atomic<std::thread::id> mReaderThread{};

    // Written while no reader job runs, read by the job.
    DeviceControlCallback mCallback = nullptr;
    void* mContext = nullptr;

    std::atomic<bool> mConnected{false};
    std::atomic<bool> mStopRequested{false};
    ClientChangeGate mChangeGate;
};

using DeviceLocalRCPtr = RCPtr<LDeviceLocal>;

} // namespace QS
