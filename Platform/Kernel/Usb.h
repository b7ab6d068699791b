#pragma once
// USB request blocks (URBs) of the kernel stand-in and what goes with them: the
// internal device-control codes that carry them to the bus, the bus interface, the
// descriptor constants, and the two configuration helpers of the USB library.
// Every URB begins with a UrbHeader; variable parts (interface information, the
// packets of an isochronous transfer) follow the fixed part in the same block.
// Descriptors stay raw little-endian bytes and are read with ReadLe16.
#include <cstddef>
#include <cstdint>

#include "Platform/Kernel/Irp.h"
#include "Platform/Kernel/Status.h"

namespace Kernel::Usb {

// --- device-control codes and URB functions ---------------------------------------
inline constexpr uint32_t IoctlSubmitUrb = 0x220003;
inline constexpr uint32_t IoctlCyclePort = 0x22001F;
inline constexpr uint32_t IoctlGetTopologyAddress = 0x22043F;

enum UrbFunction : uint16_t {
    UrbSelectConfigurationFunction = 0x0000,
    UrbSelectInterfaceFunction = 0x0001,
    UrbAbortPipeFunction = 0x0002,
    UrbGetCurrentFrameNumberFunction = 0x0007,
    UrbBulkOrInterruptTransferFunction = 0x0009,
    UrbIsochTransferFunction = 0x000A,
    UrbGetDescriptorFromDeviceFunction = 0x000B,
    UrbVendorDeviceFunction = 0x0017,
    UrbClassInterfaceFunction = 0x001B,
    UrbClassEndpointFunction = 0x001C,
    UrbGetDescriptorFromEndpointFunction = 0x0024,
    UrbGetDescriptorFromInterfaceFunction = 0x0028,
    UrbResetPipeAndClearStallFunction = 0x0030,
};

// --- USB status words of a URB and of each isochronous packet ----------------------
using UsbdStatus = int32_t;
constexpr bool UsbdSuccess(UsbdStatus status) { return status >= 0; }
inline constexpr UsbdStatus UsbdStatusSuccess = 0;
inline constexpr UsbdStatus UsbdStatusPending = 0x40000000;
inline constexpr UsbdStatus UsbdStatusStallPid = StatusFromWord(0xC0000004);
inline constexpr UsbdStatus UsbdStatusDataOverrun = StatusFromWord(0xC0000008);
inline constexpr UsbdStatus UsbdStatusBadStartFrame = StatusFromWord(0xC0000A00);
inline constexpr UsbdStatus UsbdStatusIsoNotAccessedLate = StatusFromWord(0xC0040000);
inline constexpr UsbdStatus UsbdStatusDeviceGone = StatusFromWord(0xC0007000);
inline constexpr UsbdStatus UsbdStatusInvalidParameter = StatusFromWord(0xC0000300);
inline constexpr UsbdStatus UsbdStatusCanceled = StatusFromWord(0xC0010000);
inline constexpr UsbdStatus UsbdStatusInvalidPipeHandle = StatusFromWord(0xC0000600);
inline constexpr UsbdStatus UsbdStatusRequestFailed = StatusFromWord(0xC0000500);

// Transfer flags.
inline constexpr uint32_t TransferDirectionIn = 0x01;
inline constexpr uint32_t ShortTransferOk = 0x02;
inline constexpr uint32_t StartIsoTransferAsap = 0x04;

using PipeHandle = void*;
using ConfigurationHandle = void*;
using InterfaceHandle = void*;

enum class PipeType : uint32_t { Control = 0, Isochronous = 1, Bulk = 2, Interrupt = 3 };

struct UrbHeader {
    uint16_t length;
    uint16_t function;
    UsbdStatus status;
};

struct PipeInformation {
    uint16_t maximumPacketSize;
    uint8_t endpointAddress;
    uint8_t interval;
    PipeType pipeType;
    PipeHandle pipeHandle;
    uint32_t maximumTransferSize;
    uint32_t pipeFlags;
};

// One interface of a select request; `numberOfPipes` PipeInformation records follow.
struct InterfaceInformation {
    uint16_t length; // of this block with its pipes
    uint8_t interfaceNumber;
    uint8_t alternateSetting;
    uint8_t interfaceClass;
    uint8_t interfaceSubClass;
    uint8_t interfaceProtocol;
    uint8_t reserved;
    InterfaceHandle interfaceHandle;
    uint32_t numberOfPipes;

    static constexpr size_t SizeFor(uint32_t pipes) { return sizeof(InterfaceInformation) + pipes * sizeof(PipeInformation); }
    PipeInformation* Pipes() { return reinterpret_cast<PipeInformation*>(this + 1); }
};

// The interface blocks follow, each advancing by its length; a null configuration
// descriptor deconfigures the device.
struct UrbSelectConfiguration {
    UrbHeader hdr;
    const uint8_t* configurationDescriptor;
    ConfigurationHandle configurationHandle;
    uint32_t interfaceCount;

    InterfaceInformation* FirstInterface() { return reinterpret_cast<InterfaceInformation*>(this + 1); }
};

struct UrbSelectInterface {
    UrbHeader hdr;
    ConfigurationHandle configurationHandle;

    static constexpr size_t SizeFor(uint32_t pipes) { return sizeof(UrbSelectInterface) + InterfaceInformation::SizeFor(pipes); }
    InterfaceInformation* Interface() { return reinterpret_cast<InterfaceInformation*>(this + 1); }
};

struct UrbPipeRequest {
    UrbHeader hdr;
    PipeHandle pipeHandle;
};

struct UrbGetCurrentFrameNumber {
    UrbHeader hdr;
    uint32_t frameNumber;
};

struct UrbControlDescriptorRequest {
    UrbHeader hdr;
    uint32_t transferBufferLength;
    void* transferBuffer;
    uint8_t index;
    uint8_t descriptorType;
    uint16_t languageId;
};

// Class, vendor and endpoint requests; the request type's direction comes from the
// transfer flags and its recipient from the function.
struct UrbControlVendorOrClassRequest {
    UrbHeader hdr;
    uint32_t transferFlags;
    uint32_t transferBufferLength;
    void* transferBuffer;
    uint8_t requestTypeReservedBits;
    uint8_t request;
    uint16_t value;
    uint16_t index;
};

struct UrbBulkOrInterruptTransfer {
    UrbHeader hdr;
    PipeHandle pipeHandle;
    uint32_t transferFlags;
    uint32_t transferBufferLength;
    void* transferBuffer;
};

struct IsoPacketDescriptor {
    uint32_t offset;
    uint32_t length;
    UsbdStatus status;
};
static_assert(sizeof(IsoPacketDescriptor) == 12);

// `numberOfPackets` IsoPacketDescriptor records follow.
struct UrbIsochTransfer {
    UrbHeader hdr;
    PipeHandle pipeHandle;
    uint32_t transferFlags;
    uint32_t transferBufferLength;
    void* transferBuffer;
    uint32_t startFrame;
    uint32_t numberOfPackets;
    uint32_t errorCount;

    static constexpr size_t SizeFor(uint32_t packets) { return sizeof(UrbIsochTransfer) + packets * sizeof(IsoPacketDescriptor); }
    IsoPacketDescriptor* Packets() { return reinterpret_cast<IsoPacketDescriptor*>(this + 1); }
};

// --- bus interface and topology -------------------------------------------------------
// {B1A96A13-3DE0-4574-9B01-C08FEAB318D6}
inline constexpr Guid BusInterfaceUsbdiGuid{0xB1A96A13, 0x3DE0, 0x4574, {0x9B, 0x01, 0xC0, 0x8F, 0xEA, 0xB3, 0x18, 0xD6}};
inline constexpr uint16_t BusInterfaceVersion1 = 1;

struct BusInterfaceV1 {
    uint16_t size;
    uint16_t version;
    void* busContext;
    void (*interfaceReference)(void* busContext);
    void (*interfaceDereference)(void* busContext);
    NtStatus (*queryBusTime)(void* busContext, uint32_t* currentFrame);
    bool (*isDeviceHighSpeed)(void* busContext);
};

struct TopologyAddress {
    uint32_t pciBusNumber;
    uint32_t pciDeviceNumber;
    uint32_t pciFunctionNumber;
    uint32_t reserved;
    uint16_t rootHubPortNumber;
    uint16_t hubPortNumber[5];
    uint16_t reserved2;
};

// --- descriptors -----------------------------------------------------------------------
inline constexpr uint8_t DeviceDescriptorType = 1;
inline constexpr uint8_t ConfigurationDescriptorType = 2;
inline constexpr uint8_t StringDescriptorType = 3;
inline constexpr uint8_t InterfaceDescriptorType = 4;
inline constexpr uint8_t EndpointDescriptorType = 5;
inline constexpr uint8_t CsInterfaceDescriptorType = 0x24;
inline constexpr uint8_t CsEndpointDescriptorType = 0x25;

inline constexpr size_t DeviceDescriptorLength = 18;
inline constexpr size_t ConfigurationDescriptorLength = 9;
inline constexpr size_t InterfaceDescriptorLength = 9;
inline constexpr size_t EndpointDescriptorLength = 7;

constexpr uint16_t ReadLe16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
constexpr uint32_t ReadLe24(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16; }
constexpr uint32_t ReadLe32(const uint8_t* p) { return ReadLe24(p) | uint32_t(p[3]) << 24; }
inline void WriteLe16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
inline void WriteLe32(uint8_t* p, uint32_t v)
{
    WriteLe16(p, uint16_t(v));
    WriteLe16(p + 2, uint16_t(v >> 16));
}

// The next descriptor after `at` within a configuration set of `total` bytes, or
// null at the end. A descriptor shorter than 2 bytes or running past the set ends
// the walk as well: such a set is malformed (IsWellFormedConfiguration says so).
const uint8_t* NextDescriptor(const uint8_t* configuration, size_t total, const uint8_t* at);
// Whether every descriptor of the set has a length of at least 2 and lies inside it,
// and the set begins with a configuration descriptor whose total length is `total`.
bool IsWellFormedConfiguration(const uint8_t* configuration, size_t total);

// The first interface descriptor at or after `start` matching every criterion that
// is not -1; null when none does. The set must be well formed.
const uint8_t* ParseConfigurationDescriptor(const uint8_t* configuration, const uint8_t* start, int interfaceNumber,
                                            int alternateSetting, int interfaceClass, int interfaceSubClass,
                                            int interfaceProtocol);

struct InterfaceListEntry {
    const uint8_t* interfaceDescriptor; // null ends the list
    InterfaceInformation* interface;    // set by CreateConfigurationRequest
};

// Builds a select-configuration URB (non-paged pool, tag 'USBD', freed with
// FreeConfigurationRequest) for the listed interfaces, each with room for the pipes
// of its endpoints; fills each entry's `interface`. Null when out of memory.
UrbSelectConfiguration* CreateConfigurationRequest(const uint8_t* configuration, InterfaceListEntry* list);
void FreeConfigurationRequest(UrbSelectConfiguration* urb);

} // namespace Kernel::Usb
