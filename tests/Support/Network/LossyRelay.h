#pragma once
// A datagram relay between the two ends of a connection that loses, repeats and
// reorders datagrams by a seeded schedule, so that a test sees the reliable channels
// recover from the faults it planned. Each end sends to the relay's socket that faces
// it; the relay passes the datagram on from its other socket.
//
//   TestSupport::LossyRelay relay({.seed = 41, .dropPercent = 5, .maxFaults = 200});
//   ASSERT_TRUE(relay.Open());
//   // end A's datagram socket is connected to relay.GetPortFacingA(), end B's to GetPortFacingB()
//   relay.Start(portOfA, portOfB);
//
// Faults are bounded in count: after `maxFaults` every datagram passes unchanged, so a
// test always ends. A datagram held back for reordering goes out behind the next one
// of its direction, or after 20 ms without one.
//
// The relay binds 127.0.0.1 from port 53000 upward (the connection's datagram socket
// takes 51000 upward, the scripted peer 52000), so a test that makes one needs the
// network namespace.
//
// Threading: one thread of its own relays; the test thread opens, starts, stops and
// reads the counts.
#include <atomic>
#include <cstdint>
#include <thread>

#include "Lissek/Network/NetworkSocket.h"

namespace TestSupport {

struct RelayPlan {
    uint32_t seed = 1;
    uint32_t dropPercent = 0;
    uint32_t duplicatePercent = 0;
    uint32_t reorderPercent = 0;
    uint32_t maxFaults = 0;
};

struct RelayCounts {
    uint64_t forwarded = 0; // datagrams sent on, duplicates included
    uint64_t dropped = 0;
    uint64_t duplicated = 0;
    uint64_t reordered = 0;
};

class LossyRelay {
public:
    explicit LossyRelay(const RelayPlan& plan);
    ~LossyRelay();
    LossyRelay(const LossyRelay&) = delete;
    LossyRelay& operator=(const LossyRelay&) = delete;

    // Binds the two sockets; false when either cannot be had.
    bool Open();
    uint16_t GetPortFacingA() const;
    uint16_t GetPortFacingB() const;

    // Relays between end A's datagram port and end B's until Stop.
    void Start(uint16_t portOfA, uint16_t portOfB);
    void Stop();
    RelayCounts GetCounts() const;

private:
    void Run(uint16_t portOfA, uint16_t portOfB);

    RelayPlan mPlan;
    QS::RCPtr<QS::LNetworkSocket> mFacingARCPtr;
    QS::RCPtr<QS::LNetworkSocket> mFacingBRCPtr;
    std::thread mThread;
    std::atomic<bool> mStop{false};
    std::atomic<uint64_t> mForwarded{0};
    std::atomic<uint64_t> mDropped{0};
    std::atomic<uint64_t> mDuplicated{0};
    std::atomic<uint64_t> mReordered{0};
};

} // namespace TestSupport
