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

NtStatus Transfer(Ks::Request* request, const uint8_t* property, uint8_t* data, bool get)
{
    // The product object is enough: the device answers requests before its start.
    ControlTarget target;
    if (const NtStatus begun = ControlTarget::Begin(request, ControlTarget::Check::Product, target);
        !Kernel::IsSuccess(begun))
        return begun;
    const uint8_t* block = property + kDeviceRequestBlockOffset;
    UsbAudioDevice& usb = target.Product()->GetUsbDevice();
    return get ? usb.GetDeviceRequest(block, data, kDeviceRequestDataSize)
               : usb.SetDeviceRequest(block, data, kDeviceRequestDataSize);
}

NtStatus GetTransfer(Ks::Request* request, const uint8_t* property, uint8_t* data)
{
    return Transfer(request, property, data, true);
}

NtStatus SetTransfer(Ks::Request* request, const uint8_t* property, uint8_t* data)
{
    return Transfer(request, property, data, false);
}

const Ks::PropertyItem kItems[] = {
    {kPropertyDeviceRequestTransfer, &GetTransfer, kDeviceRequestPropertySize, kDeviceRequestDataSize, &SetTransfer},
};

} // namespace

std::span<const Ks::PropertyItem> DeviceRequestPropertyItems() { return kItems; }

} // namespace Streaming
