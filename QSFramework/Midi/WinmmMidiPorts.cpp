#include "QSFramework/Midi/WinmmMidiPorts.h"

#include <optional>
#include <string>
#include <vector>

#include "QSFramework/Midi/MidiPortNames.h"
#include "QSFramework/Midi/WinmmMidiComm.h"

namespace QS {

namespace {

constexpr uint8_t kSysExStart = 0xF0;
constexpr uint8_t kSysExEnd = 0xF7;

// A device's name as the ports keep it: up to its first null unit.
WString ToDeviceName(const std::u16string& name) { return WString(name.c_str()); }

// The names of the system's devices by index; a device that cannot be read is left
// empty, so it is never chosen but the indexes stay those of the system.
template <class Count, class Query>
std::vector<std::optional<WString>> ReadDeviceNames(Count count, Query query)
{
    std::vector<std::optional<WString>> names;
    const uint32_t devices = count();
    names.reserve(devices);
    for (uint32_t index = 0; index < devices; ++index) {
        std::u16string name;
        if (query(index, name) == Platform::kMidiOk)
            names.emplace_back(ToDeviceName(name));
        else
            names.emplace_back(std::nullopt);
    }
    return names;
}

// The bytes of a captured short message: the channel messages by their status, every
// other status (system messages, and a data byte under running status) as one byte.
uint32_t CapturedShortLength(uint8_t status)
{
    if ((status >= 0x80 && status <= 0xBF) || (status >= 0xE0 && status <= 0xEF))
        return 3;
    if (status >= 0xC0 && status <= 0xDF)
        return 2;
    return 1;
}

} // namespace

// --- capture buffers -------------------------------------------------------------------

LWinmmMidiCapturePort::MidiCaptureBuffer::MidiCaptureBuffer()
{
    header.data = data;
    header.length = kSize;
    header.user = reinterpret_cast<uintptr_t>(this);
}

LWinmmMidiCapturePort::MidiCaptureBuffer::~MidiCaptureBuffer()
{
    if (preparedOn != nullptr)
        Unprepare();
}

uint32_t LWinmmMidiCapturePort::MidiCaptureBuffer::Prepare(Platform::MidiInput* device)
{
    preparedOn = device;
    return device->Prepare(header);
}

uint32_t LWinmmMidiCapturePort::MidiCaptureBuffer::Requeue()
{
    if (preparedOn == nullptr)
        return 1;
    header.flags &= ~Platform::kMidiBufferDone;
    header.bytesRecorded = 0;
    uint32_t result = preparedOn->Prepare(header);
    if (result == Platform::kMidiOk)
        result = preparedOn->AddBuffer(header);
    return result;
}

void LWinmmMidiCapturePort::MidiCaptureBuffer::Unprepare()
{
    if (preparedOn != nullptr)
        (void)preparedOn->Unprepare(header); // a buffer still queued stays with a device about to close
    preparedOn = nullptr;
}

// --- capture port ----------------------------------------------------------------------

LWinmmMidiCapturePort::LWinmmMidiCapturePort(const WString& portName, LWinmmMidiComm* owner)
    : mOwnerRCPtr(owner), mPortName(portName)
{
}

LWinmmMidiCapturePort::~LWinmmMidiCapturePort()
{
    Close();
    mPendingRCPtr = nullptr;
}

RCPtr<LWinmmMidiCapturePort> LWinmmMidiCapturePort::Create(const WString& portName, LWinmmMidiComm* owner)
{
    if (portName.IsEmpty() || owner == nullptr)
        return nullptr;
    return RCPtr<LWinmmMidiCapturePort>(new LWinmmMidiCapturePort(portName, owner));
}

uint32_t LWinmmMidiCapturePort::Open()
{
    Close();

    std::shared_ptr<Platform::MidiSystem> system = Platform::CurrentMidiSystem();
    if (system == nullptr)
        return Platform::kMidiNoDevice;
    const std::vector<std::optional<WString>> names = ReadDeviceNames(
        [&] { return system->InputCount(); },
        [&](uint32_t index, std::u16string& name) { return system->GetInputName(index, name); });
    const int32_t device = SelectPortDevice(mPortName, names);
    if (device < 0)
        return Platform::kMidiNoDevice;

    std::unique_ptr<Platform::MidiInput> input;
    uint32_t result = system->OpenInput(static_cast<uint32_t>(device), &MidiInProc, this, input);
    if (result != Platform::kMidiOk) {
        input.reset();
        Close();
        return result;
    }
    mDevice = std::move(input);
    mClosing.store(false);
    if (mDevice == nullptr) {
        Close();
        return 1;
    }
    for (MidiCaptureBuffer& buffer : mBuffers) {
        result = buffer.Prepare(mDevice.get());
        if (result == Platform::kMidiOk)
            result = buffer.Requeue();
        if (result != Platform::kMidiOk) {
            // The device must let go of the buffers it already holds before they can
            // be unprepared; Close resets it and unprepares all three.
            Close();
            return result;
        }
    }
    // Data flows only once started, so the callback reads the name after this.
    mDeviceName = *names[static_cast<size_t>(device)];
    return Platform::kMidiOk;
}

void LWinmmMidiCapturePort::Close()
{
    if (mDevice == nullptr) {
        for (MidiCaptureBuffer& buffer : mBuffers)
            buffer.Unprepare();
        return;
    }
    mClosing.store(true);
    (void)mDevice->Stop(); // a device that has gone answers an error and stops anyway
    (void)mDevice->Reset();
    for (MidiCaptureBuffer& buffer : mBuffers)
        buffer.Unprepare();
    mDevice.reset();
    // A message cut by closing is incomplete: what the next opening captures must not
    // be appended to it.
    mPendingRCPtr = nullptr;
    mDiscarding = false;
}

uint32_t LWinmmMidiCapturePort::Start()
{
    if (mDevice == nullptr)
        return Platform::kMidiInvalidHandle;
    return mDevice->Start();
}

bool LWinmmMidiCapturePort::IsDevicePresent() const
{
    if (mDevice == nullptr)
        return false;
    std::u16string name;
    return mDevice->GetName(name) == Platform::kMidiOk;
}

Result LWinmmMidiCapturePort::ReleaseInternalReferences()
{
    // The owner's list holds the internal reference; taking the port out of it lets
    // the release in progress be the last.
    if (mOwnerRCPtr != nullptr)
        (void)mOwnerRCPtr->RemoveCapturePort(this); // not listed: nothing to take out
    if (GetInternalRefCount() > 0)
        RemoveInternalReference();
    return LRefCountedObject::ReleaseInternalReferences();
}

WString LWinmmMidiCapturePort::ToString() const { return WString("LWinmmMidiCapturePort"); }

void LWinmmMidiCapturePort::MidiInProc(void* instance, Platform::MidiInputEvent event, uintptr_t param1,
                                       uintptr_t param2)
{
    if (instance == nullptr)
        return;
    // The system's callback thread: nothing may escape into it.
    try {
        auto* port = static_cast<LWinmmMidiCapturePort*>(instance);
        switch (event) {
        case Platform::MidiInputEvent::Data:
        case Platform::MidiInputEvent::MoreData:
            port->OnShortMessage(static_cast<uint32_t>(param1), static_cast<uint32_t>(param2));
            break;
        case Platform::MidiInputEvent::LongData:
            port->OnBuffer(reinterpret_cast<Platform::MidiBuffer*>(param1), false);
            break;
        case Platform::MidiInputEvent::LongError:
            port->OnBuffer(reinterpret_cast<Platform::MidiBuffer*>(param1), true);
            break;
        default:
            break;
        }
    } catch (...) {
        // A record that could not be made is a message lost; the device goes on.
    }
}

void LWinmmMidiCapturePort::OnShortMessage(uint32_t message, uint32_t time)
{
    const uint8_t bytes[3] = {static_cast<uint8_t>(message), static_cast<uint8_t>(message >> 8),
                              static_cast<uint8_t>(message >> 16)};
    MidiCaptureDataRCPtr recordRCPtr = LMidiCaptureNotificationData::Create(this, mDeviceName);
    if (recordRCPtr == nullptr)
        return;
    recordRCPtr->SetTime(time);
    recordRCPtr->SetBytes(bytes, CapturedShortLength(bytes[0]));
    mOwnerRCPtr->OnDataCaptured(recordRCPtr);
}

void LWinmmMidiCapturePort::OnBuffer(Platform::MidiBuffer* header, bool error)
{
    if (header == nullptr || header->data == nullptr)
        return;
    const bool closing = mClosing.load();
    if (!error) {
        const uint32_t count = header->bytesRecorded <= header->length ? header->bytesRecorded : header->length;
        const bool endsWithF7 = count > 0 && header->data[count - 1] == kSysExEnd;
        if (!closing) {
            AppendSysEx(header->data, static_cast<int32_t>(count), count < header->length || endsWithF7);
        } else if (endsWithF7) {
            // Given back by the reset while closing: only a message that ends here is
            // whole; a short buffer means the reset cut it.
            AppendSysEx(header->data, static_cast<int32_t>(count), true);
        } else if (count > 0) {
            mPendingRCPtr = nullptr;
            mDiscarding = false;
        }
    }
    if (closing)
        return;
    for (MidiCaptureBuffer& buffer : mBuffers) {
        if (reinterpret_cast<uintptr_t>(&buffer) == header->user) {
            (void)buffer.Requeue(); // a device that has gone keeps nothing; its input has ended
            break;
        }
    }
}

void LWinmmMidiCapturePort::AppendSysEx(const uint8_t* bytes, int32_t count, bool complete)
{
    if (count <= 0)
        return;
    const auto length = static_cast<uint32_t>(count);

    if (mDiscarding) {
        // The rest of a message that passed the cap or lost its start.
        if (complete)
            mDiscarding = false;
        return;
    }

    if (mPendingRCPtr == nullptr) {
        if (bytes[0] != kSysExStart) {
            // Not the start of a message: the rest of one whose start was lost (in an
            // error, or before the port opened). Dropped up to its end, so that it is
            // never delivered as a message of its own.
            mDiscarding = !complete;
            return;
        }
        if (length > kMaxSysExBytes) {
            mDiscarding = !complete;
            return;
        }
        MidiCaptureDataRCPtr recordRCPtr = LMidiCaptureNotificationData::Create(this, mDeviceName);
        if (recordRCPtr == nullptr)
            return;
        recordRCPtr->SetBytes(bytes, length);
        if (complete)
            mOwnerRCPtr->OnDataCaptured(recordRCPtr);
        else
            mPendingRCPtr = std::move(recordRCPtr);
        return;
    }

    if (mPendingRCPtr->GetCount() + length > kMaxSysExBytes) {
        // Bounded: a device that never sends F7 must not grow the record without end.
        mPendingRCPtr = nullptr;
        mDiscarding = !complete;
        return;
    }
    mPendingRCPtr->AppendBytes(bytes, length);
    if (complete) {
        MidiCaptureDataRCPtr recordRCPtr = std::move(mPendingRCPtr);
        mPendingRCPtr = nullptr;
        mOwnerRCPtr->OnDataCaptured(recordRCPtr);
    }
}

// --- render port -----------------------------------------------------------------------

LWinmmMidiRenderPort::LWinmmMidiRenderPort(const WString& portName, LWinmmMidiComm* owner)
    : mPortName(portName), mOwnerRCPtr(owner)
{
    mCompletionLight.SetGreen();
}

LWinmmMidiRenderPort::~LWinmmMidiRenderPort()
{
    // Closing gives back a message still in flight, which is only then freed.
    Close();
}

RCPtr<LWinmmMidiRenderPort> LWinmmMidiRenderPort::Create(const WString& portName, LWinmmMidiComm* owner)
{
    if (portName.IsEmpty() || owner == nullptr)
        return nullptr;
    return RCPtr<LWinmmMidiRenderPort>(new LWinmmMidiRenderPort(portName, owner));
}

uint32_t LWinmmMidiRenderPort::Open()
{
    Close();

    std::shared_ptr<Platform::MidiSystem> system = Platform::CurrentMidiSystem();
    if (system == nullptr)
        return Platform::kMidiNoDevice;
    const std::vector<std::optional<WString>> names = ReadDeviceNames(
        [&] { return system->OutputCount(); },
        [&](uint32_t index, std::u16string& name) { return system->GetOutputName(index, name); });
    const int32_t device = SelectPortDevice(mPortName, names);
    if (device < 0)
        return Platform::kMidiNoDevice;

    std::unique_ptr<Platform::MidiOutput> output;
    const uint32_t result = system->OpenOutput(static_cast<uint32_t>(device), &MidiOutProc, this, output);
    if (result != Platform::kMidiOk)
        return result; // a device the failed call left behind closes with `output`
    if (output == nullptr)
        return Platform::kMidiError;
    std::lock_guard<std::mutex> deviceGuard(mDeviceLock);
    mDevice = std::move(output);
    mDeviceName = *names[static_cast<size_t>(device)];
    return Platform::kMidiOk;
}

void LWinmmMidiRenderPort::Close()
{
    // Waits for a sender that is handing the device a message.
    std::lock_guard<std::mutex> deviceGuard(mDeviceLock);
    if (mDevice != nullptr)
        ++mOpening;
    // The device gives back what it holds before its destruction returns; after that
    // nothing is in flight, whatever the device said.
    mDevice.reset();
    std::lock_guard<std::mutex> guard(mPendingLock);
    mPending.reset();
    mCompletionLight.SetGreen();
}

bool LWinmmMidiRenderPort::IsOpen() const
{
    std::lock_guard<std::mutex> deviceGuard(mDeviceLock);
    return mDevice != nullptr;
}

bool LWinmmMidiRenderPort::IsDevicePresent() const
{
    std::lock_guard<std::mutex> deviceGuard(mDeviceLock);
    if (mDevice == nullptr)
        return false;
    std::u16string name;
    return mDevice->GetName(name) == Platform::kMidiOk;
}

bool LWinmmMidiRenderPort::SetPendingMessage(std::unique_ptr<LongMessage> message)
{
    if (message == nullptr)
        return false;
    std::lock_guard<std::mutex> guard(mPendingLock);
    // Red with a message kept: the device still owns it, and its bytes must stay.
    if (mPending != nullptr && !mCompletionLight.IsSignalled())
        return false;
    if (mPending != nullptr && mDevice != nullptr)
        (void)mDevice->Unprepare(mPending->header); // given back already: cannot be refused
    mPending = std::move(message);
    // Red under the lock, so a second sender finds this message in flight.
    mCompletionLight.SetRed();
    return true;
}

bool LWinmmMidiRenderPort::ReleaseFinishedMessage()
{
    std::lock_guard<std::mutex> guard(mPendingLock);
    if (mPending == nullptr)
        return true;
    if (!mCompletionLight.IsSignalled())
        return false;
    if (mDevice != nullptr)
        (void)mDevice->Unprepare(mPending->header);
    mPending.reset();
    return true;
}

Result LWinmmMidiRenderPort::ReleaseInternalReferences()
{
    if (mOwnerRCPtr != nullptr)
        (void)mOwnerRCPtr->RemoveRenderPort(this); // not listed: nothing to take out
    if (GetInternalRefCount() > 0)
        RemoveInternalReference();
    return LRefCountedObject::ReleaseInternalReferences();
}

WString LWinmmMidiRenderPort::ToString() const { return WString("LWinmmMidiRenderPort"); }

void LWinmmMidiRenderPort::MidiOutProc(void* instance, Platform::MidiOutputEvent event, Platform::MidiBuffer*)
{
    if (instance == nullptr || event != Platform::MidiOutputEvent::Done)
        return;
    try {
        auto* port = static_cast<LWinmmMidiRenderPort*>(instance);
        std::lock_guard<std::mutex> guard(port->mPendingLock);
        port->mCompletionLight.SetGreen();
    } catch (...) {
        // The light is the sender's only news; a lock that fails leaves it red, and
        // the sender's wait ends it.
    }
}

} // namespace QS
