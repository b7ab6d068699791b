#pragma once
// What a connection does with each complete message before anyone sees it: the two
// reserved channels (acknowledgements and resend requests) update the counters; on a
// reliable channel duplicates and messages after a gap are dropped; fragments are
// joined into one message.
//
//   QS::NetworkChannelCounters counters(true, QS::TimeGetTime());
//   QS::LNetworkReassembly reassembly;
//   QS::RCPtr<QS::LNetworkConnectionSendBuffer> deliverRCPtr;
//   bool wakeSender = false;
//   if (QS::AcceptMessage(counters, reassembly, messageRCPtr, deliverRCPtr, wakeSender) != QS::NETWORK_NO_ERROR)
//       ...   // the peer announced more than a message may carry: reading ends
//
// Sequence numbers compare by their signed difference, so a channel keeps working
// after its counter wraps.
//
// Threading: the counters are atomic and shared by a connection's receive threads, its
// sender thread and its senders; a reassembly belongs to one receive thread.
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
    bool IsActive() const;
    void Discard();

private:
    friend int32_t AcceptMessage(NetworkChannelCounters&, LNetworkReassembly&,
                                 const RCPtr<LNetworkConnectionSendBuffer>&, RCPtr<LNetworkConnectionSendBuffer>&,
                                 bool&);
    struct Joining {
        RCPtr<LNetworkConnectionSendBuffer> messageRCPtr;
        uint32_t nextIndex = 0;
        uint32_t fragmentCount = 0;
    };
    std::array<Joining, NetworkFraming::kChannelCount> mJoining;
};

// Applies the acceptance rules to one complete message. `outDeliver` receives the
// message to hand to the receivers of its channel (the joined message after its last
// fragment), or stays empty. `wakeSender` is set when the sender thread must run.
// NETWORK_RECEIVE_FAILED when a reassembly would pass the payload cap;
// NETWORK_OBJECT_OUT_OF_MEMORY when the joined message cannot grow. A message on a
// channel above 6, and an acknowledgement or resend request whose payload is shorter
// than 8 bytes or names such a channel, is dropped without touching any counter.
int32_t AcceptMessage(NetworkChannelCounters& counters, LNetworkReassembly& reassembly,
                      const RCPtr<LNetworkConnectionSendBuffer>& messageRCPtr,
                      RCPtr<LNetworkConnectionSendBuffer>& outDeliver, bool& wakeSender);

// The count receivers see: the history count of an unfragmented message, 1 - the
// fragment count of a joined one.
int32_t DeliveredCount(const NetworkMessageHeader& header);

} // namespace QS
