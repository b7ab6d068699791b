/*
 * Talks to a kernel driver through property requests on one handle and turns its answers into
 * coded little-endian values for a receiver. Two event threads enter through DoWork, which polls
 * for changed values or passes on a device request, while a third thread waits for the connection
 * to end. Events that arrive before MarkReady are kept as marks and handled by it. Reads, writes
 * and polls share a set of last-known values, and a poll reports what differs from them. Stop ends
 * the event registrations first, then the threads, and has to run before the object goes away.
 */
#include "Pardune/ServerApp/Driver.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Pardune/ServerApp/DriverCodes.h"
#include "Platform/DebugOutput.h"
#include "Platform/Thread.h"
#include "QSFramework/ObjectBase/Result.h"
#include "QSFramework/Utilities/Storage/LittleEndian.h"

namespace {

// The room each plain read needs of its caller, and the property behind it.
struct PlainRead {
    int32_t code;
    const KsRequests::GuidBytes* set;
    uint32_t id;
    // Exactly this many bytes are asked of the driver, and GetPropertyStatus turns any other
    // returned count into a failure. A caller with less room gets QS_E_NOTIMPL before the driver
    // is asked.
    uint32_t size;
    // The driver may take the item only as a write: a read it does not take is no
    // value rather than a failure.
    bool mayBeWriteOnly = false;
};

// GetValue looks here before its switch, so a code listed here is answered by one fixed-size read
// and never reaches the cases below it. The table serves reads alone: a code that can also be
// written needs its own case in SetValue.
const PlainRead kPlainReads[] = {
    {DriverCodes::kLatencies, &KsRequests::kDirectBufferSet, KsRequests::kLatencies, 8},
    {DriverCodes::kBufferSize, &KsRequests::kDeviceControlSet, KsRequests::kBufferSize, 4},
    {DriverCodes::kClockStatus, &KsRequests::kDeviceControlSet, KsRequests::kClockStatus, 4},
    {DriverCodes::kStreaming, &KsRequests::kDeviceControlSet, KsRequests::kStreaming, 4},
    {DriverCodes::kAudioStatus, &KsRequests::kDeviceControlSet, KsRequests::kAudioStatusSet, 4, true},
    {DriverCodes::kStatusFlag, &KsRequests::kDeviceControlSet, KsRequests::kStatusFlag, 4},
    {DriverCodes::kUsbStateFlag, &KsRequests::kDeviceControlSet, KsRequests::kUsbStateFlag, 4},
    {DriverCodes::kDeviceTable, &KsRequests::kDeviceControlSet, KsRequests::kDeviceTable,
     static_cast<uint32_t>(KsRequests::kDeviceTableSize)},
    {DriverCodes::kQueue1, &KsRequests::kDeviceControlSet, KsRequests::kQueue1,
     static_cast<uint32_t>(KsRequests::kQueueSize)},
    {DriverCodes::kQueue2, &KsRequests::kDeviceControlSet, KsRequests::kQueue2,
     static_cast<uint32_t>(KsRequests::kQueueSize)},
};

const PlainRead* FindPlainRead(int32_t code)
{
    for (const PlainRead& read : kPlainReads)
        if (read.code == code)
            return &read;
    return nullptr;
}

// The longest version text, "4294967295.4294967295.4294967295.4294967295", and its NUL.
constexpr uint32_t kVersionTextRoom = 44;
// Caps the length reported for a version value. It exceeds the longest text, so formatting into a
// buffer of this size never cuts a number short.
constexpr uint32_t kVersionValueSize = 64;

// Rates and list indexes travel as the bit pattern of a double, low byte first: 48000.0 is
// 0x40E7700000000000 and is stored as 00 00 00 00 00 70 E7 40. SetValue decodes a sample rate the
// same way.
void PutDouble(uint8_t* out, double value)
{
    QS::StoreLE(out, std::bit_cast<uint64_t>(value), 8);
}

} // namespace

// ---------------------------------------------------------------------------------------

LKernelEvent::LKernelEvent() : mEvent(new QS::LEvent) {}

// Needed for an event whose owner never disabled it, or whose Disable failed; after a successful
// Disable this call does nothing.
LKernelEvent::~LKernelEvent()
{
    (void)Disable();
}

// Keeps the request, the event data and the handle because Disable must present the same ones
// again. The handle is held by address, so it has to outlive the registration.
bool LKernelEvent::Enable(const KsRequests::GuidBytes& set, ControlFilterHandle& handle)
{
    mRequest = KsRequests::Identifier(set, 0, KsRequests::kEventEnable);
    mEventData = KsRequests::EventData();
    mHandle = &handle;
    mEnabled = handle.EnableEvent(mRequest, mEventData, *mEvent);
    if (!mEnabled)
        Platform::WriteDebugOutput("Register Kernel event failed!!!\n");
    return mEnabled;
}

QS::Result LKernelEvent::Disable()
{
    // Lets Stop and the destructor both call this: the second call finds nothing registered and
    // does not touch the handle.
    if (!mEnabled)
        return QS::QS_S_FALSE;
    // A refused removal leaves mEnabled set, so a later call, at the latest the destructor's,
    // tries again.
    if (!mHandle->DisableEvent(mRequest, mEventData, *mEvent)) {
        Platform::WriteDebugOutput("Unregister KernelEvent failed!!!\n");
        return QS::QS_E_FAIL;
    }
    mEnabled = false;
    return QS::QS_S_OK;
}

// ---------------------------------------------------------------------------------------

LDriver::LDriver(const QS::WString& interfacePath, IDriverNotificationReceiver* receiver)
    : mInterfacePath(interfacePath), mReceiver(receiver), mControlEvent(new LKernelEvent), mRequestEvent(new LKernelEvent)
{
    // An unopenable path leaves the handle closed: every request then fails.
    (void)mHandle.Open(interfacePath);
    (void)mControlEvent->Enable(KsRequests::kDeviceControlSet, mHandle);
    (void)mRequestEvent->Enable(KsRequests::kDeviceRequestSet, mHandle);
    // Each thread holds the driver; those references are the driver's own, so the
    // last outside release stops the threads.
    mControlThreader = QS::RCPtr<QS::LEventGatedThreader>(new QS::LEventGatedThreader(
        mControlEvent->GetEvent(), QS::ThreadWorkerRCPtr(this), mControlEvent, Platform::kThreadPriorityNormal));
    AddInternalReference();
    mRequestThreader = QS::RCPtr<QS::LEventGatedThreader>(new QS::LEventGatedThreader(
        mRequestEvent->GetEvent(), QS::ThreadWorkerRCPtr(this), mRequestEvent, Platform::kThreadPriorityNormal));
    AddInternalReference();
    // Nothing the driver sets tells of its host's end: the connection itself is watched.
    if (mHandle.IsOpen()) {
        // The watch gets a bare pointer and holds no reference, so it does not keep the driver
        // alive; Stop has to end it before the members it uses are destroyed. With a closed handle
        // there is no connection to wait on and no thread is made.
        mConnectionWatch = std::make_unique<QS::Thread>(&LDriver::WatchConnection, this);
        mConnectionWatch->Start();
    }
}

LDriver::~LDriver()
{
    Stop();
}

// Report loads the pointer once per call, so a new receiver takes effect with the next report.
// Null turns reporting off, and PollChanges then returns without reading anything.
void LDriver::SetReceiver(IDriverNotificationReceiver* receiver)
{
    mReceiver.store(receiver);
}

// Runs from both ReleaseInternalReferences and the destructor, and the flag, set before any
// teardown, makes a repeated or nested call return at once. It waits for the connection watch to
// finish, so it must not be called from a receiver that is handling kDriverLost on that very
// thread.
void LDriver::Stop()
{
    if (mStopped)
        return;
    mStopped = true;
    (void)mControlEvent->Disable();
    (void)mRequestEvent->Disable();
    // Drop the internal count before the threads let go of their references, so their
    // releases are counted as the internal ones they are.
    RemoveInternalReference();
    // Two removals match the two AddInternalReference calls in the constructor, one for each event
    // thread. A further thread that holds the driver would need its own pair.
    RemoveInternalReference();
    mControlThreader.Reset();
    mRequestThreader.Reset();
    (void)mStopWatch.SetGreen();
    // The stop signal has to be given before this, or the watch would go on waiting for a
    // connection that is still alive.
    mConnectionWatch.reset();
}

uint32_t LDriver::WatchConnection(void* parameter)
{
    auto* driver = static_cast<LDriver*>(parameter);
    // A true result means the connection ended; the other way out is the signal from Stop, which
    // reports nothing. The lost mark is set before the report, so a receiver that reacts to it
    // already finds the driver marked as lost.
    if (driver->mHandle.WaitUntilGone(driver->mStopWatch)) {
        driver->mLost.store(true);
        driver->Report(DriverCodes::kDriverLost, nullptr, 0);
    }
    return 0;
}

QS::Result LDriver::ReleaseInternalReferences()
{
    Stop();
    return QS::QS_S_OK;
}

// Both event threads share this entry and are told apart by the object they pass: the control
// event leads to a poll, anything else, null included, to a device request report.
int32_t LDriver::DoWork(QS::RefCountedObjectRCPtr* parameterRCPtr)
{
    const bool controlEvent = parameterRCPtr != nullptr && parameterRCPtr->Get() == mControlEvent.Get();
    std::atomic<bool>& pending = controlEvent ? mControlEventPending : mRequestEventPending;
    // Several early events leave a single mark. For control events that loses nothing, because one
    // poll compares the current state of all the polled values.
    if (!mReady.load()) {
        pending.store(true);
        // MarkReady may have looked for the mark just before it was set: whoever takes
        // the mark handles the event, so it is neither lost nor handled twice.
        if (!mReady.load() || !pending.exchange(false))
            return 0;
    }
    if (controlEvent) {
        // Serialises polls and device request reports between the two event threads and the caller
        // of MarkReady. PollChanges does not take this lock itself and relies on its callers to
        // hold it.
        QS::MutexGuard guard(mLock);
        return PollChanges();
    }
    ReportDeviceRequest();
    return 0;
}

void LDriver::MarkReady()
{
    // Must come before the marks are taken. DoWork sets its mark and then looks at this flag
    // again, so with the opposite order here an event could be marked after the check and wait
    // until the next one.
    mReady.store(true);
    if (mControlEventPending.exchange(false)) {
        QS::MutexGuard guard(mLock);
        (void)PollChanges();
    }
    if (mRequestEventPending.exchange(false))
        ReportDeviceRequest();
}

void LDriver::ReportDeviceRequest()
{
    QS::MutexGuard guard(mLock);
    Report(DriverCodes::kDeviceRequest, nullptr, 0);
}

// Reached from the event threads, the connection watch, the caller of MarkReady and, through
// RefreshClockSources, any thread that reads the clock source. Not all of them hold mLock, so a
// receiver has to cope with overlapping calls. The pointer is loaded once, so the null check and
// the call use the same value.
void LDriver::Report(int32_t code, const uint8_t* bytes, uint32_t length)
{
    IDriverNotificationReceiver* receiver = mReceiver.load();
    if (receiver != nullptr)
        (void)receiver->OnDriverNotification(code, bytes, length);
}

// Sends a four-byte zero for three values without asking the driver and without changing the
// remembered ones, so a later poll still compares against what the driver last said.
void LDriver::AnnounceReset()
{
    uint8_t zero[4] = {};
    for (int32_t code : {DriverCodes::kClockStatus, DriverCodes::kStatusFlag, DriverCodes::kStreaming})
        Report(code, zero, sizeof zero);
}

// Compares and stores in one step under the record lock, so of two threads that see the same new
// value one gets true and reports it. The lock is released before any report. Reads and writes by
// clients go through here too, which is why a value just read or set is not reported as a change
// by the next poll.
template <class T>
bool LDriver::Remember(T& record, const T& value)
{
    QS::MutexGuard guard(mRecordLock);
    if (record == value)
        return false;
    record = value;
    return true;
}

// ---------------------------------------------------------------------------------------

int32_t LDriver::GetPropertyStatus(const KsRequests::GuidBytes& set, uint32_t id, std::span<uint8_t> data)
{
    const auto request = KsRequests::Identifier(set, id, KsRequests::kPropertyGet);
    uint32_t returned = 0;
    const int32_t status = mHandle.Property(request, data, returned);
    // A successful answer of the wrong length counts as a failure: 2 bytes for a 4-byte read give
    // QS_E_FAIL. A negative status passes through unchanged, because GetValue has to recognise
    // kStatusInvalidDeviceRequest.
    return status >= 0 && returned != data.size() ? QS::QS_E_FAIL : status;
}

bool LDriver::GetProperty(const KsRequests::GuidBytes& set, uint32_t id, std::span<uint8_t> data)
{
    return GetPropertyStatus(set, id, data) >= 0;
}

bool LDriver::GetIndexedProperty(uint32_t id, uint32_t index, std::span<uint8_t> data)
{
    const auto request =
        KsRequests::IndexedIdentifier(KsRequests::kDeviceControlSet, id, KsRequests::kPropertyGet, index);
    uint32_t returned = 0;
    return mHandle.Property(request, data, returned) >= 0 && returned == data.size();
}

bool LDriver::SetProperty(uint32_t id, std::span<const uint8_t> data)
{
    const auto request = KsRequests::Identifier(KsRequests::kDeviceControlSet, id, KsRequests::kPropertySet);
    // The handle's request call takes one writable buffer for both directions, so the caller's
    // const bytes are copied first.
    std::vector<uint8_t> copy(data.begin(), data.end());
    uint32_t returned = 0;
    return mHandle.Property(request, copy, returned) >= 0;
}

// On failure the output keeps its earlier content, so callers must test the result before they use
// the value.
bool LDriver::GetU32(uint32_t id, uint32_t& value)
{
    uint8_t bytes[4];
    if (!GetProperty(KsRequests::kDeviceControlSet, id, bytes))
        return false;
    value = QS::LoadLE32(bytes);
    return true;
}

bool LDriver::ReadClockSource(ClockSource& source)
{
    uint8_t bytes[12];
    if (!GetProperty(KsRequests::kDeviceControlSet, KsRequests::kClockSource, bytes))
        return false;
    source = {QS::LoadLE32(bytes), QS::LoadLE32(bytes + 4), QS::LoadLE32(bytes + 8)};
    return true;
}

bool LDriver::ReadRateHeader(RateHeader& header)
{
    uint8_t bytes[16];
    if (!GetProperty(KsRequests::kDeviceControlSet, KsRequests::kSampleRates, bytes))
        return false;
    // The last word is taken as signed, so 0xFFFFFFFF arrives as -1 and goes out as the double
    // -1.0 in the rate list.
    header = {QS::LoadLE32(bytes), QS::LoadLE32(bytes + 4), QS::LoadLE32(bytes + 8),
              static_cast<int32_t>(QS::LoadLE32(bytes + 12))};
    return true;
}

// Builds a row of doubles: default index, running index, then one rate per entry. Three rates give
// 40 bytes, with the rates at offsets 16, 24 and 32. The header is a copy, so a restart does not
// change the caller's.
bool LDriver::ReadRateList(RateHeader header, uint32_t maxBytes, std::vector<uint8_t>& bytes)
{
    for (uint32_t restart = 0; restart <= kMaxListRestarts; ++restart) {
        // The count is the driver's: never more entries than the room takes.
        if (header.count > maxBytes / 8 || header.count + 2 > maxBytes / 8)
            return false;
        // The first half of the test above keeps count + 2 from wrapping: 0xFFFFFFFF + 2 would be
        // 1 and pass. With 64 bytes of room there are 8 slots, so 6 rates fit and 7 are refused.
        // Each pass refills the buffer with zeros, so nothing of an abandoned pass remains.
        bytes.assign((header.count + 2) * 8, 0);
        PutDouble(bytes.data(), static_cast<double>(header.defaultIndex));
        PutDouble(bytes.data() + 8, static_cast<double>(header.runningIndex));
        bool changed = false;
        for (uint32_t i = 0; i < header.count && !changed; ++i) {
            uint8_t entry[12];
            if (!GetIndexedProperty(KsRequests::kSampleRateEntry, i, entry))
                continue; // a missing entry stays 0
            if (QS::LoadLE32(entry) == header.generation) {
                PutDouble(bytes.data() + 8 * (i + 2), static_cast<double>(QS::LoadLE32(entry + 8)));
                continue;
            }
            // The list changed under us: start again on the new header, so the result
            // never mixes two generations.
            RateHeader fresh;
            if (!ReadRateHeader(fresh))
                return false;
            (void)Remember(mRateHeader, fresh);
            // The new count may be larger, so the next pass tests it against the room again before
            // it allocates.
            header = fresh;
            changed = true;
        }
        if (!changed)
            return true;
    }
    // The list changed during each permitted pass; the caller gets a failure rather than a mixed
    // list.
    return false;
}

// Reads the source list as 16-byte records and reports it to the receiver on every success,
// changed or not; the current source follows when the header differs from the remembered one.
// Polls and client reads both come through here, so a client's read can also cause reports.
int32_t LDriver::RefreshClockSources(std::vector<uint8_t>& records)
{
    ClockSource source;
    if (!ReadClockSource(source))
        return QS::QS_E_FAIL;
    bool changed = Remember(mClockSource, source);
    for (uint32_t restart = 0;; ++restart) {
        // Bounds the restarts and, before the multiplication below, the driver's count. The count
        // is tested on each pass because a restart brings a new one.
        if (restart > kMaxListRestarts || source.count > kValueRoom / 16)
            return QS::QS_E_FAIL;
        records.assign(static_cast<size_t>(source.count) * 16, 0);
        bool restarted = false;
        for (uint32_t i = 0; i < source.count && !restarted; ++i) {
            uint8_t* record = records.data() + 16 * i;
            // An unreadable entry keeps its slot, so the position of each later record still
            // equals its source index.
            if (!GetIndexedProperty(KsRequests::kClockSourceEntry, i, std::span<uint8_t>(record, 16)))
                continue;
            if (QS::LoadLE32(record) == source.generation)
                continue;
            if (!ReadClockSource(source))
                return QS::QS_E_FAIL;
            // Remember has to stand first: with changed in front, the short circuit would skip it
            // once changed is true, and the fresh header would not be stored.
            changed = Remember(mClockSource, source) || changed;
            restarted = true;
        }
        if (!restarted)
            break;
    }
    Report(DriverCodes::kClockSourceList, records.empty() ? nullptr : records.data(),
           static_cast<uint32_t>(records.size()));
    // Sent after the list, so the receiver already has the list that this index points into. The
    // whole header is compared, so a new generation or count repeats the report even when the
    // index stayed the same.
    if (changed) {
        uint8_t current[4];
        QS::StoreLE32(current, source.current);
        Report(DriverCodes::kClockSource, current, sizeof current);
    }
    return QS::QS_S_OK;
}

// Words 0 to 3 form the driver version, words 5 to 7 the other one: 1, 2 and 3 there give "1.2.3".
// When the read fails the text is still written, and the failing result tells the caller not to
// rely on it.
int32_t LDriver::ReadVersionText(int32_t code, uint8_t* out, uint32_t& outLength)
{
    if (outLength < kVersionTextRoom)
        return QS::QS_E_NOTIMPL;
    uint8_t words[KsRequests::kVersionSize] = {};
    const bool read = GetProperty(KsRequests::kDeviceControlSet, KsRequests::kVersion, words);
    auto word = [&words](int n) { return static_cast<unsigned long>(QS::LoadLE32(words + 4 * n)); };
    // The reported length covers the zero padding, not just the text: room for 50 bytes gives 50,
    // room for 200 gives 64. The room test above keeps it at 44 or more, so outLength - 1 below
    // cannot wrap and the last byte stays zero.
    outLength = std::min(outLength, kVersionValueSize);
    char text[kVersionValueSize] = {};
    if (code == DriverCodes::kDriverVersion)
        std::snprintf(text, sizeof text, "%lu.%lu.%lu.%lu", word(0), word(1), word(2), word(3));
    else
        std::snprintf(text, sizeof text, "%lu.%lu.%lu", word(5), word(6), word(7));
    std::memset(out, 0, outLength);
    std::memcpy(out, text, std::min<size_t>(std::strlen(text), outLength - 1));
    return read ? QS::QS_S_OK : QS::QS_E_FAIL;
}

int32_t LDriver::DeviceRequest(uint32_t flags, int32_t code, const uint8_t* request, uint32_t requestLength,
                               uint8_t* value, uint32_t valueLength, uint32_t& returned)
{
    if (requestLength > KsRequests::kDeviceRequestDataSize || valueLength > KsRequests::kDeviceRequestValueSize)
        return QS::QS_E_INVALIDARG;
    const auto bytes = KsRequests::DeviceRequest(flags, code, request, requestLength);
    // The driver is given the full-size buffer in both directions. A shorter value is sent with
    // zeros behind it.
    uint8_t data[KsRequests::kDeviceRequestValueSize] = {};
    if (flags == KsRequests::kPropertySet && valueLength > 0)
        std::memcpy(data, value, valueLength);
    if (mHandle.Property(bytes, data, returned) < 0)
        return QS::QS_E_FAIL;
    if (flags == KsRequests::kPropertyGet) {
        // Replaces the driver's count with the length the caller asked for: if 16 bytes are asked
        // for and the driver fills 4, the result is 16 bytes, the last 12 of them zero.
        returned = std::min(valueLength, static_cast<uint32_t>(KsRequests::kDeviceRequestValueSize));
        std::memcpy(value, data, returned);
    }
    return QS::QS_S_OK;
}

// ---------------------------------------------------------------------------------------

int32_t LDriver::GetValue(int32_t code, const uint8_t* request, uint32_t requestLength, uint8_t* out,
                          uint32_t& outLength)
{
    // On entry outLength is the caller's room, on success the number of bytes written. Too little
    // room gives QS_E_NOTIMPL, a failed driver read QS_E_FAIL.
    if (const PlainRead* read = FindPlainRead(code)) {
        if (outLength < read->size)
            return QS::QS_E_NOTIMPL;
        const int32_t status = GetPropertyStatus(*read->set, read->id, std::span<uint8_t>(out, read->size));
        if (status == KsRequests::kStatusInvalidDeviceRequest && read->mayBeWriteOnly) {
            outLength = 0; // nothing to give; the last value stays as it was
            return QS::QS_S_OK;
        }
        if (status < 0)
            return QS::QS_E_FAIL;
        // The codes remembered below all have 4-byte reads; for the larger items the word is 0 and
        // goes unused.
        const uint32_t word = read->size == 4 ? QS::LoadLE32(out) : 0;
        if (code == DriverCodes::kBufferSize)
            (void)Remember(mBufferSize, word);
        else if (code == DriverCodes::kClockStatus)
            (void)Remember(mClockStatus, word);
        else if (code == DriverCodes::kStreaming)
            (void)Remember(mStreaming, word);
        else if (code == DriverCodes::kAudioStatus)
            (void)Remember(mAudioStatus, word);
        else if (code == DriverCodes::kStatusFlag)
            (void)Remember(mStatusFlag, word);
        outLength = read->size;
        return QS::QS_S_OK;
    }

    switch (code) {
    case DriverCodes::kSampleRate: {
        if (outLength < 8)
            return QS::QS_E_NOTIMPL;
        uint32_t hz = 0;
        if (!GetU32(KsRequests::kSampleRate, hz))
            return QS::QS_E_FAIL;
        (void)Remember(mSampleRate, hz);
        PutDouble(out, static_cast<double>(hz));
        outLength = 8;
        return QS::QS_S_OK;
    }
    case DriverCodes::kBufferSizeRange: {
        if (outLength < 12)
            return QS::QS_E_NOTIMPL;
        uint8_t range[16];
        if (!GetProperty(KsRequests::kDirectBufferSet, KsRequests::kBufferSizeRange, range))
            return QS::QS_E_FAIL;
        (void)Remember(mBufferSizeRange, {QS::LoadLE32(range), QS::LoadLE32(range + 4), QS::LoadLE32(range + 8),
                                          QS::LoadLE32(range + 12)});
        std::memcpy(out, range, 8);          // minimum, maximum
        std::memcpy(out + 8, range + 12, 4); // granularity; the default is not given out
        outLength = 12;
        return QS::QS_S_OK;
    }
    case DriverCodes::kSampleRateList: {
        RateHeader header;
        if (!ReadRateHeader(header))
            return QS::QS_E_FAIL;
        (void)Remember(mRateHeader, header);
        std::vector<uint8_t> bytes;
        // Two leading indexes alone take 16 bytes, so anything under 24 holds no rate and is
        // refused here. The room was already applied while the list was built, so the copy below
        // fits.
        if (!ReadRateList(header, outLength, bytes) || bytes.size() < 3 * 8)
            return QS::QS_E_FAIL;
        std::memcpy(out, bytes.data(), bytes.size());
        outLength = static_cast<uint32_t>(bytes.size());
        return QS::QS_S_OK;
    }
    case DriverCodes::kClockSource: {
        // The refresh runs for its reports: the receiver hears of a changed list or source before
        // this call returns. Its result is ignored, since the current source is read afresh below
        // and can succeed without the list.
        std::vector<uint8_t> records;
        (void)RefreshClockSources(records);
        if (outLength < 4)
            return QS::QS_E_NOTIMPL;
        ClockSource source;
        if (!ReadClockSource(source))
            return QS::QS_E_FAIL;
        QS::StoreLE32(out, source.current);
        outLength = 4;
        return QS::QS_S_OK;
    }
    case DriverCodes::kClockSourceList: {
        std::vector<uint8_t> records;
        if (QS::Failed(RefreshClockSources(records)))
            return QS::QS_E_FAIL;
        // By now the list has been reported, so a caller with too little room gets an error while
        // the receiver still gets the records. A driver without sources succeeds with length 0.
        if (records.size() > outLength)
            return QS::QS_E_NOTIMPL;
        if (!records.empty())
            std::memcpy(out, records.data(), records.size());
        outLength = static_cast<uint32_t>(records.size());
        return QS::QS_S_OK;
    }
    case DriverCodes::kDriverVersion:
    case DriverCodes::kFirmwareVersion:
        return ReadVersionText(code, out, outLength);
    default: { // the device request, and any code without a read of its own
        if (!DriverCodes::IsNamed(code))
            return QS::QS_E_INVALIDARG; // never a raw device request for a code the table does not name
        uint32_t returned = 0;
        // Room beyond the largest device value is cut down first, because DeviceRequest refuses
        // longer values outright.
        const int32_t result =
            DeviceRequest(KsRequests::kPropertyGet, code, request, requestLength, out,
                          std::min(outLength, static_cast<uint32_t>(KsRequests::kDeviceRequestValueSize)), returned);
        if (QS::Succeeded(result))
            outLength = returned;
        return result;
    }
    }
}

int32_t LDriver::SetValue(int32_t code, const uint8_t* request, uint32_t requestLength, const uint8_t* value,
                          uint32_t valueLength)
{
    switch (code) {
    case DriverCodes::kSampleRate: {
        if (valueLength != 8)
            return QS::QS_E_INVALIDARG;
        // The test below is written as a negation so that NaN, for which both comparisons are
        // false, is refused too. A fraction is dropped: 44100.9 sets 44100.
        const double rate = std::bit_cast<double>(QS::LoadLE(value, 8));
        // Truncation is defined only for what a u32 holds.
        if (!(rate >= 0.0 && rate < 4294967296.0))
            return QS::QS_E_INVALIDARG;
        const uint32_t hz = static_cast<uint32_t>(rate);
        uint8_t bytes[4];
        QS::StoreLE32(bytes, hz);
        if (!SetProperty(KsRequests::kSampleRate, bytes))
            return QS::QS_E_FAIL;
        (void)Remember(mSampleRate, hz);
        return QS::QS_S_OK;
    }
    case DriverCodes::kBufferSize:
    case DriverCodes::kAudioStatus: {
        if (valueLength != 4)
            return QS::QS_E_INVALIDARG;
        if (!SetProperty(code == DriverCodes::kBufferSize ? KsRequests::kBufferSize : KsRequests::kAudioStatusSet,
                         std::span(value, 4)))
            return QS::QS_E_FAIL;
        (void)Remember(code == DriverCodes::kBufferSize ? mBufferSize : mAudioStatus, QS::LoadLE32(value));
        return QS::QS_S_OK;
    }
    case DriverCodes::kClockSource: {
        if (valueLength != 4)
            return QS::QS_E_INVALIDARG;
        ClockSource source;
        // Read afresh rather than taken from the remembered record, because the request below has
        // to carry the driver's present generation and count next to the new index.
        if (!ReadClockSource(source))
            return QS::QS_E_FAIL;
        const uint32_t index = QS::LoadLE32(value);
        if (index >= source.count)
            return QS::QS_S_OK; // no such source: nothing to ask of the driver
        // The driver refuses to select the source it has; for the caller that source is
        // what it asked for.
        if (index == source.current)
            return QS::QS_S_OK;
        uint8_t bytes[12];
        QS::StoreLE32(bytes, source.generation);
        QS::StoreLE32(bytes + 4, source.count);
        QS::StoreLE32(bytes + 8, index);
        if (!SetProperty(KsRequests::kClockSource, bytes))
            return QS::QS_E_FAIL;
        // Storing the header with the new index keeps the next poll from reporting the caller's
        // own change, as long as the driver keeps its generation and count.
        source.current = index;
        (void)Remember(mClockSource, source);
        return QS::QS_S_OK;
    }
    case DriverCodes::kDeviceTable:
        if (valueLength != KsRequests::kDeviceTableSize)
            return QS::QS_E_INVALIDARG;
        return SetProperty(KsRequests::kDeviceTable, std::span(value, KsRequests::kDeviceTableSize)) ? QS::QS_S_OK
                                                                                                     : QS::QS_E_FAIL;
    default: {
        if (!DriverCodes::IsNamed(code))
            return QS::QS_E_INVALIDARG; // never a raw device request for a code the table does not name
        uint32_t returned = 0;
        // The cast does not lead to a write: with kPropertySet, DeviceRequest copies from the
        // value, and it writes to that pointer for kPropertyGet alone.
        return DeviceRequest(KsRequests::kPropertySet, code, request, requestLength, const_cast<uint8_t*>(value),
                             valueLength, returned);
    }
    }
}

// ---------------------------------------------------------------------------------------

int32_t LDriver::PollChanges()
{
    // Without a receiver nothing is read or remembered, so the change is still found by the first
    // poll that has one.
    if (mReceiver.load() == nullptr)
        return QS::QS_S_FALSE;

    uint8_t range[16];
    if (GetProperty(KsRequests::kDirectBufferSet, KsRequests::kBufferSizeRange, range)) {
        std::array<uint32_t, 4> fresh = {QS::LoadLE32(range), QS::LoadLE32(range + 4), QS::LoadLE32(range + 8),
                                         QS::LoadLE32(range + 12)};
        std::array<uint32_t, 4> last;
        {
            // Remember would only tell that something differs; here the old fields are needed to
            // leave out a change of the default alone. The swap is done under the lock and the
            // report after it.
            QS::MutexGuard guard(mRecordLock);
            last = mBufferSizeRange;
            mBufferSizeRange = fresh;
        }
        // The default alone is not worth a report.
        if (fresh[0] != last[0] || fresh[1] != last[1] || fresh[3] != last[3]) {
            uint8_t out[12];
            std::memcpy(out, range, 8);
            std::memcpy(out + 8, range + 12, 4);
            Report(DriverCodes::kBufferSizeRange, out, sizeof out);
        }
    }

    uint32_t word = 0;
    auto reportWord = [this](int32_t code, uint32_t value) {
        uint8_t bytes[4];
        QS::StoreLE32(bytes, value);
        Report(code, bytes, sizeof bytes);
    };
    // The order of the two conditions matters: a failed read must not reach Remember, or a stale
    // word would replace the known value.
    if (GetU32(KsRequests::kBufferSize, word) && Remember(mBufferSize, word))
        reportWord(DriverCodes::kBufferSize, word);

    // The records are not needed here, since RefreshClockSources sends its own reports.
    std::vector<uint8_t> records;
    (void)RefreshClockSources(records);

    RateHeader header;
    // The header carries the list's generation, so the entries are fetched one by one just when
    // the header differs from the last one seen.
    if (ReadRateHeader(header) && Remember(mRateHeader, header)) {
        std::vector<uint8_t> bytes;
        if (ReadRateList(header, kValueRoom, bytes))
            Report(DriverCodes::kSampleRateList, bytes.data(), static_cast<uint32_t>(bytes.size()));
    }

    if (GetU32(KsRequests::kSampleRate, word) && Remember(mSampleRate, word)) {
        uint8_t rate[8];
        PutDouble(rate, static_cast<double>(word));
        Report(DriverCodes::kSampleRate, rate, sizeof rate);
    }
    if (GetU32(KsRequests::kStreaming, word) && Remember(mStreaming, word))
        reportWord(DriverCodes::kStreaming, word);
    if (GetU32(KsRequests::kClockStatus, word) && Remember(mClockStatus, word))
        reportWord(DriverCodes::kClockStatus, word);
    // The poll's result speaks for this last value alone: QS_S_OK when it changed, QS_S_FALSE when
    // it did not, QS_E_FAIL when it could not be read. Reports sent further up have gone out in
    // each case.
    if (!GetU32(KsRequests::kStatusFlag, word))
        return QS::QS_E_FAIL;
    if (!Remember(mStatusFlag, word))
        return QS::QS_S_FALSE;
    reportWord(DriverCodes::kStatusFlag, word);
    return QS::QS_S_OK;
}
