#pragma once
// What a network device reads of the messages its peer sends: the change notifications
// of channel 0 with the earlier ones carried behind them, the replies to synchronous
// requests on channel 1 and the identity reply of channel 3. Every payload is pipe
// messages (12-byte header {u32 total length, u32 kind, i32 command}, one serialised
// value) back to back, or, for the identity, one serialised value.
//
//   NetworkNotificationReceiver receiver;                 // one per device
//   receiver.GetGate().SetClientHandle(handle);            // read at connect
//   receiver.Receive(payload, sequenceNumber, count, [&](const ParamValues& values) { ... });
//
// Threading: a receiver's Receive calls are serialised by its owner (the device's
// receive lock); the gate's handle may be set from another thread.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "DeviceControl/GeneratedCode/Engine/Inc/ParamValues.h"
#include "Lissek/Device/ConnectionStateChange.h"
#include "QSFramework/Utilities/Storage/StringT.h"
#include "QSFramework/Utilities/Storage/Variant.h"

namespace QS {

// The message a reply check turned down: too short, longer than its bytes, of kind 3
// or above, or of a kind other than 0; also a value reply without exactly one record.
inline constexpr int32_t kNetworkReplyRefused = -1;

// The length of the pipe message at `offset`: 4 for a message that is its length field
// alone (it carries nothing), the total length for a whole message of 12 bytes or more
// that ends within `payload`; nothing for anything else (fewer than 4 bytes, a length
// of 0 to 3 or 5 to 11, kind 3 or above, a message running past the payload). A walk
// stepping by these lengths always moves forward.
std::optional<size_t> PipeEntryLength(std::span<const uint8_t> payload, size_t offset);

// The reply check of a synchronous request: the reply's total length with its payload
// (bytes 12 to the end of the reply) deserialised into `out`; the negative result of
// a failed deserialisation; QS_E_FAIL for a reply of kind 0 whose total is 15 bytes or
// less; kNetworkReplyRefused, `out` emptied, for a reply of 11 bytes or less, a total
// past the reply's end, or any kind other than 0.
int32_t CheckNetworkReply(std::span<const uint8_t> reply, Variant& out);

// The identity reply: one serialised array of exactly two items, the identifier value
// and the name (the text of a string item; empty for an item of another type). 0 with
// both filled; QS_E_FAIL for anything else, the outputs then unchanged.
int32_t ReadNetworkIdentityReply(std::span<const uint8_t> reply, Variant& identity, WString& name);

// Channel 0 of one device: each notification's first message, after the earlier ones
// it carries that this device missed, oldest first, through the client change gate.
class NetworkNotificationReceiver {
public:
    using Sink = std::function<void(const ParamValues&)>;

    // One channel-0 message. `count` is the number of earlier messages carried behind
    // the first (negative for a message joined from fragments: no replay). Messages
    // missed since the last sequence number are replayed from those carried, at most
    // as many as were missed, the deepest first; then the first message goes. An entry
    // that is a length field alone is skipped; the walk ends at the first entry that is
    // not whole. A payload whose first message is not whole changes nothing.
    void Receive(std::span<const uint8_t> payload, uint32_t sequenceNumber, int32_t count, const Sink& sink);

    // One pipe message at `offset` through the gate: a whole kind-0 message of command
    // -6 whose value parses within it (passed on as parsed, as the local device does);
    // anything else goes nowhere.
    void DeliverMessage(std::span<const uint8_t> payload, size_t offset, const Sink& sink);

    ClientChangeGate& GetGate() { return mGate; }
    // -1 until the first message whose first pipe message is whole.
    int32_t GetLastSequenceNumber() const { return mLastSequenceNumber; }

private:
    ClientChangeGate mGate;
    int32_t mLastSequenceNumber = -1;
};

} // namespace QS
