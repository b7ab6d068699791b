#pragma once
// The byte buffer a network connection fills with the next message to send. The server
// uses it only as that: a buffer whose size it sets and whose bytes it writes.
//
// Threading: none inside; its owner's lock guards it.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace QS {

class LNetworkConnectionSendBuffer {
public:
    explicit LNetworkConnectionSendBuffer(size_t capacity) { mBytes.reserve(capacity); }

    size_t GetSize() const { return mBytes.size(); }
    // 0 empties it; growing adds zero bytes.
    void SetSize(size_t size) { mBytes.resize(size); }
    uint8_t* GetData() { return mBytes.data(); }
    const uint8_t* GetData() const { return mBytes.data(); }
    // The bytes themselves, for the message writers that fill whole buffers.
    std::vector<uint8_t>& Bytes() { return mBytes; }
    std::span<const uint8_t> GetBytes() const { return mBytes; }

private:
    std::vector<uint8_t> mBytes;
};

} // namespace QS
