#pragma once
// The protocol between the client library and a device's server: two pipes per device
// id, and messages of a 12-byte header {u32 total length including the header, u32
// kind, i32 command} followed by one serialised value, all little-endian.
//
//   command pipe       "\\.\pipe\S" + sanitised id: requests, and the replies to
//                      synchronous ones (message mode)
//   notification pipe  "\\.\pipe\N" + sanitised id: answers to asynchronous requests
//                      and change notifications (byte mode)
//
// A message goes out in writes of at most kPipeChunkSize bytes; the reader joins them
// by the header's total length. Both sides link this file, so they agree on every
// constant and on what a malformed header is.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "Platform/NamedPipe.h"
#include "QSFramework/Utilities/Storage/StringT.h"
#include "QSFramework/Utilities/Storage/Variant.h"

namespace QS {

enum class PipeMessageKind : uint32_t {
    Values = 0,       // a set from a client; every message the server writes
    AsyncRequest = 1, // answered later on the notification pipe
    SyncRequest = 2,  // answered at once on the command pipe
};

// Commands and pseudo parameters of the protocol. Non-negative commands are parameter
// ids.
inline constexpr int32_t kPipeCommandClientHandle = -3;
inline constexpr int32_t kPipeCommandConnectionState = -4;
inline constexpr int32_t kPipeCommandRanges = -5;
inline constexpr int32_t kPipeCommandValues = -6;
inline constexpr int32_t kPipeCommandDescriptors = -7;

inline constexpr size_t kPipeHeaderSize = 12;
// The largest single write of a message, the pipes' buffer size.
inline constexpr size_t kPipeChunkSize = 4096;
// No message of the protocol comes near this (the largest value, the device table, is
// 32 KB); a peer that declares more is dropped rather than let it claim the memory.
inline constexpr uint32_t kMaxPipeMessageSize = 1u << 20;

// The id with every character of \/:*?"<>|&;,^() replaced by '_', so that it is one
// name component everywhere it is used.
WString SanitizeDeviceId(const WString& deviceId);
// The pipe names of a sanitised id, as the platform's pipes take them (UTF-8).
NString CommandPipeName(const WString& sanitizedId);
NString NotificationPipeName(const WString& sanitizedId);

struct PipeMessageHeader {
    uint32_t totalLength = 0;
    PipeMessageKind kind = PipeMessageKind::Values;
    int32_t command = -1;
};

enum class PipeHeaderCheck {
    Complete,   // the whole message is there
    Incomplete, // a valid start; more bytes must come
    Invalid,    // a length below the header's own, a length over kMaxPipeMessageSize, or kind 3 and above
};

// Judges the bytes that start a message as far as they go: the length as soon as 4
// bytes are there, the kind at 12. `header` is filled as far as it could be read.
PipeHeaderCheck CheckPipeHeader(std::span<const uint8_t> bytes, PipeMessageHeader& header);

// One message: the header and `payload` serialised.
void BuildPipeMessage(PipeMessageKind kind, int32_t command, const Variant& payload, std::vector<uint8_t>& out);
// The server's answers and notifications: kind 0, command -6, a value list.
inline void BuildValuesMessage(const Variant& values, std::vector<uint8_t>& out)
{
    BuildPipeMessage(PipeMessageKind::Values, kPipeCommandValues, values, out);
}

// The payload of a whole message: empty when the message is shorter than a header and
// an empty value, or when the value does not parse.
void ReadPipePayload(std::span<const uint8_t> message, Variant& payload);

// Writes the message in pieces of at most kPipeChunkSize bytes; Ok only when all went.
Platform::PipeStatus WritePipeMessage(Platform::PipeConnection& pipe, std::span<const uint8_t> message);

} // namespace QS
