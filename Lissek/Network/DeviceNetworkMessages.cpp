#include "Lissek/Network/DeviceNetworkMessages.h"

#include <algorithm>
#include <vector>

#include "Lissek/Common/PipeProtocol.h"
#include "QSFramework/Utilities/Storage/LittleEndian.h"

namespace QS {

namespace {

// A length field alone: the device's placeholder for a history slot it has nothing for.
constexpr uint32_t kBareLengthField = 4;
// A header and at least a value's length field: anything shorter carries no value.
constexpr size_t kSmallestValueMessage = kPipeHeaderSize + 4;

} // namespace

std::optional<size_t> PipeEntryLength(std::span<const uint8_t> payload, size_t offset)
{
    if (offset > payload.size() || payload.size() - offset < 4)
        return std::nullopt;
    const std::span<const uint8_t> entry = payload.subspan(offset);
    // The header check refuses a bare length like any other length below a header's, so
    // the placeholder is taken here; every other length it judges, so that a walk never
    // steps by 0 or into the middle of a header.
    if (LoadLE32(entry.data()) == kBareLengthField)
        return kBareLengthField;
    PipeMessageHeader header;
    if (CheckPipeHeader(entry, header) != PipeHeaderCheck::Complete)
        return std::nullopt;
    return header.totalLength;
}

int32_t CheckNetworkReply(std::span<const uint8_t> reply, Variant& out)
{
    if (reply.size() < kPipeHeaderSize) {
        out.Clear();
        return kNetworkReplyRefused;
    }
    const uint32_t totalLength = LoadLE32(reply.data());
    const uint32_t kind = LoadLE32(reply.data() + 4);
    // The command is not compared: a reply answers the one request in flight.
    if (kind != static_cast<uint32_t>(PipeMessageKind::Values) || totalLength > reply.size()) {
        out.Clear();
        return kNetworkReplyRefused;
    }
    if (totalLength < kSmallestValueMessage)
        return QS_E_FAIL;
    const Result result = Variant::Deserialize(out, reply.data() + kPipeHeaderSize, reply.size() - kPipeHeaderSize);
    return result == QS_S_OK ? static_cast<int32_t>(totalLength) : result;
}

int32_t ReadNetworkIdentityReply(std::span<const uint8_t> reply, Variant& identity, WString& name)
{
    Variant items;
    if (Variant::Deserialize(items, reply.data(), reply.size()) != QS_S_OK || items.GetArrayCount() != 2)
        return QS_E_FAIL;
    Variant identityItem;
    Variant nameItem;
    if (items.GetArrayItem(0, identityItem) != 0 || items.GetArrayItem(1, nameItem) != 0)
        return QS_E_FAIL;
    identity = identityItem;
    name = nameItem.GetType() == VariantType::String ? WString(nameItem.GetString()) : WString();
    return 0;
}

void NetworkNotificationReceiver::Receive(std::span<const uint8_t> payload, uint32_t sequenceNumber, int32_t count,
                                          const Sink& sink)
{
    const std::optional<size_t> firstLength = PipeEntryLength(payload, 0);
    if (!firstLength)
        return;

    // Sequence numbers are compared as the signed numbers they are kept as, so the first
    // message after -1 replays nothing it was not sent.
    uint32_t entries = 0;
    if (static_cast<int32_t>(sequenceNumber) > mLastSequenceNumber && count > 0) {
        const uint32_t missed = sequenceNumber - static_cast<uint32_t>(mLastSequenceNumber) - 1;
        entries = std::min(missed, static_cast<uint32_t>(count));
    }

    std::vector<size_t> found;
    size_t offset = *firstLength;
    for (uint32_t taken = 0; taken < entries && offset < payload.size(); ++taken) {
        const std::optional<size_t> length = PipeEntryLength(payload, offset);
        if (!length)
            break;
        // A placeholder fills one of the slots missed but has nothing to replay.
        if (*length != kBareLengthField)
            found.push_back(offset);
        offset += *length;
    }
    // Carried most recent first; the host hears them in the order they happened.
    for (auto entry = found.rbegin(); entry != found.rend(); ++entry)
        DeliverMessage(payload, *entry, sink);
    DeliverMessage(payload, 0, sink);
    mLastSequenceNumber = static_cast<int32_t>(sequenceNumber);
}

void NetworkNotificationReceiver::DeliverMessage(std::span<const uint8_t> payload, size_t offset, const Sink& sink)
{
    if (offset > payload.size())
        return;
    const std::span<const uint8_t> message = payload.subspan(offset);
    PipeMessageHeader header;
    if (CheckPipeHeader(message, header) != PipeHeaderCheck::Complete || header.kind != PipeMessageKind::Values ||
        header.command != kPipeCommandValues || header.totalLength < kSmallestValueMessage)
        return;
    // The value must lie within its own message: bytes past it belong to the next entry.
    ParamValues values;
    if (Variant::Deserialize(values, message.data() + kPipeHeaderSize, header.totalLength - kPipeHeaderSize) != QS_S_OK)
        return;
    ParamValues available;
    const ParamValues* passed = mGate.Pass(values, available);
    if (passed != nullptr && sink)
        sink(*passed);
}

} // namespace QS
