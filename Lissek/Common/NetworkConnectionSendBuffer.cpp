#include "Lissek/Common/NetworkConnectionSendBuffer.h"

#include <cstring>

namespace QS {

namespace {

constexpr uint32_t kHeaderBytes = NetworkFraming::kHeaderLength;

// Copies of the payload are plain byte blocks: a receiver that keeps one needs no
// header room, and the copy ends exactly at its size.
using PayloadCopy = LByteBlockT;

// The stored size for a payload of `size` bytes; false when it does not fit in 32 bits.
bool StoredSize(uint32_t size, uint32_t& stored)
{
    if (size > UINT32_MAX - kHeaderBytes)
        return false;
    stored = size + kHeaderBytes;
    return true;
}

} // namespace

LNetworkConnectionSendBuffer::LNetworkConnectionSendBuffer(uint32_t payloadSize)
{
    uint32_t stored = 0;
    if (!StoredSize(payloadSize, stored) || mStorage.SetSize(stored) != stored)
        QS_THROW(BadAlloc, "");
    std::memset(mStorage.GetData(), 0, stored);
}

RCPtr<LNetworkConnectionSendBuffer> LNetworkConnectionSendBuffer::FromBuffer(const ConstRCPtr<LIBuffer>& bufferRCPtr)
{
    const uint32_t size = bufferRCPtr ? bufferRCPtr->GetSize() : 0;
    RCPtr<LNetworkConnectionSendBuffer> copyRCPtr(new LNetworkConnectionSendBuffer(size));
    if (size != 0)
        std::memcpy(copyRCPtr->GetData(), bufferRCPtr->GetData(), size);
    return copyRCPtr;
}

uint32_t LNetworkConnectionSendBuffer::GetSize() const
{
    return mStorage.GetSize() - kHeaderBytes;
}

uint32_t LNetworkConnectionSendBuffer::SetSize(uint32_t size)
{
    uint32_t stored = 0;
    if (!StoredSize(size, stored))
        return GetSize();
    // The storage never drops below the header, so a refusal answers the payload size
    // it kept.
    const uint32_t result = mStorage.SetSize(stored);
    return result > 0 ? result - kHeaderBytes : result;
}

uint32_t LNetworkConnectionSendBuffer::Resize(uint32_t size)
{
    uint32_t stored = 0;
    if (!StoredSize(size, stored))
        return GetSize();
    const uint32_t result = mStorage.Resize(stored);
    return result > 0 ? result - kHeaderBytes : result;
}

Result LNetworkConnectionSendBuffer::Fill(uint8_t value, uint32_t offset, int32_t count)
{
    // The storage checks the range against its own end, which is the payload's end.
    uint32_t at = 0;
    if (!StoredSize(offset, at))
        return QS_E_INVALIDARG;
    return mStorage.Fill(value, at, count);
}

Result LNetworkConnectionSendBuffer::Fill16(uint16_t value, uint32_t offset, int32_t count)
{
    uint32_t at = 0;
    if (!StoredSize(offset, at))
        return QS_E_INVALIDARG;
    return mStorage.Fill16(value, at, count);
}

uint32_t LNetworkConnectionSendBuffer::GetCapacity() const
{
    return mStorage.GetCapacity() - kHeaderBytes;
}

void* LNetworkConnectionSendBuffer::GetData() const
{
    return GetStorage() + kHeaderBytes;
}

ConstRCPtr<LRefCountedObject> LNetworkConnectionSendBuffer::CreateCopy() const
{
    const uint32_t size = GetSize();
    RCPtr<PayloadCopy> copyRCPtr = PayloadCopy::Create(size, size, false);
    if (size != 0)
        std::memcpy(copyRCPtr->GetData(), GetData(), size);
    return copyRCPtr;
}

ConstRCPtr<LIBuffer> LNetworkConnectionSendBuffer::CreateCopyRange(uint32_t bytes, uint32_t offset) const
{
    RCPtr<PayloadCopy> copyRCPtr = PayloadCopy::Create(bytes, bytes, true);
    const uint32_t size = GetSize();
    if (offset < size) {
        const uint32_t count = size - offset < bytes ? size - offset : bytes;
        if (count != 0)
            std::memcpy(copyRCPtr->GetData(), GetStorage() + kHeaderBytes + offset, count);
    }
    return copyRCPtr;
}

NetworkMessageHeader* LNetworkConnectionSendBuffer::GetHeader() const
{
    return mStorage.GetTypedData();
}

uint8_t* LNetworkConnectionSendBuffer::GetStorage() const
{
    return reinterpret_cast<uint8_t*>(mStorage.GetTypedData());
}

} // namespace QS
