/*
 * Packs a request or a reply into one flat byte message and unpacks it again. The encoders append
 * the header words and then the buffers, without checking limits; the decoders do the checking,
 * and read past the header only once the lengths it gives add up to the message's exact size. A
 * decoded request or reply copies words but not buffers, so the message has to outlive the spans
 * that look into it.
 */
#include "Platform/Posix/DeviceIoWire.h"

namespace Platform::Posix {

namespace {

void Put(std::vector<uint8_t>& out, uint32_t value)
{
    // Shifting fixes the byte order whatever the host's own is: 0x2F0007 goes out as 07 00 2F 00.
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// Checks no bounds: the caller must already know that four bytes exist from `at` on.
uint32_t Get(std::span<const uint8_t> bytes, size_t at)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

} // namespace

std::vector<uint8_t> EncodeRequest(WireKind kind, uint32_t code, std::span<const uint32_t> handles,
                                   std::span<const uint8_t> input, std::span<const uint8_t> output)
{
    std::vector<uint8_t> out;
    out.reserve(kWireRequestHeader + 4 * handles.size() + input.size() + output.size());
    Put(out, uint32_t(kind));
    Put(out, code);
    Put(out, uint32_t(input.size()));
    Put(out, uint32_t(output.size()));
    Put(out, uint32_t(handles.size()));
    for (uint32_t handle : handles)
        Put(out, handle);
    out.insert(out.end(), input.begin(), input.end());
    // The output buffer's present contents travel too, since a control code may use them as
    // further input.
    out.insert(out.end(), output.begin(), output.end());
    return out;
}

bool DecodeRequest(std::span<const uint8_t> message, size_t descriptorCount, size_t maxBuffer, size_t maxHandles,
                   WireRequest& request)
{
    if (message.size() < kWireRequestHeader)
        return false;
    const uint32_t kind = Get(message, 0);
    const uint64_t inputLength = Get(message, 8);
    const uint64_t outputLength = Get(message, 12);
    const uint64_t handleCount = Get(message, 16);
    if (kind != uint32_t(WireKind::Open) && kind != uint32_t(WireKind::Control) &&
        kind != uint32_t(WireKind::CreatePin))
        return false;
    if (inputLength > maxBuffer || outputLength > maxBuffer || handleCount > maxHandles ||
        handleCount != descriptorCount)
        return false;
    // Counted in 64 bits: no combination of lengths wraps.
    if (message.size() != kWireRequestHeader + 4 * handleCount + inputLength + outputLength)
        return false;
    // Nothing is written to `request` before this point, so a refused message leaves it as it was.
    request.kind = WireKind(kind);
    request.code = Get(message, 4);
    request.handles.clear();
    // With two handles the input starts at 20 + 2 * 4 = 28, and the output right after it.
    size_t at = kWireRequestHeader;
    for (uint64_t i = 0; i < handleCount; ++i, at += 4)
        request.handles.push_back(Get(message, at));
    request.input = message.subspan(at, size_t(inputLength));
    request.output = message.subspan(at + size_t(inputLength), size_t(outputLength));
    return true;
}

std::vector<uint8_t> EncodeReply(int32_t status, uint32_t information, std::span<const uint8_t> output)
{
    std::vector<uint8_t> out;
    out.reserve(kWireReplyHeader + output.size());
    // The cast keeps the bits, so a negative status survives the trip: -1 travels as FF FF FF FF
    // and DecodeReply casts it back.
    Put(out, uint32_t(status));
    Put(out, information);
    Put(out, uint32_t(output.size()));
    out.insert(out.end(), output.begin(), output.end());
    return out;
}

bool DecodeReply(std::span<const uint8_t> message, size_t maxOutput, WireReply& reply)
{
    if (message.size() < kWireReplyHeader)
        return false;
    // The `maxOutput` limit lets DeviceHandle copy the reply into a caller's buffer of that size
    // without overrunning it.
    const uint64_t outputLength = Get(message, 8);
    if (outputLength > maxOutput || message.size() != kWireReplyHeader + outputLength)
        return false;
    reply.status = int32_t(Get(message, 0));
    reply.information = Get(message, 4);
    reply.output = message.subspan(kWireReplyHeader, size_t(outputLength));
    return true;
}

} // namespace Platform::Posix
