#pragma once
// What the engine tests stand on: the mixer's format record (MixerFormat.h), an owner
// that records what the engine asks of it, and a stand-in for the isochronous layer
// that prepares OUT packets some frames ahead and completes one frame per step,
// keeping what the "device" sent.
#include <cstring>
#include <deque>
#include <functional>
#include <vector>

#include "Streaming/Engine/StreamEngine.h"
#include "tests/Streaming/Support/MixerFormat.h"

namespace Streaming::Harness {

struct FakeOwner : StreamEngineOwner {
    bool streaming = false;
    uint32_t callbackDelay = 3;
    int32_t selectRateResult = 0;
    std::vector<uint32_t> requests;
    std::vector<int32_t> formatSets;
    std::vector<uint32_t> selectedRates;

    bool IsStreaming() override { return streaming; }
    uint32_t MaxPacketSamples(uint32_t rate) override { return rate / 1000 * 2 + 8; }
    uint32_t GetCallbackDelay() override { return callbackDelay; }
    void SetFormatInfo(const FormatInfo& format) override { formatSets.push_back(format.formatSet); }
    int32_t SelectRate(int32_t, uint32_t rateIndex) override
    {
        selectedRates.push_back(rateIndex);
        return selectRateResult;
    }
    int32_t RequestStream(uint32_t request) override
    {
        requests.push_back(request);
        return 0;
    }
};

// 32-bit frames of 14 channels numbered by their frame count from `first`: channel c
// of frame k holds (k << 8) | (c + 1), so every frame and channel is recognisable.
inline std::vector<int32_t> NumberedFrames(uint32_t first, uint32_t frames)
{
    std::vector<int32_t> samples(size_t(frames) * 14);
    for (uint32_t k = 0; k < frames; ++k)
        for (uint32_t c = 0; c < 14; ++c)
            samples[size_t(k) * 14 + c] = int32_t((first + k) << 8 | (c + 1));
    return samples;
}

class UsbSimulator {
public:
    struct Options {
        uint32_t lead = 4;          // frames an OUT packet is prepared ahead of its completion
        bool offerBuffers = true;   // give the engine the transfer's own buffer
        bool forceCopy = false;
        uint32_t extraOffset = 0;
    };

    UsbSimulator(StreamEngine& engine, std::function<uint32_t(uint32_t)> packetFrames, Options options)
        : mEngine(engine), mPacketFrames(std::move(packetFrames)), mOptions(options)
    {
    }

    void Start()
    {
        mEngine.ResetStream(false);
        for (uint32_t i = 0; i < mOptions.lead; ++i)
            Prepare();
    }

    // Completes the oldest frame: the device sends its packet, the transfer is
    // released, the engine gets the period, and a new packet is prepared.
    int32_t Step()
    {
        Slot slot = std::move(mSlots.front());
        mSlots.pop_front();
        const size_t bytes = size_t(slot.frames) * kPlaybackFrameBytes;
        const auto* data = static_cast<const uint8_t*>(slot.pointer);
        for (size_t i = 0; i < bytes; i += 4) {
            int32_t v = 0;
            if (data != nullptr)
                std::memcpy(&v, data + i, 4);
            sent.push_back(v);
        }
        mEngine.ReleasePlaybackPacket(slot.frame, slot.frames, 0, slot.own.data());
        mCapture.assign(size_t(slot.frames) * 12, 0);
        void* captureBuffers[1] = {mCapture.data()};
        const int32_t result = mEngine.OnPeriod(slot.frame, captureBuffers, slot.frames, 0, slot.frames,
                                                mOptions.extraOffset);
        Prepare();
        return result;
    }

    std::vector<int32_t> sent;  // every sample the device sent, 14 per frame

private:
    struct Slot {
        uint32_t frame;
        uint32_t frames;
        void* pointer;
        std::vector<uint8_t> own;
    };

    void Prepare()
    {
        Slot slot{mNextFrame, mPacketFrames(mNextFrame), nullptr, {}};
        slot.own.assign(size_t(slot.frames) * kPlaybackFrameBytes, 0);
        slot.pointer = mOptions.offerBuffers ? slot.own.data() : nullptr;
        mEngine.GetPlaybackPacket(slot.frame, slot.frames, 0, slot.pointer, mOptions.forceCopy, mPreviousFrame,
                                  mPreviousFrames);
        mPreviousFrame = slot.frame;
        mPreviousFrames = slot.frames;
        ++mNextFrame;
        mSlots.push_back(std::move(slot));
    }

    StreamEngine& mEngine;
    std::function<uint32_t(uint32_t)> mPacketFrames;
    Options mOptions;
    std::deque<Slot> mSlots;
    std::vector<int32_t> mCapture;
    uint32_t mNextFrame = 1000;
    uint32_t mPreviousFrame = 0;
    uint32_t mPreviousFrames = 0;
};

// Checks that the device sent silence and then numbered frames with none missing,
// repeated or torn; returns how many numbered frames it saw.
inline ::testing::AssertionResult SentOneUnbrokenStream(const std::vector<int32_t>& sent, uint32_t& numbered)
{
    size_t frame = 0;
    const size_t frames = sent.size() / 14;
    while (frame < frames && sent[frame * 14] == 0)
        ++frame;
    numbered = 0;
    for (; frame < frames; ++frame, ++numbered) {
        for (uint32_t c = 0; c < 14; ++c) {
            const int32_t expected = int32_t(numbered << 8 | (c + 1));
            if (sent[frame * 14 + c] != expected)
                return ::testing::AssertionFailure() << "frame " << frame << " channel " << c << ": sent "
                                                     << sent[frame * 14 + c] << ", expected " << expected;
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace Streaming::Harness
