#include "QSFramework/Midi/WinmmMidiComm.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "QSFramework/Midi/MidiPortNames.h"
#include "QSFramework/Notification/Notification.h"

namespace QS {

namespace {

// The process-wide object; its reference counts as one of the object's internal
// references. GetInstance runs on the UI thread, but the object's last release may come
// on the MIDI delivery thread, so the pointer is read and cleared under a lock.
LWinmmMidiComm* gInstance = nullptr;

std::mutex& InstanceLock()
{
    static std::mutex lock;
    return lock;
}

constexpr uint32_t kDefaultLongMessageWaitMs = 10000;
std::atomic<uint32_t> gLongMessageWaitMs{kDefaultLongMessageWaitMs};

bool SameDeviceName(const WString& a, const WString& b) { return a.Compare(b, false) == 0; }

// Runs an open step of a port; a port never throws out to the caller.
template <class Step>
uint32_t Guarded(Step step)
{
    try {
        return step();
    } catch (...) {
        return Platform::kMidiError;
    }
}

template <class Port>
int32_t IndexOfPort(const RCPtrArray<Port, 1, 0>& ports, const Port* port)
{
    for (uint32_t i = 0; i < ports.GetCount(); ++i) {
        if (ports[i].Get() == port)
            return static_cast<int32_t>(i);
    }
    return -1;
}

// The port already open for an offered name: one made for that very name, or one whose
// device is so named. Two devices of one model are offered as "X (1)" and "X (2)" and
// both open devices named "X", so only the port's own name tells their ports apart.
template <class Port>
RCPtr<Port> FindPortFor(const RCPtrArray<Port, 1, 0>& ports, const WString& offeredName)
{
    for (uint32_t i = 0; i < ports.GetCount(); ++i) {
        if (ports[i] && (SameDeviceName(ports[i]->GetPortName(), offeredName) ||
                         SameDeviceName(ports[i]->GetDeviceName(), offeredName)))
            return ports[i];
    }
    return nullptr;
}

// Render ports have nothing to start: their device takes messages once open.
uint32_t StartPort(LWinmmMidiCapturePort& port) { return port.Start(); }
uint32_t StartPort(LWinmmMidiRenderPort&) { return Platform::kMidiOk; }

// The packed word of a short message: the first byte lowest, at most four bytes.
uint32_t PackShortMessage(const uint8_t* bytes, uint32_t count)
{
    uint32_t message = 0;
    for (uint32_t i = 0; i < count && i < 4; ++i)
        message |= uint32_t{bytes[i]} << (8 * i);
    return message;
}

// What a short message's result reports: the length its status byte defines.
int32_t ShortMessageResult(uint8_t status)
{
    if ((status >= 0x80 && status <= 0xBF) || (status >= 0xE0 && status <= 0xEF) || status == 0xF2)
        return 3;
    if ((status >= 0xC0 && status <= 0xDF) || status == 0xF1 || (status >= 0xF3 && status <= 0xF5))
        return 2;
    return 1;
}

} // namespace

RCPtr<LMidiCommInterface> LWinmmMidiComm::GetInstance()
{
    std::lock_guard<std::mutex> lock(InstanceLock());
    // Set, the global still holds its reference: the object is alive.
    if (gInstance != nullptr)
        return RCPtr<LMidiCommInterface>(gInstance);
    try {
        RCPtr<LWinmmMidiComm> createdRCPtr(new LWinmmMidiComm);
        createdRCPtr->AddRef();
        createdRCPtr->AddInternalReference();
        gInstance = createdRCPtr.Get();
        return createdRCPtr;
    } catch (...) {
        return nullptr;
    }
}

void LWinmmMidiComm::SetLongMessageWaitMs(uint32_t ms) { gLongMessageWaitMs.store(ms); }

LWinmmMidiComm::LWinmmMidiComm() = default;

LWinmmMidiComm::~LWinmmMidiComm() = default;

Result LWinmmMidiComm::ReleaseInternalReferences()
{
    bool wasGlobal = false;
    {
        std::lock_guard<std::mutex> lock(InstanceLock());
        if (gInstance == this) {
            gInstance = nullptr;
            wasGlobal = true;
        }
    }
    if (wasGlobal) {
        RemoveInternalReference();
        Release();
    }
    return GetInternalRefCount() == 0 && GetRefCount() == 1 ? QS_S_OK : QS_E_FAIL;
}

WString LWinmmMidiComm::ToString() const { return WString("LWinmmMidiComm"); }

template <class Port>
Result LWinmmMidiComm::OpenPort(RCPtrArray<Port, 1, 0>& ports, Result (*enumerate)(MidiPortNames&),
                                const WString& name, RefCountedObjectRCPtr& portRCPtr, bool allowAmbiguous)
{
    portRCPtr = nullptr;
    try {
        MutexGuard guard(mPortListLock);
        MidiPortNames names;
        // A device that cannot be read ends the list; the names before it still open.
        (void)enumerate(names);
        int32_t index = -1;
        const int32_t matches = MatchPortName(names, name, index);
        if (matches == 0 || index < 0)
            return QS_E_FAIL;
        if (matches > 1 && !allowAmbiguous)
            return QS_E_INVALIDARG;
        const WString chosen = names[static_cast<uint32_t>(index)];

        RCPtr<Port> foundRCPtr = FindPortFor(ports, chosen);
        if (!foundRCPtr) {
            RCPtr<Port> createdRCPtr = Port::Create(chosen, this);
            if (!createdRCPtr || Guarded([&] { return createdRCPtr->Open(); }) != Platform::kMidiOk)
                return QS_E_FAIL;
            ports.Add(createdRCPtr);
            createdRCPtr->AddInternalReference();
            if (Guarded([&] { return StartPort(*createdRCPtr); }) != Platform::kMidiOk) {
                createdRCPtr->Close();
                // The list's hold goes as a plain reference: the port is not let go by
                // its last holder, so its own release hook must not run for it.
                createdRCPtr->RemoveInternalReference();
                const int32_t at = IndexOfPort(ports, createdRCPtr.Get());
                if (at >= 0)
                    ports.RemoveCount(static_cast<uint32_t>(at), 1);
                return QS_E_FAIL;
            }
            foundRCPtr = createdRCPtr;
        } else if (!foundRCPtr->IsDevicePresent()) {
            if (Guarded([&] { return foundRCPtr->Open(); }) != Platform::kMidiOk)
                return QS_E_FAIL;
            if (Guarded([&] { return StartPort(*foundRCPtr); }) != Platform::kMidiOk) {
                foundRCPtr->Close();
                return QS_E_FAIL;
            }
        }
        portRCPtr = foundRCPtr;
        return matches > 1 ? QS_S_FALSE : QS_S_OK;
    } catch (...) {
        portRCPtr = nullptr;
        return QS_E_FAIL;
    }
}

Result LWinmmMidiComm::OpenCapturePort(const WString& name, RefCountedObjectRCPtr& portRCPtr, bool allowAmbiguous)
{
    return OpenPort(mCapturePorts, &EnumerateMidiInPortNames, name, portRCPtr, allowAmbiguous);
}

Result LWinmmMidiComm::OpenRenderPort(const WString& name, RefCountedObjectRCPtr& portRCPtr, bool allowAmbiguous)
{
    return OpenPort(mRenderPorts, &EnumerateMidiOutPortNames, name, portRCPtr, allowAmbiguous);
}

template <class Port>
Result LWinmmMidiComm::RemovePort(RCPtrArray<Port, 1, 0>& ports, Port* port)
{
    RCPtr<Port> removedRCPtr;
    {
        MutexGuard guard(mPortListLock);
        const int32_t at = IndexOfPort(ports, port);
        if (at < 0)
            return QS_E_FAIL;
        ports.RemoveItem(static_cast<uint32_t>(at), removedRCPtr);
    }
    // The list's reference goes after the lock: the port may end with it.
    removedRCPtr = nullptr;
    return QS_S_OK;
}

Result LWinmmMidiComm::RemoveCapturePort(LWinmmMidiCapturePort* port) { return RemovePort(mCapturePorts, port); }

Result LWinmmMidiComm::RemoveRenderPort(LWinmmMidiRenderPort* port) { return RemovePort(mRenderPorts, port); }

template <class Port>
Result LWinmmMidiComm::RescanPort(const RefCountedObjectRCPtr& portRCPtr, const WChar* statusId)
{
    RCPtr<Port> port = RCPtr<Port>::Downcast(portRCPtr);
    if (!port)
        return QS_E_INVALIDARG;
    bool wasConnected = false;
    bool connected = false;
    try {
        MutexGuard guard(mPortListLock);
        wasConnected = port->IsOpen();
        // The port's own device answers for itself. Asked for by its name instead, a
        // device has a twin of the same model answer too (the name is then ambiguous), or
        // a display unit whose name holds it answer for it once it has gone; a device
        // still there is never opened again, which would cut its capture and the message
        // being sent to it.
        if (wasConnected)
            connected = port->IsDevicePresent();
        if (!connected) {
            connected = Guarded([&] { return port->Open(); }) == Platform::kMidiOk
                        && Guarded([&] { return StartPort(*port); }) == Platform::kMidiOk;
            if (!connected)
                port->Close();
        }
    } catch (...) {
        return QS_E_FAIL;
    }
    if (connected == wasConnected)
        return QS_S_OK;
    AnnounceConnection(statusId, port.Get(), port->GetDeviceName(), connected);
    return QS_S_FALSE;
}

Result LWinmmMidiComm::RescanInputPorts(const RefCountedObjectRCPtr& portRCPtr)
{
    return RescanPort<LWinmmMidiCapturePort>(portRCPtr, QSW("NID_MIDI_INPUT_CONNECTION_STATUS_CHANGED"));
}

Result LWinmmMidiComm::RescanOutputPorts(const RefCountedObjectRCPtr& portRCPtr)
{
    return RescanPort<LWinmmMidiRenderPort>(portRCPtr, QSW("NID_MIDI_OUTPUT_CONNECTION_STATUS_CHANGED"));
}

void LWinmmMidiComm::AnnounceConnection(const WChar* id, LRefCountedObject* port, const WString& deviceName,
                                        bool connected)
{
    try {
        RefCountedObjectRCPtr payloadRCPtr(
            new LMidiConnectionStatusChangedNotificationData(port, deviceName, connected ? 1 : 0));
        PostToStatusCenter(id, payloadRCPtr);
        // The clients registered here hear it at once, on the rescanning thread.
        (void)Distribute(LNotification::Create(id, payloadRCPtr));
    } catch (...) {
        // The change stands; only its announcement was lost.
    }
}

Result LWinmmMidiComm::RescanAllPorts()
{
    Result result = QS_S_OK;
    try {
        MutexGuard guard(mPortListLock);
        // Held for the walk: a rescan may open and drop ports of its own, and a client
        // told of a change may let its port go.
        std::vector<WinmmMidiRenderPortRCPtr> renderPorts;
        for (uint32_t i = 0; i < mRenderPorts.GetCount(); ++i)
            renderPorts.push_back(mRenderPorts[i]);
        std::vector<WinmmMidiCapturePortRCPtr> capturePorts;
        for (uint32_t i = 0; i < mCapturePorts.GetCount(); ++i)
            capturePorts.push_back(mCapturePorts[i]);
        for (const WinmmMidiRenderPortRCPtr& port : renderPorts) {
            if (RescanOutputPorts(port) < 0)
                result = QS_E_FAIL;
        }
        for (const WinmmMidiCapturePortRCPtr& port : capturePorts) {
            if (RescanInputPorts(port) < 0)
                result = QS_E_FAIL;
        }
    } catch (...) {
        return QS_E_FAIL;
    }
    return result;
}

Result LWinmmMidiComm::SendBuffer(const RefCountedObjectRCPtr& portRCPtr, const ConstRCPtr<LIBuffer>& bufferRCPtr)
{
    if (!bufferRCPtr)
        return QS_E_INVALIDARG;
    return Send(portRCPtr, static_cast<const uint8_t*>(bufferRCPtr->GetData()), bufferRCPtr->GetSize());
}

Result LWinmmMidiComm::SendBytes(const RefCountedObjectRCPtr& portRCPtr, const Array<signed char>& bytes)
{
    return Send(portRCPtr, reinterpret_cast<const uint8_t*>(bytes.GetBuffer()), bytes.GetCount());
}

Result LWinmmMidiComm::Send(const RefCountedObjectRCPtr& portRCPtr, const uint8_t* bytes, uint32_t count)
{
    WinmmMidiRenderPortRCPtr port = WinmmMidiRenderPortRCPtr::Downcast(portRCPtr);
    if (!port || count == 0 || bytes == nullptr)
        return QS_E_INVALIDARG;
    try {
        TrafficLight& light = port->GetCompletionLight();
        const uint32_t waitMs = gLongMessageWaitMs.load();
        // One long message in flight per port: a message the device still owns after
        // the wait stays untouched, and nothing is sent behind it.
        if (light.Wait(waitMs) != kWaitSignalled)
            return QS_E_FAIL;

        const uint8_t first = bytes[0];
        uint64_t opening = 0;
        {
            // A rescan on another thread may close and open the port: the device is used
            // only while it cannot.
            std::unique_lock<std::mutex> deviceGuard = port->LockDevice();
            Platform::MidiOutput* device = port->GetHandle();
            if (device == nullptr)
                return QS_E_FAIL;
            if (first != 0xF0 && first != 0xF7 && first >= 0x80) {
                if (device->SendShort(PackShortMessage(bytes, count)) != Platform::kMidiOk)
                    return QS_E_FAIL;
                return ShortMessageResult(first);
            }

            if (!port->ReleaseFinishedMessage())
                return QS_E_FAIL;
            // The device gets the port's own copy, which outlives this call when the
            // device is late.
            auto message = std::make_unique<LWinmmMidiRenderPort::LongMessage>();
            message->bytes = std::make_unique<uint8_t[]>(count);
            std::memcpy(message->bytes.get(), bytes, count);
            message->header.data = message->bytes.get();
            message->header.length = count;
            message->header.bytesRecorded = count;
            if (device->Prepare(message->header) != Platform::kMidiOk)
                return QS_E_FAIL;
            Platform::MidiBuffer* header = &message->header;
            // The port sets its light red as it takes the message.
            if (!port->SetPendingMessage(std::move(message)))
                return QS_E_FAIL;
            if (device->SendLong(*header) != Platform::kMidiOk) {
                // Never the device's: the port lets it go on the next send or close.
                light.SetGreen();
                return QS_E_FAIL;
            }
            opening = port->GetOpening();
        }
        // Timed out, the message stays with the port until the device gives it back.
        if (light.Wait(waitMs) != kWaitSignalled)
            return QS_E_FAIL;
        std::unique_lock<std::mutex> deviceGuard = port->LockDevice();
        // Closed meanwhile: the device gave the message back unfinished.
        if (port->GetOpening() != opening)
            return QS_E_FAIL;
        (void)port->ReleaseFinishedMessage();
        return static_cast<Result>(count);
    } catch (...) {
        return QS_E_FAIL;
    }
}

} // namespace QS
