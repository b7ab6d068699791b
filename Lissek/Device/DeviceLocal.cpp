#include "Lissek/Device/DeviceLocal.h"

#include <string>

#include "DeviceControl/GeneratedCode/Engine/Inc/DeviceCommunication.h"
#include "Lissek/Device/ConnectionStateChange.h"
#include "Obrelle/Common/ProgramLaunches.h"
#include "Platform/FileTrust.h"
#include "Platform/NamedMutex.h"
#include "Platform/Process.h"
#include "Platform/Thread.h"
#include "Platform/Time.h"
#include "QSFramework/System/DebugOutput.h"
#include "QSFramework/Utilities/Storage/File.h"

namespace QS {

namespace {

DeviceIdentifier ValidOrCleared(const Variant& value)
{
    DeviceIdentifier identifier(value);
    if (!identifier.IsValid())
        identifier.Clear();
    return identifier;
}

WString TextOf(const Variant& value)
{
    return value.GetType() == VariantType::String ? WString(value.GetString()) : WString();
}

void Trace(const char* text, const std::string& detail)
{
    DebugOutput& output = GetDebugOutput();
    auto lock = output.Lock();
    output.Narrow() << "Lissek: " << text << detail << std::endl;
}

} // namespace

LDeviceLocal::LDeviceLocal(const Variant& identifier, uint32_t replyTimeoutMs)
    : LDeviceBase(ValidOrCleared(identifier)), mReplyTimeoutMs(replyTimeoutMs)
{
}

LDeviceLocal::~LDeviceLocal()
{
    // No reader job runs here: a running job holds a reference to the device.
    mStopRequested.store(true);
    ClosePipes();
}

RCPtr<LDeviceLocal> LDeviceLocal::Create(const Variant& identifier, uint32_t replyTimeoutMs)
{
    return RCPtr<LDeviceLocal>(new LDeviceLocal(identifier, replyTimeoutMs));
}

bool LDeviceLocal::IsConnected(bool /*refresh*/, uint32_t /*intervalMs*/)
{
    return mConnected.load();
}

int32_t LDeviceLocal::Connect(DeviceControlCallback callback, void* context)
{
    MutexGuard connectGuard(mConnectLock);
    if (mConnected.load())
        return QS_E_FAIL;
    // The reader of the last connection may still be finishing a callback.
    if (!WaitForReaderIdle())
        return QS_E_FAIL;
    ClosePipes();
    mCallback = callback;
    mContext = context;

    // The handle first: the reader recognises this client's connection-state change by
    // it, and the connection-state request is what makes the server send that change.
    // A server that is being killed still takes connections into its pipes' queues
    // until its last descriptor is closed, so the pipes may open on a server that is
    // already gone: its command pipe then ends without an answer, and the pipes are
    // opened again, which starts a new server. A server that refuses this client (one
    // user's bound) closes the pipes the same way, every time.
    Variant value;
    for (uint32_t attempt = 1;; ++attempt) {
        const int32_t started = StartConnection();
        if (started != QS_S_OK)
            return started;
        if (GetParamValue(ParamDescriptor(kParamClientHandle), value) >= 0)
            break;
        // Without its handle the connection is dead, or out of step with its replies.
        const bool closed = mReplyStatus == PipeMessageReader::Status::Closed;
        AbandonConnection();
        if (!closed || attempt == kConnectAttempts)
            return AADI_PIPES_NOT_OPENED;
    }
    mChangeGate.SetClientHandle(value.ToInt64());
    GetParamValue(ParamDescriptor(kParamConnectionState), value);
    const int32_t result = value.ToBool() ? QS_S_OK : AADI_DEVICE_NOT_OPEN;
    GetParamValue(ParamDescriptor(kParamVendorName), value);
    SetVendorText(TextOf(value));
    GetParamValue(ParamDescriptor(kParamProductName), value);
    SetProductText(TextOf(value));
    GetParamValue(ParamDescriptor(kParamUserDefinedName), value);
    SetName(TextOf(value));
    return result;
}

int32_t LDeviceLocal::StartConnection()
{
    if (OpenPipes() != QS_S_OK)
        return AADI_PIPES_NOT_OPENED;
    mStopRequested.store(false);
    mChangeGate.SetClientHandle(-1);
    if (!mReader) {
        mReader = std::make_unique<RetriggerableThreader>(WString(QSW("Lissek notification reader")));
        mReaderDoneRCPtr = new LEvent;
    }
    mConnected.store(true);
    if (mReader->TriggerWithEvent(ThreadWorkerRCPtr(this), nullptr, mReaderDoneRCPtr,
                                  Platform::kThreadPriorityNormal) != QS_S_OK) {
        // Without a reader no change would ever arrive.
        mConnected.store(false);
        ClosePipes();
        return QS_E_FAIL;
    }
    return QS_S_OK;
}

void LDeviceLocal::AbandonConnection()
{
    mStopRequested.store(true);
    mConnected.store(false);
    mCommandPipe.Disconnect();
    mNotificationPipe.Disconnect();
    if (WaitForReaderIdle())
        ClosePipes();
}

int32_t LDeviceLocal::Disconnect()
{
    MutexGuard connectGuard(mConnectLock);
    mStopRequested.store(true);
    mConnected.store(false);
    // Wakes the reader and any exchange in flight; the server sees this client go.
    mCommandPipe.Disconnect();
    mNotificationPipe.Disconnect();
    // Called from the callback: the reader ends once the callback returns.
    if (IsReaderThread())
        return QS_S_OK;
    if (WaitForReaderIdle())
        ClosePipes();
    else
        Trace("a callback did not return in time; disconnected without it", std::string());
    return QS_S_OK;
}

bool LDeviceLocal::StopForUnload()
{
    MutexGuard connectGuard(mConnectLock);
    mStopRequested.store(true);
    mConnected.store(false);
    mCommandPipe.Disconnect();
    mNotificationPipe.Disconnect();
    return mReader != nullptr;
}

bool LDeviceLocal::WaitForReaderIdle()
{
    if (!mReader)
        return true;
    const uint64_t deadline = Platform::MonotonicMilliseconds() + kReaderStopTimeoutMs;
    while (mReader->IsBusy()) {
        const uint64_t now = Platform::MonotonicMilliseconds();
        if (now >= deadline)
            return false;
        mReaderDoneRCPtr->Wait(static_cast<uint32_t>(deadline - now));
    }
    return true;
}

bool LDeviceLocal::IsReaderThread() const
{
    return mReaderThread.load() == std::this_thread::get_id();
}

void LDeviceLocal::ClosePipes()
{
    {
        MutexGuard exchangeGuard(mExchangeLock);
        mCommandPipe.Close();
        mReplyReader = PipeMessageReader();
    }
    mNotificationPipe.Close();
}

int32_t LDeviceLocal::OpenPipes()
{
    const WString deviceId = CopyRecord().GetDeviceIdString();
    const WString sanitized = SanitizeDeviceId(deviceId);

    // The server's single-instance mutex, which it holds from before its pipes exist
    // until after they are gone.
    const NString serverMutex(WString(QSW("Global\\")) + sanitized);
    Platform::PipeConnection commandPipe;
    std::unique_ptr<Platform::Process> launched;
    uint32_t starts = 0;
    for (uint32_t failures = 0;;) {
        const Platform::PipeStatus status =
            Platform::ConnectPipe(CommandPipeName(sanitized).GetString(), Platform::PipeMode::Message, commandPipe);
        if (status == Platform::PipeStatus::Ok)
            break;
        // A folder someone else may create names in is no place to look for a server.
        if (status == Platform::PipeStatus::InvalidName || status == Platform::PipeStatus::UnsafeFolder)
            return QS_E_FAIL;
        // Nothing is waited for without a server program to start: a connect then fails
        // at once, also while another server holds the device.
        if (failures == 0 && !ServerProgramExists())
            return QS_E_FAIL;
        int exitCode = 0;
        if (launched && launched->Wait(0, exitCode)) {
            Trace("the server ended before opening its pipes, exit code ", std::to_string(exitCode));
            launched.reset();
        }
        // One server at a time: a new one only when the one started last has ended
        // without its pipes, and no server holds the device (one that is starting, as the
        // service's may be, or one that is ending and still letting go of its names: it
        // is waited for, rather than rivals started that find it and leave while this
        // connect's starts run out), and only a few times.
        if (!launched && starts < kServerStarts && !Platform::NamedMutex::IsHeldByAnyone(serverMutex.GetString())) {
            launched = std::make_unique<Platform::Process>();
            if (!StartServer(deviceId, *launched))
                return QS_E_FAIL;
            ++starts;
        }
        if (++failures >= kOpenAttempts)
            return QS_E_FAIL;
        Platform::SleepMilliseconds(kOpenRetryMs);
    }
    if (!commandPipe.IsPeerTrusted()) {
        Trace("the device's command pipe is served by another user", std::string());
        return QS_E_FAIL;
    }

    Platform::PipeConnection notificationPipe;
    for (uint32_t failures = 0;;) {
        const Platform::PipeStatus status = Platform::ConnectPipe(NotificationPipeName(sanitized).GetString(),
                                                                  Platform::PipeMode::Byte, notificationPipe);
        if (status == Platform::PipeStatus::Ok)
            break;
        if (status == Platform::PipeStatus::InvalidName || status == Platform::PipeStatus::UnsafeFolder ||
            ++failures >= kOpenAttempts)
            return QS_E_FAIL;
        Platform::SleepMilliseconds(kOpenRetryMs);
    }
    if (!notificationPipe.IsPeerTrusted()) {
        Trace("the device's notification pipe is served by another user", std::string());
        return QS_E_FAIL;
    }

    {
        MutexGuard exchangeGuard(mExchangeLock);
        mCommandPipe = std::move(commandPipe);
        mReplyReader = PipeMessageReader();
    }
    mNotificationPipe = std::move(notificationPipe);
    return QS_S_OK;
}

bool LDeviceLocal::ServerProgramExists()
{
    std::string whyNone;
    const WString path = LocateServerProgram(&whyNone);
    if (path.IsEmpty()) {
        Trace("no server to start: ", whyNone);
        return false;
    }
    if (!File::PathExists(path)) {
        Trace("no server to start: there is no file at ", NString(path).GetString());
        return false;
    }
    return true;
}

bool LDeviceLocal::StartServer(const WString& deviceId, Platform::Process& server)
{
    const WString path = LocateServerProgram();
    if (path.IsEmpty())
        return false;
    const WString idArgument = WString(QSW("DeviceID=")) + deviceId;
    if (!Obrelle::IsSafeLaunchText(path) || !Obrelle::IsSafeLaunchText(idArgument)) {
        Trace("refused to start a server path with a quote or control character: ", NString(path).GetString());
        return false;
    }
    // The same check as the service's: only a file no one but the administrator or
    // this user can have written, and that very file is started.
    Platform::TrustedProgram program;
    std::string reason;
    if (Platform::OpenTrustedProgram(NString(path).GetString(), program, reason) != Platform::FileTrustStatus::Trusted) {
        Trace("refused to start the server: ", reason);
        return false;
    }
    // Whether it starts is not examined: the service may be starting it meanwhile.
    if (!server.Start(program, {NString(path).GetString(), NString(idArgument).GetString()}))
        Trace("could not start the server: ", NString(path).GetString());
    return true;
}

int32_t LDeviceLocal::WriteLocked(PipeMessageKind kind, int32_t command, const Variant& payload)
{
    if (!mConnected.load() || !mCommandPipe.IsOpen())
        return QS_E_FAIL;
    // A message that cannot be framed is refused rather than sent without its value.
    if (payload.GetSerializedSize() > kMaxPipeMessageSize - kPipeHeaderSize)
        return QS_E_INVALIDARG;
    BuildPipeMessage(kind, command, payload, mMessageBuffer);
    if (WritePipeMessage(mCommandPipe, mMessageBuffer) != Platform::PipeStatus::Ok) {
        BreakCommandPipeLocked();
        return QS_E_FAIL;
    }
    return QS_S_OK;
}

void LDeviceLocal::BreakCommandPipeLocked()
{
    // Part of a message may have gone, or a late reply may still come: either would
    // put the next exchange out of step, so the connection ends here.
    mCommandPipe.Disconnect();
}

int32_t LDeviceLocal::ExchangeLocked(int32_t command, const Variant& payload)
{
    const int32_t written = WriteLocked(PipeMessageKind::SyncRequest, command, payload);
    if (written < 0) {
        // Not sent on a connection that has ended (or a request too big to frame).
        mReplyStatus = written == QS_E_INVALIDARG ? PipeMessageReader::Status::Invalid : PipeMessageReader::Status::Closed;
        return written;
    }
    // The command pipe carries one exchange at a time, so the next message is the reply.
    mReplyStatus = mReplyReader.ReadMessage(mCommandPipe, mReplyTimeoutMs);
    if (mReplyStatus != PipeMessageReader::Status::Message) {
        BreakCommandPipeLocked();
        return QS_E_FAIL;
    }
    return static_cast<int32_t>(mReplyReader.GetHeader().totalLength);
}

bool LDeviceLocal::DecodeReplyLocked(Variant& reply) const
{
    const std::span<const uint8_t> message = mReplyReader.GetMessage();
    return message.size() >= kPipeHeaderSize + 4 &&
           Variant::Deserialize(reply, message.data() + kPipeHeaderSize, message.size() - kPipeHeaderSize) == QS_S_OK;
}

int32_t LDeviceLocal::Request(int32_t command, const Variant& payload)
{
    MutexGuard exchangeGuard(mExchangeLock);
    return WriteLocked(PipeMessageKind::AsyncRequest, command, payload);
}

int32_t LDeviceLocal::SetParamValue(const ParamDescriptor& descriptor, const Variant& value)
{
    ParamValues values;
    values.SetSingle(descriptor, value);
    MutexGuard exchangeGuard(mExchangeLock);
    return WriteLocked(PipeMessageKind::Values, kPipeCommandValues, values);
}

int32_t LDeviceLocal::GetParamRanges(const ParamRanges& ranges, Variant& out)
{
    return GetList(kPipeCommandRanges, ranges, out);
}

int32_t LDeviceLocal::GetParamValues(const ParamDescriptors& descriptors, Variant& out)
{
    return GetList(kPipeCommandDescriptors, descriptors, out);
}

int32_t LDeviceLocal::GetList(int32_t command, const Variant& request, Variant& out)
{
    MutexGuard exchangeGuard(mExchangeLock);
    const int32_t length = ExchangeLocked(command, request);
    if (length < 0)
        return length;
    ParamValues reply;
    if (mReplyReader.GetHeader().kind != PipeMessageKind::Values || !DecodeReplyLocked(reply))
        return QS_E_FAIL;
    // The caller's value takes the reply only whole.
    if (out.Assign(reply) != reply.GetType())
        return QS_E_FAIL;
    return length;
}

int32_t LDeviceLocal::GetParamValue(const ParamDescriptor& descriptor, Variant& out)
{
    out.Clear();
    MutexGuard exchangeGuard(mExchangeLock);
    const int32_t length = ExchangeLocked(descriptor.mID, descriptor.mSubAddress);
    if (length < 0)
        return length;
    ParamValues reply;
    if (mReplyReader.GetHeader().kind != PipeMessageKind::Values || !DecodeReplyLocked(reply) ||
        reply.GetArrayCount() != 1)
        return kWrongReply;
    Variant record;
    reply.GetArrayItem(0, record);
    // A record of another shape answers with no value.
    if (record.GetType() == VariantType::Array && record.GetArrayCount() == 3)
        record.GetArrayItem(0, out);
    return length;
}

int32_t LDeviceLocal::DoWork(RefCountedObjectRCPtr* /*parameterRCPtr*/)
{
    mReaderThread.store(std::this_thread::get_id());
    PipeMessageReader reader;
    ParamValues changes;
    while (!mStopRequested.load()) {
        if (reader.ReadMessage(mNotificationPipe) != PipeMessageReader::Status::Message)
            break;
        const PipeMessageHeader& header = reader.GetHeader();
        const std::span<const uint8_t> message = reader.GetMessage();
        // Only whole change messages belong on this pipe; anything else means the
        // server is not one this library can follow.
        if (header.totalLength < kPipeHeaderSize + 4 ||
            Variant::Deserialize(changes, message.data() + kPipeHeaderSize, message.size() - kPipeHeaderSize) != QS_S_OK ||
            header.kind != PipeMessageKind::Values || header.command != kPipeCommandValues)
            break;
        if (mStopRequested.load())
            break;
        Deliver(changes);
    }
    // The connection is over either way: requests fail from now on, the server hears
    // of it, and the next Connect connects again.
    mConnected.store(false);
    mCommandPipe.Disconnect();
    mNotificationPipe.Disconnect();
    mReaderThread.store(std::thread::id());
    return 0;
}

void LDeviceLocal::Deliver(const ParamValues& changes)
{
    ParamValues available;
    if (const ParamValues* passed = mChangeGate.Pass(changes, available))
        CallBack(*passed);
}

void LDeviceLocal::CallBack(const ParamValues& changes)
{
    if (mCallback == nullptr || mStopRequested.load())
        return;
    // The host's code must not take the reader down with it.
    try {
        mCallback(mContext, &GetIdentifier(), &changes);
    } catch (...) {
        Trace("the host's callback threw", std::string());
    }
}

} // namespace QS
