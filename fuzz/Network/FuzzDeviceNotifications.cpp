// A network device's channel 0 fed any notifications: payloads of any bytes, any
// sequence numbers and history counts, one receiver across them. Every walk ends; a
// value reaches the host only once the device's own connection-state record has passed
// (as the -2 record), and every other value handed on is the value of a whole kind-0,
// command -6 entry of its payload; the entries go deepest first, the first message
// last, never more history than was missed or carried.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "fuzz/FuzzBytes.h"
#include "Lissek/Network/DeviceNetworkMessages.h"
#include "QSFramework/Utilities/Storage/LittleEndian.h"

namespace {

using FuzzSupport::Check;
using Bytes = std::vector<uint8_t>;

constexpr size_t kMaxPayload = 4096;

uint32_t Le32(FuzzSupport::Bytes& in)
{
    uint32_t value = 0;
    for (int shift = 0; shift < 32; shift += 8)
        value |= static_cast<uint32_t>(in.Byte()) << shift;
    return value;
}

Bytes Serialised(const QS::Variant& value)
{
    Bytes out;
    Check(value.Serialize(out) == QS::QS_S_OK);
    return out;
}

// One link of the chain a walk may step along: its offset, and for a whole change
// message the canonical bytes of its value.
struct Entry {
    size_t offset = 0;
    bool change = false;
    Bytes value;
    bool namesOwnHandle = false;
};

bool NamesHandle(const QS::Variant& values, int64_t handle)
{
    QS::Variant record;
    QS::Variant id;
    if (values.GetArrayCount() != 1 || values.GetArrayItem(0, record) != 0 || record.GetArrayCount() != 3 ||
        record.GetArrayItem(1, id) != 0 || id.ToInt32() != -4)
        return false;
    QS::Variant value;
    record.GetArrayItem(0, value);
    if (value.GetType() == QS::VariantType::Array) {
        QS::Variant item;
        value.GetArrayItem(0, item);
        return item.ToInt64() == handle;
    }
    size_t size = 0;
    const uint8_t* bytes = value.GetConstData(size);
    return bytes != nullptr && size >= 12 && static_cast<int64_t>(QS::LoadLE(bytes, 8)) == handle;
}

// Steps from entry to entry as far as lengths allow: 4, or 12 up to what remains with
// a kind below 3.
std::vector<Entry> Chain(const Bytes& payload, int64_t handle)
{
    std::vector<Entry> chain;
    for (size_t offset = 0; payload.size() - offset >= 4;) {
        const uint32_t length = QS::LoadLE32(payload.data() + offset);
        const size_t left = payload.size() - offset;
        if (length != 4 && (length < 12 || length > left || QS::LoadLE32(payload.data() + offset + 4) > 2))
            break;
        Entry entry;
        entry.offset = offset;
        if (length >= 16 && QS::LoadLE32(payload.data() + offset + 4) == 0 &&
            static_cast<int32_t>(QS::LoadLE32(payload.data() + offset + 8)) == -6) {
            QS::ParamValues values;
            if (QS::Variant::Deserialize(values, payload.data() + offset + 12, length - 12) == QS::QS_S_OK) {
                entry.change = true;
                entry.value = Serialised(values);
                entry.namesOwnHandle = NamesHandle(values, handle);
            }
        }
        chain.push_back(std::move(entry));
        offset += length;
    }
    return chain;
}

// The device-available record the gate makes of a connection-state record: the state
// as an int32 (0 or 1 from the array form, as sent from the block form).
bool IsGateRecord(const QS::ParamValues& values)
{
    QS::Variant value;
    QS::Variant subAddress;
    int32_t id = 0;
    return values.GetArrayCount() == 1 && values.GetAt(0, value, id, subAddress) == 0 && id == -2 &&
           value.GetType() == QS::VariantType::Int32 && subAddress.IsEmpty();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::Bytes in(data, size);
    const int64_t handle = static_cast<int8_t>(in.Byte());
    QS::NetworkNotificationReceiver receiver;
    receiver.GetGate().SetClientHandle(handle);
    int64_t last = -1;
    bool open = false;

    while (!in.AtEnd()) {
        const uint32_t sequence = Le32(in);
        const int32_t count = static_cast<int8_t>(in.Byte());
        size_t length = in.Byte();
        length |= static_cast<size_t>(in.Byte()) << 8;
        Bytes payload;
        while (!in.AtEnd() && payload.size() < length % kMaxPayload)
            payload.push_back(in.Byte());

        const std::vector<Entry> chain = Chain(payload, handle);
        // Sequence numbers compare as signed 32-bit numbers; widened, nothing wraps.
        const int64_t signedSequence = static_cast<int32_t>(sequence);
        int64_t replayable = 0;
        if (signedSequence > last && count > 0)
            replayable = std::min<int64_t>(signedSequence - last - 1, count);

        std::vector<QS::ParamValues> delivered;
        receiver.Receive(payload, sequence, count, [&](const QS::ParamValues& values) { delivered.push_back(values); });

        if (chain.empty()) {
            Check(delivered.empty() && receiver.GetLastSequenceNumber() == last);
            continue;
        }
        // Each delivery matched to a link deeper than the one before, within the links
        // the replay may reach (the first message is link 0).
        size_t bound = chain.size();
        for (const QS::ParamValues& values : delivered) {
            const Bytes bytes = Serialised(values);
            const bool gateRecord = IsGateRecord(values);
            Check(open || gateRecord);
            size_t match = bound;
            for (size_t link = std::min<size_t>(bound, static_cast<size_t>(replayable) + 1); link-- > 0;) {
                const Entry& entry = chain[link];
                if (entry.change && ((open && entry.value == bytes) || (gateRecord && entry.namesOwnHandle))) {
                    match = link;
                    break;
                }
            }
            Check(match < bound);
            bound = match;
            open = true;
        }
        last = signedSequence;
        Check(receiver.GetLastSequenceNumber() == last);
        Check(receiver.GetGate().IsOpen() == open);
    }
    return 0;
}
