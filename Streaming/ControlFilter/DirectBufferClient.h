#pragma once
// A control handle's buffer-size bookkeeping: the size the handle uses (its own one
// once it has direct buffers or events registered, otherwise the driver-wide
// preferred size), the sizes the device accepts at the current rate, and the status
// flags the handle reads back. One per open control filter, inside its context.
//
// Threading: property handlers at PASSIVE_LEVEL, several handles at a time; status
// flags may be added from any handle.
#include <atomic>
#include <cstdint>

#include "Platform/Kernel/Status.h"

namespace Streaming {

class DeviceContext;

class DirectBufferClient {
public:
    // Set on every handle when another handle changed the driver-wide buffer size.
    static constexpr uint32_t kBufferSizeChanged = 0x10;

    explicit DirectBufferClient(DeviceContext* device) : mDevice(device) {}

    void SetClientFlag() { mClientFlag = true; }
    // The handle has registered buffers or events: it keeps a size of its own.
    bool HasOwner() const { return mOwner != nullptr; }
    bool IsStreaming() const { return false; }

    uint32_t GetBufferSize() const;
    // The size the device accepts nearest to `request`; 0 while the product is not ready.
    uint32_t FitBufferSize(uint32_t request) const;
    Kernel::NtStatus SetBufferSize(uint32_t size);
    void OnPreferredRateChanged(uint32_t rate);

    void AddStatusFlags(uint32_t flags) { mStatusFlags.fetch_or(flags); }
    uint32_t StatusFlags() const { return mStatusFlags.load(); }
    uint32_t OwnBufferSize() const { return mOwnBufferSize.load(); }

private:
    DeviceContext* const mDevice;
    const void* mOwner = nullptr;
    bool mClientFlag = false;
    // Samples per half of the registered buffers; 0 without a direct tap.
    uint32_t mTapCapacity = 0;
    std::atomic<uint32_t> mOwnBufferSize{0};
    std::atomic<uint32_t> mStatusFlags{0};
};

} // namespace Streaming
