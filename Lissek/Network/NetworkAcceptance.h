#pragma once
// What a connection does with each complete message before anyone sees it: the two
// reserved channels (acknowledgements and resend requests) update the counters; on a
// reliable channel duplicates and messages after a gap are dropped; fragments are
// joined into one message, within the bytes the connection may hold of its peer's.
//
//   QS::NetworkChannelCounters counters(true, QS::TimeGetTime());
//   QS::RCPtr<QS::LNetworkHeldBytes> heldRCPtr(new QS::LNetworkHeldBytes(16u << 20));
//   QS::LNetworkReassembly reassembly(heldRCPtr);
//   QS::RCPtr<QS::LNetworkConnectionSendBuffer> deliverRCPtr;
//   bool wakeSender = false;
//   if (QS::AcceptMessage(counters, reassembly, messageRCPtr, deliverRCPtr, wakeSender) != QS::NETWORK_NO_ERROR)
//       ...   // the peer announced more than a message may carry: reading ends
//
// Sequence numbers compare by their signed difference, so a channel keeps working
// after its counter wraps; a history count no batch can carry makes a message
// malformed, so no count can make a jump ahead look covered.
//
// Threading: the counters are atomic and shared by a connection's receive threads, its
// sender thread and its senders; a reassembly belongs to one receive thread; the held
// bytes are shared by the connection's receive threads and its receivers' deliveries.
#include <array>
#include <atomic>
#include <cstdint>

#include "Lissek/Common/NetworkConnectionSendBuffer.h"
#include "Lissek/Common/NetworkMessageHeader.h"
#include "QSFramework/ObjectBase/RefCountedObject.h"

namespace QS {

// True when `a` comes after `b`.
constexpr bool SequenceAfter(uint32_t a, uint32_t b)
{
    return static_cast<int32_t>(a - b) > 0;
}

// The bytes of its peer's messages that a connection holds for its receivers: messages
// waiting for their calls and messages being joined from their fragments, against one
// cap, however the peer floods, splits or leaves its messages unfinished.
class LNetworkHeldBytes : public virtual LRefCountedObject {
public:
    explicit LNetworkHeldBytes(uint64_t cap) : mCap(cap) {}

    // Takes `bytes` more; false, taking nothing, when that would pass the cap.
    bool Take(uint64_t bytes);
    void Give(uint64_t bytes);
    uint64_t GetHeld() const { return mHeld.load(); }
    uint64_t GetCap() const { return mCap; }

private:
    std::atomic<uint64_t> mHeld{0};
    const uint64_t mCap;
};

struct NetworkChannelCounters {
    using Channels = std::array<std::atomic<uint32_t>, NetworkFraming::kChannelCount>;

    // Channels 0 and 1 are reliable when `reliableChannels`; `now` (ms) is the first
    // transmission time of every channel.
    NetworkChannelCounters(bool reliableChannels, uint32_t now);

    Channels sendSequence;          // 0
    Channels lastReceived;          // -1
    Channels lastAcknowledgedSent;  // -1
    Channels peerAcknowledged;      // -1
    Channels lastResendRequestSent; // 0
    Channels missingSequence;       // 0
    Channels peerResendRequest;     // 0
    Channels resendRequestHandled;  // 0
    Channels sendWindow;            // 20 on reliable channels, else 0
    Channels lastTransmitTime;      // `now`
    std::array<std::atomic<bool>, NetworkFraming::kChannelCount> reliable;
};

// One receive thread's messages being joined from their fragments, one per channel:
// the two reliable channels share a datagram socket, and a message on one of them
// must not cost the other its half-joined message, whose fragments are already
// acknowledged and never come again.
class LNetworkReassembly {
public:
    // Half-joined messages count against `heldRCPtr`; without one only each message's
    // own cap bounds them.
    explicit LNetworkReassembly(RCPtr<LNetworkHeldBytes> heldRCPtr = nullptr);
    ~LNetworkReassembly();
    LNetworkReassembly(const LNetworkReassembly&) = delete;
    LNetworkReassembly& operator=(const LNetworkReassembly&) = delete;

    bool IsActive() const;
    void Discard();
    // The bytes the half-joined messages hold (their buffers' capacities).
    uint64_t GetHeldBytes() const;

private:
    friend int32_t AcceptMessage(NetworkChannelCounters&, LNetworkReassembly&,
                                 const RCPtr<LNetworkConnectionSendBuffer>&, RCPtr<LNetworkConnectionSendBuffer>&,
                                 bool&);
    struct Joining {
        RCPtr<LNetworkConnectionSendBuffer> messageRCPtr;
        uint32_t nextIndex = 0;
        uint32_t fragmentCount = 0;
        // Taken from the held bytes for the joined buffer.
        uint64_t heldBytes = 0;
    };
    // Starts joining `messageRCPtr` on its channel; false when its buffer would pass
    // the cap of the held bytes.
    bool Start(Joining& joining, const RCPtr<LNetworkConnectionSendBuffer>& messageRCPtr, uint32_t fragmentCount);
    // Counts the joined buffer's capacity after it grew; false when it passes the cap.
    bool Grew(Joining& joining);
    // Ends a join, giving its bytes back; the joined message, for a join that is whole.
    RCPtr<LNetworkConnectionSendBuffer> End(Joining& joining);

    RCPtr<LNetworkHeldBytes> mHeldRCPtr;
    std::array<Joining, NetworkFraming::kChannelCount> mJoining;
};

// Applies the acceptance rules to one complete message. `outDeliver` receives the
// message to hand to the receivers of its channel (the joined message after its last
// fragment), or stays empty. `wakeSender` is set when the sender thread must run.
// NETWORK_RECEIVE_FAILED when a reassembly would pass the payload cap;
// NETWORK_OBJECT_OUT_OF_MEMORY when the joined message cannot grow or would pass the
// cap of the held bytes. Malformed messages are dropped without touching any counter:
// one on a channel above 6; an acknowledgement or resend request whose payload is
// shorter than 8 bytes or names such a channel; and one whose history count no batch
// can carry (older payloads of a byte at least, within one datagram's payload, and
// never behind a fragment).
int32_t AcceptMessage(NetworkChannelCounters& counters, LNetworkReassembly& reassembly,
                      const RCPtr<LNetworkConnectionSendBuffer>& messageRCPtr,
                      RCPtr<LNetworkConnectionSendBuffer>& outDeliver, bool& wakeSender);

// The count receivers see: the history count of an unfragmented message, 1 - the
// fragment count of a joined one.
int32_t DeliveredCount(const NetworkMessageHeader& header);

} // namespace QS
