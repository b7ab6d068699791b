#pragma once
// Memory of a requestor (a user-mode caller) that a driver may reach. The requestor
// hands a region over with a request and names the bytes in it by its own 32-bit
// addresses, as it would name user buffers; the driver never reaches it except
// through an Mdl (Mdl.h), which checks that a buffer lies within a region and keeps
// the region mapped for as long as the buffer stays locked. The last reference
// unmaps the region, so nothing of the requestor's outlives the driver's use of it.
//
// Threading: references may be taken and dropped at any level up to DISPATCH_LEVEL.
#include <atomic>
#include <cstdint>

namespace Kernel {

class RequestorMemory {
public:
    RequestorMemory(const RequestorMemory&) = delete;
    RequestorMemory& operator=(const RequestorMemory&) = delete;

    // The requestor's address of the region's first byte, and its length.
    uint32_t Address() const { return mAddress; }
    uint32_t Length() const { return mLength; }
    uint8_t* Bytes() const { return mBytes; }
    // Whether [address, address + length) lies within the region; never for length 0.
    bool Contains(uint32_t address, uint32_t length) const
    {
        return length != 0 && address >= mAddress &&
               uint64_t(address) - mAddress + length <= uint64_t(mLength);
    }

    void Reference() { mReferences.fetch_add(1, std::memory_order_relaxed); }
    // The last reference destroys the object.
    void Dereference();

protected:
    // `address` + `length` must not pass 4 GiB.
    RequestorMemory(uint32_t address, uint32_t length, uint8_t* bytes)
        : mAddress(address), mLength(length), mBytes(bytes)
    {
    }
    virtual ~RequestorMemory() = default;

private:
    const uint32_t mAddress;
    const uint32_t mLength;
    uint8_t* const mBytes;
    std::atomic<int32_t> mReferences{1};
};

// A region handed over as a descriptor: a memory file whose size is sealed against
// shrinking (so the mapping can never lose pages under the driver), mapped shared.
class DescriptorMemory final : public RequestorMemory {
public:
    // The largest region one descriptor may bring.
    static constexpr uint32_t kMaxLength = 64u << 20;

    // Takes ownership of `descriptor` and closes it in every case. Null when it is no
    // sealed memory file, is empty or larger than kMaxLength, would reach past 4 GiB
    // at `address`, or cannot be mapped.
    static DescriptorMemory* Create(int descriptor, uint32_t address);
    // Whether `descriptor` is a memory file: only those can become regions.
    static bool IsMemoryDescriptor(int descriptor);

private:
    DescriptorMemory(uint32_t address, uint32_t length, uint8_t* bytes) : RequestorMemory(address, length, bytes) {}
    ~DescriptorMemory() override;
};

} // namespace Kernel
