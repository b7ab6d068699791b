#pragma once
// An independent model of the sample rules, written from the rules themselves with
// plain integer arithmetic on bytes: what every kernel must produce, sample by sample.
#include <cstdint>
#include <vector>

namespace Streaming::Model {

struct FormatModel {
    const char* name;
    uint32_t code;
    unsigned bytes;
    unsigned bits;      // bits of the sample value
    bool bigEndian;
    bool quadlet;       // label byte, then the value big-endian
};

inline const std::vector<FormatModel>& Formats()
{
    static const std::vector<FormatModel> formats = {
        {"s16le", 0x80000001, 2, 16, false, false}, {"s24le", 0x80000002, 3, 24, false, false},
        {"s32le", 0x80000003, 4, 32, false, false}, {"s16be", 0xC0000001, 2, 16, true, false},
        {"s24be", 0xC0000002, 3, 24, true, false},  {"quadlet", 0xC0000003, 4, 24, true, true},
        {"quadlet-labelled", 0xC1000003, 4, 24, true, true},
    };
    return formats;
}

inline int64_t SignExtend(uint64_t raw, unsigned bits)
{
    const uint64_t sign = uint64_t(1) << (bits - 1);
    return int64_t(raw ^ sign) - int64_t(sign);
}

inline int64_t Decode(const FormatModel& f, const uint8_t* p)
{
    uint64_t raw = 0;
    const unsigned first = f.quadlet ? 1 : 0;
    const unsigned count = f.quadlet ? 3 : f.bytes;
    for (unsigned i = 0; i < count; ++i) {
        const unsigned significance = f.bigEndian ? count - 1 - i : i;
        raw |= uint64_t(p[first + i]) << (8 * significance);
    }
    return SignExtend(raw, f.bits);
}

// Writes the value's bytes; a quadlet's label byte is left to the caller.
inline void EncodeValue(const FormatModel& f, uint8_t* p, int64_t value)
{
    const uint64_t raw = uint64_t(value);
    const unsigned first = f.quadlet ? 1 : 0;
    const unsigned count = f.quadlet ? 3 : f.bytes;
    for (unsigned i = 0; i < count; ++i) {
        const unsigned significance = f.bigEndian ? count - 1 - i : i;
        p[first + i] = uint8_t(raw >> (8 * significance));
    }
}

inline int64_t Clamp(int64_t v, unsigned bits)
{
    const int64_t high = (int64_t(1) << (bits - 1)) - 1;
    return v > high ? high : v < -high - 1 ? -high - 1 : v;
}

inline int64_t FloorShift(int64_t v, unsigned shift)
{
    const int64_t divisor = int64_t(1) << shift;
    return v >= 0 ? v / divisor : -((-v + divisor - 1) / divisor);
}

// The plain width change: truncation when narrowing, zero low bits when widening.
inline int64_t ToWidth(int64_t v, unsigned from, unsigned to)
{
    return to >= from ? v * (int64_t(1) << (to - from)) : FloorShift(v, from - to);
}

// Sample scaled by a 32.32 gain, rounded half up at 32 bits and clipped there, then
// shifted down to the destination width.
inline int64_t Scale(int64_t v, unsigned from, int64_t gain, unsigned to)
{
    const __int128 product = __int128(v * (int64_t(1) << (32 - from))) * gain;
    const __int128 unit = __int128(1) << 32;
    __int128 high = product >= 0 ? product / unit : -((-product + unit - 1) / unit);
    const __int128 low = product - high * unit;
    if (low >= (__int128(1) << 31))
        high += 1;
    const int64_t clipped = high > INT32_MAX ? INT32_MAX : high < INT32_MIN ? INT32_MIN : int64_t(high);
    return FloorShift(clipped, 32 - to);
}

enum class Operation { Copy, Mix };

// One sample through a kernel: `destination` holds the old bytes and receives the new.
// `gain` null means a plain kernel.
inline void ModelSample(const FormatModel& s, const uint8_t* source, const FormatModel& d, uint8_t* destination,
                        Operation op, const int64_t* gain)
{
    const bool sameKind = s.quadlet ? d.quadlet : s.code == d.code;
    if (gain == nullptr) {
        if (op == Operation::Copy && sameKind) {
            for (unsigned i = 0; i < d.bytes; ++i)
                destination[i] = source[i];
            return;
        }
        const int64_t converted = ToWidth(Decode(s, source), s.bits, d.bits);
        const int64_t value = op == Operation::Copy ? converted : Clamp(Decode(d, destination) + converted, d.bits);
        EncodeValue(d, destination, value);
        // Copies label quadlets as audio; mixes do too unless the source is big-endian 16 or 24-bit.
        if (d.quadlet && (op == Operation::Copy || !s.bigEndian || s.quadlet))
            destination[0] = 0x40;
        return;
    }
    if (*gain == 0) {
        if (op == Operation::Copy)
            for (unsigned i = 0; i < d.bytes; ++i)
                destination[i] = 0;
        return;
    }
    const int64_t scaled = Scale(Decode(s, source), s.bits, *gain, d.bits);
    const int64_t value = op == Operation::Copy ? scaled : Clamp(Decode(d, destination) + scaled, d.bits);
    EncodeValue(d, destination, value);
    if (d.quadlet)
        destination[0] = 0x40;
}

} // namespace Streaming::Model
