#pragma once
// What the transport tests stand on: the simulated bus with one product plugged
// in, a device context stand-in below the transport, the mixer's USB settings,
// a recorder for the stream callbacks, and a stop that runs while the bus keeps
// moving, as a real bus does.
#include <atomic>
#include <thread>
#include <vector>

#include "Hardware/Mixer/UsbBus.h"
#include "Platform/Kernel/Irql.h"
#include "Platform/Kernel/Memory.h"
#include "Streaming/Usb/UsbTransport.h"
#include "tests/Streaming/Utilities/TestDeviceOwner.h"

namespace Streaming::UsbTest {

// {0, 32, 0x01000000, 1, 0, 0, 0}: alternate 1 on interfaces 3 and 4, implicit feedback.
inline UsbProductSettings MixerSettings()
{
    UsbProductSettings settings{};
    settings.reserved[1] = 32;
    settings.alternateSetting[3] = 1;
    settings.alternateSetting[4] = 1;
    return settings;
}

inline UsbProductSettings ExplicitSettings(uint8_t playbackInterface = 3)
{
    UsbProductSettings settings = MixerSettings();
    settings.alternateSetting[playbackInterface] = 1;
    settings.explicitFeedback = 1;
    return settings;
}

inline constexpr uint32_t kMidiOverrides[8] = {0, 1, 0, 0, 0, 0, 0, 0};

// Everything the transport allocates, by tag.
inline size_t TransportBytesInUse()
{
    size_t total = 0;
    for (uint32_t tag : {kUrbTag, kDataTag, kTransferTag, kPipeTag, kInterfaceListTag, kDescriptorTag,
                         Kernel::MakeTag('U', 'S', 'B', 'D'), Kernel::MakeTag('I', 'r', 'p', ' ')})
        total += Kernel::PoolBytesInUse(tag);
    return total;
}

struct StreamRecorder {
    std::atomic<uint32_t> periods{0};
    std::atomic<uint32_t> errors{0};
    std::atomic<uint32_t> packetRequests{0};
    std::atomic<uint32_t> buffersDone{0};
    std::atomic<uint64_t> capturedSamples{0};
    std::atomic<uint64_t> plannedSamples{0};
    std::atomic<uint32_t> largestPlanned{0};
    std::atomic<uint32_t> flagsSeen{0};
    std::atomic<uint32_t> firstPeriodFrame{0};
    std::atomic<int32_t> lastDelay{0};
    std::atomic<bool> wrongLevel{false};

    static void PacketBuffer(void* context, uint32_t, uint32_t, uint32_t, void**, uint32_t, uint32_t, uint32_t)
    {
        auto* self = static_cast<StreamRecorder*>(context);
        self->wrongLevel = self->wrongLevel || Kernel::CurrentIrql() != Kernel::DispatchLevel;
        ++self->packetRequests;
    }
    static void BufferDone(void* context, uint32_t, uint32_t, uint32_t, void*)
    {
        ++static_cast<StreamRecorder*>(context)->buffersDone;
    }
    static void Period(void* context, uint32_t startFrame, uint32_t samples, uint32_t, void*, uint32_t flags,
                       uint32_t planned, int32_t delay)
    {
        auto* self = static_cast<StreamRecorder*>(context);
        self->wrongLevel = self->wrongLevel || Kernel::CurrentIrql() != Kernel::DispatchLevel;
        if (self->periods++ == 0)
            self->firstPeriodFrame = startFrame;
        self->capturedSamples += samples;
        self->plannedSamples += planned;
        if (planned > self->largestPlanned)
            self->largestPlanned = planned;
        self->flagsSeen |= flags;
        self->lastDelay = delay;
    }
    static void StreamError(void* context) { ++static_cast<StreamRecorder*>(context)->errors; }
};

class UsbBench {
public:
    // `below`, when given, receives the transport's requests in place of the bus (a
    // test's pass-through that looks at them on their way).
    explicit UsbBench(const Hardware::MixerProfile& profile, Hardware::UsbBusOptions options = {},
                      Kernel::DeviceObject* below = nullptr)
        : bus(options), owner(below != nullptr ? below : &bus)
    {
        bus.Plug(profile);
        transport.Initialize(&owner);
        if (profile.midi && profile.midiVendorClass)
            transport.SetMidiInterfaceOverrides(kMidiOverrides);
    }
    ~UsbBench()
    {
        // Also after the stream stopped itself: its transfers are only freed by a stop.
        StopWhileRunning();
        transport.StopMidiTransfers();
        transport.StopInterruptReads();
        transport.Release();
    }

    Kernel::NtStatus Configure(const UsbProductSettings& settings = MixerSettings())
    {
        return transport.Configure(settings);
    }

    Kernel::NtStatus Start(uint32_t rate, uint32_t primeHint = 0)
    {
        Kernel::NtStatus status = transport.IsHighSpeed() ? transport.SetRateByClock(rate, true)
                                                          : transport.SetRateByEndpoint(rate, true);
        if (!Kernel::IsSuccess(status))
            return status;
        return transport.SetCallbacksAndStart(&StreamRecorder::PacketBuffer, &StreamRecorder::BufferDone, &recorder,
                                              &StreamRecorder::Period, &recorder, &StreamRecorder::StreamError,
                                              &recorder, primeHint);
    }

    // Stops the stream on another thread while this one keeps the bus going.
    void StopWhileRunning()
    {
        std::atomic<bool> done{false};
        std::thread stopper([&] {
            transport.StopStream();
            done = true;
        });
        while (!done) {
            bus.StepFrames(1);
            std::this_thread::yield();
        }
        stopper.join();
    }

    Hardware::UsbBus bus;
    Fakes::TestDeviceOwner owner;
    UsbTransport transport;
    StreamRecorder recorder;
};

} // namespace Streaming::UsbTest
