/*
 * Turns the pin socket's messages into bytes and back. Each encoder writes the kind word first and
 * then its fields in a fixed order; the matching decoder checks the exact size and kind before
 * reading the same offsets. A decoder that returns false leaves its output argument untouched.
 * Changing a field means changing both sides and the size constant together.
 */
#include "Platform/Posix/PinWire.h"

#include "Platform/Posix/DeviceIoWire.h"

namespace Platform::Posix {

namespace {

// Shifting rather than copying memory fixes the byte order whatever the machine: 11 goes out as 0B
// 00 00 00.
void Put(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// The low word goes first, which keeps all eight bytes little-endian; Get64 relies on it.
void Put64(std::vector<uint8_t>& out, uint64_t value)
{
    Put(out, uint32_t(value));
    Put(out, uint32_t(value >> 32));
}

// Does no bounds check: the caller must know that at + 4 bytes are there. Each byte is widened
// before the shift so that the top one cannot run into an int's sign bit.
uint32_t Get(std::span<const uint8_t> bytes, size_t at)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

uint64_t Get64(std::span<const uint8_t> bytes, size_t at) { return Get(bytes, at) | uint64_t(Get(bytes, at + 4)) << 32; }

} // namespace

// The 0 for a short message matches none of the kinds, so a comparison with a real kind simply
// fails.
uint32_t MessageKind(std::span<const uint8_t> message) { return message.size() < 4 ? 0 : Get(message, 0); }

std::vector<uint8_t> EncodeMap(uint64_t size)
{
    std::vector<uint8_t> out;
    Put(out, kPinMap);
    Put64(out, size);
    return out;
}

bool DecodeMap(std::span<const uint8_t> message, uint64_t& size)
{
    if (message.size() != kPinMapSize || MessageKind(message) != kPinMap)
        return false;
    // The size comes out as sent; it is not held against kPinMaxMemory here.
    size = Get64(message, 4);
    return true;
}

std::vector<uint8_t> EncodeSubmit(const WireFrame& frame)
{
    std::vector<uint8_t> out;
    Put(out, kPinSubmit);
    Put(out, frame.id);
    Put(out, frame.offset);
    Put(out, frame.extent);
    Put(out, frame.dataUsed);
    Put64(out, uint64_t(frame.presentationTime));
    Put(out, frame.optionsFlags);
    // A filler word: the fields end at byte 32, and this brings the message to the 36 bytes
    // DecodeSubmit insists on, which does not read it.
    Put(out, 0);
    return out;
}

bool DecodeSubmit(std::span<const uint8_t> message, WireFrame& frame)
{
    if (message.size() != kPinSubmitSize || MessageKind(message) != kPinSubmit)
        return false;
    frame.id = Get(message, 4);
    frame.offset = Get(message, 8);
    frame.extent = Get(message, 12);
    frame.dataUsed = Get(message, 16);
    // Signed values travel as their unsigned bit pattern, so -1 is sent as eight FF bytes and
    // comes back as -1.
    frame.presentationTime = int64_t(Get64(message, 20));
    frame.optionsFlags = Get(message, 28);
    return true;
}

std::vector<uint8_t> EncodeCompletion(const WireCompletion& completion)
{
    std::vector<uint8_t> out;
    Put(out, kPinCompletion);
    Put(out, completion.id);
    Put(out, uint32_t(completion.status));
    Put(out, completion.dataUsed);
    Put(out, completion.optionsFlags);
    Put64(out, uint64_t(completion.presentationTime));
    Put64(out, uint64_t(completion.duration));
    return out;
}

bool DecodeCompletion(std::span<const uint8_t> message, WireCompletion& completion)
{
    if (message.size() != kPinCompletionSize || MessageKind(message) != kPinCompletion)
        return false;
    // Submit and completion are both 36 bytes long, so only the kind word tells them apart.
    completion.id = Get(message, 4);
    completion.status = int32_t(Get(message, 8));
    completion.dataUsed = Get(message, 12);
    completion.optionsFlags = Get(message, 16);
    completion.presentationTime = int64_t(Get64(message, 20));
    completion.duration = int64_t(Get64(message, 28));
    return true;
}

std::vector<uint8_t> EncodePinReply(int32_t status, uint32_t information, std::span<const uint8_t> output)
{
    std::vector<uint8_t> out;
    Put(out, kPinReply);
    const std::vector<uint8_t> reply = EncodeReply(status, information, output);
    // No length is added for the reply: it is whatever follows the first four bytes.
    out.insert(out.end(), reply.begin(), reply.end());
    return out;
}

} // namespace Platform::Posix
