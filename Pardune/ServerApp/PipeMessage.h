#pragma once
// One message the server writes to its clients' notification pipes: built once and
// written to every client it goes to, unchanged, so the clients' threads and queues
// share it as it is. Its bytes sit in a block of exactly their size: a message waiting
// for a client that does not read costs the heap about what it says on the wire, and
// GetHeapBytes tells the queue's bound what it does cost.
//
//   SharedPipeMessage message = MakeValuesMessage(changes);   // empty without memory
//   queue.push_back(message);
//   charged += message->GetHeapBytes();
//
// Threading: none needed; nothing changes a message once it is made.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "DeviceControl/GeneratedCode/Engine/Inc/ParamValues.h"
#include "QSFramework/ObjectBase/RefCountedObject.h"

namespace QS {

class LPipeMessage : public LRefCountedObject {
public:
    // Takes the bytes of one whole message; storage beyond their size is let go.
    explicit LPipeMessage(std::vector<uint8_t> bytes);

    std::span<const uint8_t> GetBytes() const { return mBytes; }
    size_t GetSize() const { return mBytes.size(); }
    // What the message holds on the heap: this object and its block of bytes, each with
    // the heap's own bookkeeping.
    size_t GetHeapBytes() const;

    WString ToString() const override { return WString(QSW("LPipeMessage")); }

private:
    const std::vector<uint8_t> mBytes;
};

using SharedPipeMessage = ConstRCPtr<LPipeMessage>;

// The values message (kind 0, command -6) of `values`; empty when the memory for it
// cannot be had.
SharedPipeMessage MakeValuesMessage(const ParamValues& values);

} // namespace QS
