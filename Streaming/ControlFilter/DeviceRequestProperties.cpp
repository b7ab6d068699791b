// The device-request set: one class request to the mixer's interface, in either
// direction, built from the request block of the property. The transfer may not be
// longer than the data block the request carries, so the device can neither read
// past nor write past the caller's buffer.
#include "Platform/Kernel/KernelStreaming/KsTypes.h"
#include "Streaming/ControlFilter/ControlTarget.h"
#include "Streaming/ControlFilter/DirectSets.h"

namespace Streaming {

namespace Ks = Kernel::Ks;
using Kernel::NtStatus;

namespace {

using Check = ControlTarget::Check;

NtStatus Transfer(const ControlTarget& target, const uint8_t* property, uint8_t* data, bool get)
{
    const uint8_t* block = property + kDeviceRequestBlockOffset;
    UsbAudioDevice& usb = target.Product()->GetUsbDevice();
    return get ? usb.GetDeviceRequest(block, data, kDeviceRequestDataSize)
               : usb.SetDeviceRequest(block, data, kDeviceRequestDataSize);
}

NtStatus GetTransfer(const ControlTarget& target, Ks::Request*, const uint8_t* property, uint8_t* data)
{
    return Transfer(target, property, data, true);
}

NtStatus SetTransfer(const ControlTarget& target, Ks::Request*, const uint8_t* property, uint8_t* data)
{
    return Transfer(target, property, data, false);
}

// The product object is enough: the device answers requests before its start.
const Ks::PropertyItem kDeviceRequestItems[] = {
    {kPropertyDeviceRequestTransfer, &OnTarget<Check::Product, GetTransfer>, kDeviceRequestPropertySize,
     kDeviceRequestDataSize, &OnTarget<Check::Product, SetTransfer>},
};

} // namespace

std::span<const Ks::PropertyItem> DeviceRequestPropertyItems() { return kDeviceRequestItems; }

} // namespace Streaming
