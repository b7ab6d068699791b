#pragma once
// What the pin tests stand on: the started mixer on the virtual clock with its capture
// looping playback back, the audio and MIDI factories it published, open pins that
// take frames the way the host hands them over, and a clock that moves one 1-ms
// frame at a time with every deferred piece of work done before the next.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Kernel/KernelStreaming/KsPin.h"
#include "Platform/Kernel/KernelStreaming/KsStandardSets.h"
#include "Platform/Kernel/Time.h"
#include "Platform/Kernel/Timer.h"
#include "Platform/Kernel/WorkItem.h"
#include "Streaming/Filters/AudioFilterFactory.h"
#include "Streaming/Filters/AudioFormats.h"
#include "Streaming/Filters/MidiFilterFactory.h"
#include "Streaming/Filters/MusicFormats.h"
#include "tests/Streaming/Driver/DriverBench.h"

namespace Streaming::PinTest {

namespace Ks = Kernel::Ks;
using DriverTest::Reply;

// A data format of the audio kind: the head, then a wave format (extensible when
// asked), behind a DirectSound description for that specifier.
inline std::vector<uint8_t> AudioFormat(uint16_t channels, uint32_t rate, uint16_t bits, bool extensible = true,
                                        const Kernel::Guid& specifier = kSpecifierWaveFormatEx,
                                        const Kernel::Guid& sub = kSubtypePcm, uint16_t blockAlign = 0)
{
    const uint32_t waveOffset = specifier == kSpecifierDsound ? kDsoundWaveFormatOffset : kWaveFormatOffset;
    const uint32_t size = waveOffset + (extensible ? kWaveFormatExtensibleSize : kWaveFormatSize);
    std::vector<uint8_t> format(size, 0);
    WriteDataFormatHead(format.data(), size, kFormatTypeAudio, sub, specifier);
    if (blockAlign == 0)
        blockAlign = uint16_t(channels * ((bits + 7) / 8));
    uint8_t* wave = format.data() + waveOffset;
    Ks::WriteU16(wave, extensible ? kWaveFormatExtensible : kWaveFormatPcm);
    Ks::WriteU16(wave + 2, channels);
    Ks::WriteU32(wave + 4, rate);
    Ks::WriteU32(wave + 8, rate * blockAlign);
    Ks::WriteU16(wave + 12, blockAlign);
    Ks::WriteU16(wave + 14, bits);
    if (extensible) {
        Ks::WriteU16(wave + 16, 22);
        Ks::WriteU16(wave + 18, bits == 32 ? 24 : bits);
        Ks::WriteU32(wave + 20, channels == 2 ? 3 : 0);
        Ks::WriteGuid(wave + 24, kSubtypePcm);
    }
    return format;
}

inline std::vector<uint8_t> MusicFormat(const Kernel::Guid& sub)
{
    std::vector<uint8_t> format(Ks::kDataFormatSize, 0);
    WriteDataFormatHead(format.data(), Ks::kDataFormatSize, kFormatTypeMusic, sub, Ks::kSpecifierNone);
    return format;
}

// The connect block for a pin, followed by the format.
inline std::vector<uint8_t> Connect(uint32_t pinId, const std::vector<uint8_t>& format,
                                    uint32_t interfaceId = Ks::kInterfaceStandardStreaming)
{
    std::vector<uint8_t> bytes(Ks::kPinConnectSize, 0);
    Ks::WriteIdentifier(bytes.data(), {Ks::kMediumSetStandard, Ks::kMediumTypeAnyInstance, 0});
    Ks::WriteIdentifier(bytes.data() + 24, {Ks::kInterfaceSetStandard, interfaceId, 0});
    Ks::WriteU32(bytes.data() + Ks::kPinConnectPinIdOffset, pinId);
    bytes.insert(bytes.end(), format.begin(), format.end());
    return bytes;
}

struct Completed {
    uint32_t index;
    Kernel::NtStatus status;
    Ks::StreamHeader header;
};

// One open pin with the frames it was given, in memory of its own.
class TestPin {
public:
    Kernel::NtStatus Create(Ks::Filter* filter, const std::vector<uint8_t>& connect)
    {
        Ks::FileObject filterFile;
        filterFile.filter = filter;
        std::vector<uint8_t> input = connect;
        Ks::Request request;
        request.input = input.data();
        request.inputLength = uint32_t(input.size());
        return Ks::CreatePin(&filterFile, &mFile, &request);
    }
    ~TestPin() { Close(); }

    void Close() { Ks::ClosePin(&mFile); }
    Ks::Pin* Pin() const { return mFile.pin; }
    bool IsOpen() const { return mFile.pin != nullptr; }

    Reply Send(uint32_t code, std::vector<uint8_t> input, std::vector<uint8_t> output)
    {
        Ks::Request request;
        request.ioControlCode = code;
        request.input = input.data();
        request.inputLength = uint32_t(input.size());
        request.output = output.data();
        request.outputLength = uint32_t(output.size());
        Reply reply;
        reply.status = Ks::DispatchPinRequest(&mFile, &request);
        reply.information = uint32_t(request.ioStatus.information);
        reply.data = std::move(output);
        return reply;
    }
    Reply Property(const Kernel::Guid& set, uint32_t id, uint32_t flags, std::vector<uint8_t> data)
    {
        return Send(Ks::IoctlProperty, DriverTest::Identifier(set, id, flags), std::move(data));
    }
    Kernel::NtStatus SetState(Ks::KsState state)
    {
        return Property(Ks::kPropSetConnection, Ks::kConnectionState, Ks::PropertyTypeSet,
                        DriverTest::U32Bytes({uint32_t(state)}))
            .status;
    }

    // Queues a frame of `extent` bytes (of which `used` hold data) and keeps it alive.
    Kernel::NtStatus Submit(std::vector<uint8_t> bytes, uint32_t used, int64_t presentationTime = 0)
    {
        auto frame = std::make_unique<Frame>();
        frame->bytes = std::move(bytes);
        frame->pin = this;
        frame->index = uint32_t(mFrames.size());
        Ks::StreamHeader header;
        header.data = frame->bytes.data();
        header.frameExtent = uint32_t(frame->bytes.size());
        header.dataUsed = used;
        header.presentationTime = presentationTime;
        Frame* raw = frame.get();
        {
            std::lock_guard guard(mLock);
            mFrames.push_back(std::move(frame));
        }
        return Pin()->SubmitFrame(header, &TestPin::OnComplete, raw);
    }

    std::vector<Completed> Completions()
    {
        std::lock_guard guard(mLock);
        return mCompleted;
    }
    const std::vector<uint8_t>& FrameBytes(uint32_t index)
    {
        std::lock_guard guard(mLock);
        return mFrames[index]->bytes;
    }
    size_t Outstanding()
    {
        std::lock_guard guard(mLock);
        return mFrames.size() - mCompleted.size();
    }

private:
    struct Frame {
        std::vector<uint8_t> bytes;
        TestPin* pin;
        uint32_t index;
    };
    static void OnComplete(void* context, const Ks::StreamHeader& header, Kernel::NtStatus status)
    {
        auto* frame = static_cast<Frame*>(context);
        std::lock_guard guard(frame->pin->mLock);
        frame->pin->mCompleted.push_back({frame->index, status, header});
    }

    Ks::FileObject mFile;
    std::mutex mLock;
    std::vector<std::unique_ptr<Frame>> mFrames;
    std::vector<Completed> mCompleted;
};

// The clock base comes first: it must be manual before the device's timers are made.
class PinBench : private DriverTest::ManualClock, public DriverTest::DriverBench {
public:
    explicit PinBench(const Hardware::MixerProfile& profile = Hardware::MixerProduct()) : DriverBench(profile)
    {
        startStatus = device->Start();
        Kernel::FlushWorkItems();
        bus.Device().SetCaptureSignal(Hardware::CaptureSignal::Loopback);
    }
    ~PinBench()
    {
        // Stopping a stream waits for its transfers, which only the bus completes; so
        // does the device's own stop at its removal.
        WhileStepping([this] {
            pins.clear();
            filters.clear();
            handles.clear();
            if (device != nullptr)
                device->Remove();
        });
    }

    // Runs `work` on a thread of its own while the bus keeps moving, as a real bus does
    // under a stop that waits for its transfers; returns once it is done.
    template <class Work> void WhileStepping(Work work)
    {
        std::atomic<bool> done{false};
        std::thread worker([&] {
            work();
            done = true;
        });
        while (!done)
            Step();
        worker.join();
        // A stream stops from a work item, which waits for the bus too.
        while (!Kernel::FlushWorkItemsFor(1))
            Step();
    }

    // The enabled factory whose interfaces carry the reference and the category.
    Ks::FilterFactory* Factory(const std::string& reference, const Kernel::Guid& category) const
    {
        for (Ks::FilterFactory* factory : interfaces.enabled) {
            if (reference != factory->ReferenceString())
                continue;
            for (const Kernel::Guid* each : factory->Descriptor()->categories)
                if (*each == category)
                    return factory;
        }
        return nullptr;
    }
    std::vector<Ks::FilterFactory*> Factories(const Kernel::Guid& reference) const
    {
        std::vector<Ks::FilterFactory*> found;
        for (Ks::FilterFactory* factory = device->NextFactory(nullptr); factory != nullptr;
             factory = device->NextFactory(factory))
            if (*factory->Descriptor()->referenceGuid == reference)
                found.push_back(factory);
        return found;
    }

    DriverTest::Handle& OpenFilter(Ks::FilterFactory* factory)
    {
        filters.push_back(std::make_unique<DriverTest::Handle>(factory));
        return *filters.back();
    }
    TestPin& OpenPin(Ks::Filter* filter, const std::vector<uint8_t>& connect, Kernel::NtStatus* status = nullptr)
    {
        pins.push_back(std::make_unique<TestPin>());
        const Kernel::NtStatus created = pins.back()->Create(filter, connect);
        if (status != nullptr)
            *status = created;
        return *pins.back();
    }

    // One 1-ms frame of the bus, the clock's timers, and whatever work they deferred.
    void Step(uint32_t frames = 1)
    {
        for (uint32_t i = 0; i < frames; ++i) {
            bus.StepFrames(1);
            Kernel::AdvanceManualClock(10'000);
            // The pins' processing that this frame asked for runs before the next one, as
            // it would on a real clock; a stop's work item that was already waiting for
            // frames is left to wait. After a wait that ran out, work is waiting for the
            // clock (a stop retried every period): the frames then go at real-time pace.
            mSettled = Kernel::FlushWorkItemsStartedAfter(mWorkMark, mSettled ? kSettleMs : 1);
            mWorkMark = Kernel::WorkItemsStarted();
        }
    }

    static constexpr uint32_t kSettleMs = 50;

    Kernel::NtStatus startStatus = Kernel::StatusUnsuccessful;
    std::vector<std::unique_ptr<DriverTest::Handle>> filters;
    std::vector<std::unique_ptr<TestPin>> pins;

private:
    uint64_t mWorkMark = Kernel::WorkItemsStarted();
    bool mSettled = true;
};

} // namespace Streaming::PinTest
