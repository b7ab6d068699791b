/*
 * Names a device's two pipes and frames the messages that travel over them. BuildPipeMessage and
 * WritePipeMessage serve the sending side; on the receiving side CheckPipeHeader judges the bytes
 * as they arrive, and ReadPipePayload decodes the payload of a complete message.
 */
#include "Lissek/Common/PipeProtocol.h"

#include "QSFramework/Utilities/Storage/LittleEndian.h"

namespace QS {

WString SanitizeDeviceId(const WString& deviceId)
{
    WString sanitized = deviceId;
    sanitized.ReplaceAny(QSW("\\/:*?\"<>|&;,^()"), QSW('_'));
    return sanitized;
}

NString CommandPipeName(const WString& sanitizedId)
{
    return NString(WString(QSW("\\\\.\\pipe\\S")) + sanitizedId);
}

NString NotificationPipeName(const WString& sanitizedId)
{
    return NString(WString(QSW("\\\\.\\pipe\\N")) + sanitizedId);
}

PipeHeaderCheck CheckPipeHeader(std::span<const uint8_t> bytes, PipeMessageHeader& header)
{
    // Cleared first, so that input too short for a length does not leave the previous message's
    // values behind.
    header = PipeMessageHeader{};
    if (bytes.size() < 4)
        return PipeHeaderCheck::Incomplete;
    header.totalLength = LoadLE32(bytes.data());
    // A bare length (4) is no message, nor is anything shorter than its own header.
    if (header.totalLength < kPipeHeaderSize || header.totalLength > kMaxPipeMessageSize)
        return PipeHeaderCheck::Invalid;
    if (bytes.size() < kPipeHeaderSize)
        return PipeHeaderCheck::Incomplete;
    const uint32_t kind = LoadLE32(bytes.data() + 4);
    // Checked as a plain number before the cast, so an unknown kind never becomes an enum value.
    if (kind > static_cast<uint32_t>(PipeMessageKind::SyncRequest))
        return PipeHeaderCheck::Invalid;
    header.kind = static_cast<PipeMessageKind>(kind);
    header.command = static_cast<int32_t>(LoadLE32(bytes.data() + 8));
    // An Incomplete answer here already carries the total length, which PipeMessageReader uses to
    // size its buffer.
    return bytes.size() < header.totalLength ? PipeHeaderCheck::Incomplete : PipeHeaderCheck::Complete;
}

void BuildPipeMessage(PipeMessageKind kind, int32_t command, const Variant& payload, std::vector<uint8_t>& out)
{
    out.assign(kPipeHeaderSize, 0);
    // A value too large for a 32-bit total goes as an empty payload, never half.
    if (payload.Serialize(out) != QS_S_OK || out.size() > kMaxPipeMessageSize) {
        // Cuts off whatever a failed Serialize had appended.
        out.resize(kPipeHeaderSize);
        Variant().Serialize(out);
    }
    // Written last, because the total is known only once the payload is in place.
    StoreLE32(out.data(), static_cast<uint32_t>(out.size()));
    StoreLE32(out.data() + 4, static_cast<uint32_t>(kind));
    StoreLE32(out.data() + 8, static_cast<uint32_t>(command));
}

void ReadPipePayload(std::span<const uint8_t> message, Variant& payload)
{
    payload.Clear();
    // Fewer than four payload bytes read as an empty value.
    if (message.size() <= kPipeHeaderSize + 3)
        return;
    if (Variant::Deserialize(payload, message.data() + kPipeHeaderSize, message.size() - kPipeHeaderSize) != QS_S_OK)
        payload.Clear();
}

Platform::PipeStatus WritePipeMessage(Platform::PipeConnection& pipe, std::span<const uint8_t> message)
{
    // A message one byte longer than kPipeChunkSize goes out as two writes, the second of one
    // byte. On a failure the earlier pieces have already been sent.
    for (size_t offset = 0; offset < message.size(); offset += kPipeChunkSize) {
        const Platform::PipeStatus status = pipe.Write(message.subspan(offset, std::min(kPipeChunkSize, message.size() - offset)));
        if (status != Platform::PipeStatus::Ok)
            return status;
    }
    return Platform::PipeStatus::Ok;
}

} // namespace QS
