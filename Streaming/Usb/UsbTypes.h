#pragma once
// Records of the USB transport: the product's USB settings, what an endpoint
// carries, the pipe contexts with their transfer slots, the transfer objects, and
// the buffers parked while an interface is switched away.
#include <atomic>
#include <cstdint>

#include "Platform/Kernel/Event.h"
#include "Platform/Kernel/Irp.h"
#include "Platform/Kernel/Memory.h"
#include "Platform/Kernel/Usb.h"

namespace Streaming {

inline constexpr uint32_t kMaxPipes = 30;
inline constexpr uint32_t kMaxSavedBuffers = 30;
inline constexpr uint32_t kMaxConfigurations = 4;
inline constexpr uint32_t kTransferSlots = 15;
inline constexpr uint32_t kMaxEndpointRates = 10;
inline constexpr uint32_t kMaxJacks = 32;

// Pool tags of the transport (as stored: the four characters in memory order).
inline constexpr uint32_t kUrbTag = Kernel::MakeTag('U', 'r', 'b', ' ');
inline constexpr uint32_t kDataTag = Kernel::MakeTag('D', 'a', 't', 'a');
inline constexpr uint32_t kTransferTag = Kernel::MakeTag('T', 'r', 'O', 'b');
inline constexpr uint32_t kPipeTag = Kernel::MakeTag('P', 'i', 'p', 'e');
inline constexpr uint32_t kInterfaceListTag = Kernel::MakeTag('I', 'n', 'f', 'o');
inline constexpr uint32_t kDescriptorTag = Kernel::MakeTag('M', 'U', 'S', 'B');

// The sampling frequency control of a clock or an endpoint, as a class request's value
// (the control selector in the high byte).
inline constexpr uint16_t kSamplingFrequencyControl = 0x0100;

// The USB configuration a product asks for at start.
struct UsbProductSettings {
    uint32_t reserved[2];           // copied, not read
    uint8_t alternateSetting[8];    // per interface number; 0 leaves the interface alone
    uint32_t explicitFeedback;
    uint32_t ignoreFeedbackErrors;
    uint32_t configurationNumber;   // 1-based; 0 or too large = the last configuration
};

struct EndpointFormat {
    uint32_t channels;
    uint32_t bytesPerSample;
    uint32_t bitResolution;
    uint32_t rateCount; // 0 = continuous range, then rates[0..1] are its bounds
    uint32_t rates[kMaxEndpointRates];
    uint32_t directionIn;
    uint32_t directionOut;
    uint32_t midi;
    uint32_t audioData;
    uint32_t hid;
    uint32_t feedback;
    uint32_t feedbackFrameStep;
    uint32_t nextFeedbackFrame;
    uint32_t packetsPerFrame;
    uint8_t classAttributes; // bit 0: the endpoint has a sampling-frequency control
    uint8_t jackStrings[kMaxJacks];
    uint8_t jackCount;

    uint32_t BytesPerFrame() const { return channels * bytesPerSample; }
};

class UsbTransport;
struct UsbPipe;

// One isochronous transfer of a slot: its IRP and URB are rebuilt in place for each
// round on the clock-master pipe.
struct IsoTransfer {
    Kernel::Irp* irp;
    Kernel::Usb::UrbIsochTransfer* urb;
    uint32_t slot;
    uint32_t startFrame; // 0xFFFFFFFF = as soon as possible
    UsbPipe* pipe;
    uint32_t primeCount;
};

struct BulkTransfer {
    Kernel::Irp* irp;
    Kernel::Usb::UrbBulkOrInterruptTransfer* urb;
    UsbPipe* pipe;
    uint8_t* data;
    uint32_t bytesUsed;
    Kernel::Event completion{Kernel::EventType::Notification, false}; // synchronous sends only
    // A synchronous send is released by whichever of the completion and the sender
    // finishes last.
    std::atomic<int32_t> references;
    Kernel::NtStatus status;
};

struct UsbPipe {
    Kernel::Usb::PipeInformation info;
    uint32_t interfaceNumber;
    uint8_t alternateSetting;
    uint32_t channelOffset;
    EndpointFormat format;
    std::atomic<int32_t> sendsInFlight;
    // Data buffers per slot; on a feedback pipe each entry's own storage is the
    // receive area of that slot's feedback transfer.
    uint8_t* buffers[kTransferSlots];
    uint32_t bufferBytesPerFrame;
    uint32_t nextSlot;
    // Counted by submissions from the stream's start and from completions alike.
    std::atomic<uint32_t> submittedCount;
    uint32_t completedCount[kTransferSlots];
    uint32_t clockMaster;
    std::atomic<int32_t> outstanding;
    Kernel::Event idleEvent{Kernel::EventType::Notification, true};
    UsbTransport* transport;
    IsoTransfer* transfers[kTransferSlots];
    BulkTransfer* bulk[kTransferSlots];
    std::atomic<int32_t> nesting[kTransferSlots];
    // Set while reads are being stopped, so a completion does not send its read again.
    std::atomic<bool> readsStopping;

    bool IsIn() const { return format.directionIn != 0; }
    uint8_t* FeedbackArea(uint32_t slot) { return reinterpret_cast<uint8_t*>(&buffers[slot]); }
};

struct SavedPipeBuffers {
    uint32_t interfaceNumber;
    uint8_t alternateSetting;
    uint8_t endpointAddress;
    uint32_t bufferBytesPerFrame;
    uint8_t* buffers[kTransferSlots];
};

// The pass-through record of a class request.
struct ClassRequestRecord {
    uint8_t request;
    uint8_t reserved;
    uint16_t value;
    uint16_t index;
    uint16_t reserved2;
    uint32_t length;
};

// Callbacks of the isochronous stream (all at DISPATCH_LEVEL from completions,
// except during the start).
using PacketBufferCallback = void (*)(void* context, uint32_t startFrame, uint32_t samples, uint32_t channelOffset,
                                      void** buffer, uint32_t reserved, uint32_t previousStartFrame,
                                      uint32_t previousSamples);
using BufferDoneCallback = void (*)(void* context, uint32_t startFrame, uint32_t samples, uint32_t channelOffset,
                                    void* buffer);
using PeriodCallback = void (*)(void* context, uint32_t startFrame, uint32_t samples, uint32_t channelOffset,
                                void* buffer, uint32_t statusFlags, uint32_t plannedOutSamples, int32_t callbackDelay);
using StreamErrorCallback = void (*)(void* context);
using MidiInCallback = void (*)(void* context, uint32_t cable, const uint8_t* bytes, uint32_t length);
using InterruptInCallback = void (*)(void* context, const uint8_t* bytes, uint32_t length);

} // namespace Streaming
