#pragma once
// A byte buffer that keeps 52 bytes in front of its contents for a network message's
// header, so that a message is built in place and leaves in one send. To its users it
// is an ordinary buffer holding only the payload: sizes, fills and the data pointer all
// work on the payload; the header is reached through GetHeader.
//
//   QS::RCPtr<QS::LNetworkConnectionSendBuffer> bufferRCPtr(new QS::LNetworkConnectionSendBuffer(10));
//   std::memcpy(bufferRCPtr->GetData(), payload, 10);
//   bufferRCPtr->GetHeader()->Reset(2, 10);
//
// The storage grows in granules of 4096 bytes and never shrinks on Resize; SetSize
// takes a new block whenever the rounded size changes. It is also the receive buffer
// of a connection and the server's message buffer.
//
// Threading: none inside; its owner serialises access.
#include <cstdint>

#include "Lissek/Common/NetworkMessageHeader.h"
#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/Utilities/Storage/Buffer.h"

namespace QS {

class LNetworkConnectionSendBuffer : public LIBuffer {
public:
    // A payload of `payloadSize` zero bytes behind a zero header. Raises Bad Allocation
    // when the storage cannot be had.
    explicit LNetworkConnectionSendBuffer(uint32_t payloadSize = 0);

    // A new buffer whose payload is a copy of `bufferRCPtr`'s bytes (empty for none).
    static RCPtr<LNetworkConnectionSendBuffer> FromBuffer(const ConstRCPtr<LIBuffer>& bufferRCPtr);

    uint32_t GetSize() const override;
    // Sets the payload size; answers the new payload size, or the unchanged one when
    // the storage could not be had.
    uint32_t SetSize(uint32_t size) override;
    uint32_t Resize(uint32_t size) override;
    Result Fill(uint8_t value, uint32_t offset, int32_t count) override;
    Result Fill16(uint16_t value, uint32_t offset, int32_t count) override;
    uint32_t GetCapacity() const override;
    void* GetData() const override;

    // A plain buffer holding a copy of the payload.
    ConstRCPtr<LRefCountedObject> CreateCopy() const override;
    ConstRCPtr<LIBuffer> CreateCopyRange(uint32_t bytes, uint32_t offset) const override;

    NetworkMessageHeader* GetHeader() const;
    // The header and the payload as one run of bytes.
    uint8_t* GetStorage() const;

private:
    BufferT<4096, 0xFFFFFFFFu, 8, NetworkMessageHeader*, GetSystemAllocator> mStorage;
};

} // namespace QS
