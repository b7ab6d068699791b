#pragma once
// What the network fuzz targets share: frames written from the wire layout by hand
// (not by the code under test), a byte source that hands a stream out in pieces, and
// receive buffers made fresh.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Lissek/Common/NetworkConnectionSendBuffer.h"
#include "Lissek/Network/NetworkSocket.h"
#include "Lissek/Network/NetworkStreamReader.h"

namespace NetworkFuzz {

using Bytes = std::vector<uint8_t>;

inline constexpr std::array<uint8_t, 16> kWireMagic = {0x13, 0xE1, 0x5C, 0x78, 0x28, 0x1E, 0xB6, 0x42,
                                                       0xB3, 0x3D, 0x69, 0x0F, 0x16, 0xE3, 0x5C, 0x7E};

struct WireFrame {
    uint32_t channel = 0;
    uint32_t sequence = 0;
    uint32_t history = 0;
    uint32_t fragmentCount = 0;
    uint32_t fragmentIndex = 0;
    Bytes payload = {};
};

inline void AppendLe32(Bytes& bytes, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<uint8_t>(value >> shift));
}

inline void AppendFrame(Bytes& stream, const WireFrame& frame)
{
    stream.insert(stream.end(), kWireMagic.begin(), kWireMagic.end());
    AppendLe32(stream, 52 + static_cast<uint32_t>(frame.payload.size()));
    AppendLe32(stream, 52);
    AppendLe32(stream, 2);
    AppendLe32(stream, 0);
    AppendLe32(stream, frame.channel);
    AppendLe32(stream, frame.sequence);
    AppendLe32(stream, frame.history);
    AppendLe32(stream, frame.fragmentCount);
    AppendLe32(stream, frame.fragmentIndex);
    stream.insert(stream.end(), frame.payload.begin(), frame.payload.end());
}

// Hands the stream out in reads no larger than the next of `readSizes` (0: as much as
// asked), then reports the stream closed.
class PieceSource final : public QS::INetworkByteSource {
public:
    PieceSource(const Bytes& stream, std::vector<uint32_t> readSizes)
        : mStream(stream), mReadSizes(std::move(readSizes))
    {
    }

    int32_t Read(uint8_t* into, uint32_t capacity, uint32_t& bytesRead) override
    {
        bytesRead = 0;
        if (mPos == mStream.size())
            return QS::NETWORK_CONNECTION_CLOSED;
        uint32_t limit = capacity;
        if (!mReadSizes.empty()) {
            const uint32_t size = mReadSizes[mNextSize++ % mReadSizes.size()];
            if (size != 0)
                limit = std::min(limit, size);
        }
        bytesRead = static_cast<uint32_t>(std::min<size_t>(limit, mStream.size() - mPos));
        std::memcpy(into, mStream.data() + mPos, bytesRead);
        mPos += bytesRead;
        return QS::NETWORK_NO_ERROR;
    }

private:
    const Bytes& mStream;
    std::vector<uint32_t> mReadSizes;
    size_t mNextSize = 0;
    size_t mPos = 0;
};

class FreshBuffers final : public QS::INetworkBufferSource {
public:
    QS::RCPtr<QS::LNetworkConnectionSendBuffer> TakeBuffer() override
    {
        return QS::RCPtr<QS::LNetworkConnectionSendBuffer>(new QS::LNetworkConnectionSendBuffer(8140));
    }
};

} // namespace NetworkFuzz
