/*
 * Accepts only the interface path of a control filter, opens it through the platform's device I/O
 * and turns property and event requests into control calls on it. Open closes any earlier device,
 * checks the path and keeps the new device only once it has opened. A null mDevice is therefore
 * the closed state, and the request methods test it before they touch the handle.
 */
#include "Pardune/ServerApp/ControlFilterHandle.h"

#include <cstring>
#include <string>

#include "Pardune/ServerApp/KsRequests.h"
#include "Platform/DeviceIo.h"
#include "Platform/DeviceNotification.h"
#include "QSFramework/Utilities/Storage/LittleEndian.h"

namespace {

// The driver publishes its control filter under the topology category, with the
// drivers GUID as the interface's reference.
const Platform::InterfaceClassId kTopologyCategory = {0x40, 0x4A, 0xA5, 0xDD, 0x4C, 0x1E, 0xD1, 0x11,
                                                      0xA0, 0x50, 0x40, 0x57, 0x05, 0xC1, 0x00, 0x00};
constexpr const char* kControlFilterReference = "#{6e9aac96-aeda-4f9a-b222-13ea83facee8}";

bool EndsWithIgnoringCase(const std::string& text, const std::string& end)
{
    // Also keeps the subtraction below from wrapping. With a text of 45 characters and an end of
    // 39, the comparison starts at text[6].
    if (text.size() < end.size())
        return false;
    for (size_t i = 0; i < end.size(); ++i) {
        const char a = text[text.size() - end.size() + i];
        const char b = end[i];
        // The casts matter: std::tolower is undefined for a negative char, which a byte above 127
        // can be.
        if (std::tolower(static_cast<unsigned char>(a)) != std::tolower(static_cast<unsigned char>(b)))
            return false;
    }
    return true;
}

} // namespace

struct ControlFilterHandle::Device {
    Platform::DeviceHandle handle;
};

ControlFilterHandle::ControlFilterHandle() = default;
ControlFilterHandle::~ControlFilterHandle() = default;

bool ControlFilterHandle::IsControlFilterPath(const QS::WString& interfacePath)
{
    const std::string path(QS::NString(interfacePath).GetString());
    const std::string folder = Platform::DeviceInterfaceFolder(kTopologyCategory) + "/";
    // The bare folder is refused as well, and the folder part must match in case, unlike the
    // reference at the end.
    if (path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0)
        return false;
    // One entry of that folder: no way out of it, and the control filter's reference.
    const std::string name = path.substr(folder.size());
    // The name must be longer than the reference, so an entry that consists of the reference alone
    // does not pass.
    return name.find('/') == std::string::npos && name.find('\0') == std::string::npos &&
           name.size() > std::strlen(kControlFilterReference) && EndsWithIgnoringCase(name, kControlFilterReference);
}

bool ControlFilterHandle::Open(const QS::WString& interfacePath)
{
    Close();
    if (!IsControlFilterPath(interfacePath))
        return false;
    // Opened in a local first, so a failed open leaves mDevice null.
    auto device = std::make_unique<Device>();
    if (device->handle.Open(QS::NString(interfacePath).GetString()) != Platform::kDeviceIoSuccess)
        return false;
    mDevice = std::move(device);
    return true;
}

bool ControlFilterHandle::IsOpen() const
{
    return mDevice != nullptr && mDevice->handle.IsOpen();
}

void ControlFilterHandle::Close()
{
    mDevice.reset();
}

int32_t ControlFilterHandle::Property(std::span<const uint8_t> request, std::span<uint8_t> data, uint32_t& returned)
{
    returned = 0;
    if (mDevice == nullptr)
        return Platform::kDeviceIoInvalidHandle;
    const Platform::DeviceIoResult result = mDevice->handle.Control(KsRequests::kIoctlProperty, request, data);
    returned = result.information;
    return result.status;
}

bool ControlFilterHandle::EnableEvent(std::span<const uint8_t> request, std::span<uint8_t> eventData, QS::Event& event)
{
    Platform::Event* kernelEvent = event.GetHandle();
    // The size is checked first because the handle is then written into the caller's buffer at
    // offset 4.
    if (mDevice == nullptr || kernelEvent == nullptr || eventData.size() < KsRequests::kEventDataSize)
        return false;
    // The event data names the event by the handle the request carries along.
    QS::StoreLE32(eventData.data() + 4, kernelEvent->KernelHandle());
    Platform::Event* const events[] = {kernelEvent};
    return mDevice->handle.Control(KsRequests::kIoctlEnableEvent, request, eventData, events).Succeeded();
}

// Unlike EnableEvent, writes no handle into the event data: it goes to the driver as the caller
// passes it.
bool ControlFilterHandle::DisableEvent(std::span<const uint8_t> request, std::span<uint8_t> eventData, QS::Event& event)
{
    Platform::Event* kernelEvent = event.GetHandle();
    if (mDevice == nullptr || kernelEvent == nullptr)
        return false;
    Platform::Event* const events[] = {kernelEvent};
    return mDevice->handle.Control(KsRequests::kIoctlDisableEvent, request, eventData, events).Succeeded();
}

// A closed handle counts as gone at once. False can also mean that `stop` has no platform event,
// in which case nothing was waited for.
bool ControlFilterHandle::WaitUntilGone(QS::Event& stop)
{
    Platform::Event* stopEvent = stop.GetHandle();
    if (mDevice == nullptr)
        return true;
    return stopEvent != nullptr && mDevice->handle.WaitUntilGone(*stopEvent);
}
