/*
 * Passes datagrams between two loopback sockets on one thread, dropping, doubling or delaying some
 * of them by draws from a seeded generator. What arrives on the socket facing A leaves by the one
 * facing B, and the other way round. Open must succeed before Start, because Run dereferences both
 * sockets; Stop ends the loop, which sends what is still held, and joins the thread. The counters
 * are atomic so that another thread can read them while Run works.
 */
#include "tests/Support/Network/LossyRelay.h"

#include <chrono>
#include <random>
#include <vector>

namespace TestSupport {
namespace {

constexpr uint16_t kFirstRelayPort = 53000;
constexpr uint32_t kWaitUs = 5000;
constexpr auto kHoldAtMost = std::chrono::milliseconds(20);
// Larger than any datagram the transport sends.
constexpr int32_t kDatagramCapacity = 65536;

QS::RCPtr<QS::LNetworkSocket> BindLoopbackDatagram()
{
    QS::RCPtr<QS::LNetworkSocket> socketRCPtr = QS::LNetworkSocket::Create(QS::LNetworkSocket::kDatagram);
    if (!socketRCPtr ||
        socketRCPtr->Bind(QS::LNetworkSocket::kLoopbackAddress, kFirstRelayPort, true) != QS::NETWORK_NO_ERROR)
        return {};
    return socketRCPtr;
}

// One direction's datagram held back for reordering.
struct Held {
    // A copy, since the receive buffer is reused for the next datagram.
    std::vector<uint8_t> bytes;
    std::chrono::steady_clock::time_point since;
    bool present = false;
};

} // namespace

LossyRelay::LossyRelay(const RelayPlan& plan) : mPlan(plan) {}

LossyRelay::~LossyRelay()
{
    Stop();
}

bool LossyRelay::Open()
{
    mFacingARCPtr = BindLoopbackDatagram();
    mFacingBRCPtr = BindLoopbackDatagram();
    return mFacingARCPtr && mFacingBRCPtr;
}

uint16_t LossyRelay::GetPortFacingA() const
{
    return mFacingARCPtr ? mFacingARCPtr->GetPort() : 0;
}

uint16_t LossyRelay::GetPortFacingB() const
{
    return mFacingBRCPtr ? mFacingBRCPtr->GetPort() : 0;
}

void LossyRelay::Start(uint16_t portOfA, uint16_t portOfB)
{
    // Ends an earlier run first, since assigning to a joinable std::thread terminates the program.
    // mStop is cleared only after that join, or the old loop could miss its signal to end.
    Stop();
    mStop = false;
    mThread = std::thread([this, portOfA, portOfB] { Run(portOfA, portOfB); });
}

void LossyRelay::Stop()
{
    mStop = true;
    if (mThread.joinable())
        mThread.join();
}

RelayCounts LossyRelay::GetCounts() const
{
    // Once stopped, forwarded equals received minus dropped plus duplicated: 100 datagrams with 5
    // dropped and 3 doubled give 98.
    return {mForwarded.load(), mDropped.load(), mDuplicated.load(), mReordered.load()};
}

void LossyRelay::Run(uint16_t portOfA, uint16_t portOfB)
{
    std::mt19937 random(mPlan.seed);
    // Shared by both directions and refilled by each Start; the plan's default of 0 means no
    // faults, whatever the percentages.
    uint32_t faultsLeft = mPlan.maxFaults;
    QS::RCPtrArray<QS::LNetworkSocket> watched;
    watched.Add(mFacingARCPtr);
    watched.Add(mFacingBRCPtr);
    QS::RCPtrArray<QS::LNetworkSocket> readable;
    std::vector<uint8_t> buffer(kDatagramCapacity);
    Held held[2];

    // Direction 0 carries A's datagrams to B, direction 1 B's to A.
    auto sendOn = [&](int direction, const uint8_t* bytes, int32_t length) {
        QS::LNetworkSocket& from = direction == 0 ? *mFacingBRCPtr : *mFacingARCPtr;
        int32_t sent = 0;
        from.SendTo(QS::LNetworkSocket::kLoopbackAddress, direction == 0 ? portOfB : portOfA, bytes, length, sent);
        ++mForwarded;
    };
    auto releaseHeld = [&](int direction) {
        Held& h = held[direction];
        if (!h.present)
            return;
        h.present = false;
        sendOn(direction, h.bytes.data(), static_cast<int32_t>(h.bytes.size()));
    };

    while (!mStop) {
        const auto now = std::chrono::steady_clock::now();
        for (int direction = 0; direction < 2; ++direction)
            if (held[direction].present && now - held[direction].since >= kHoldAtMost)
                releaseHeld(direction);
        // The bounded wait brings the loop round to check mStop and the age of held datagrams even
        // when nothing arrives.
        if (!QS::LNetworkSocket::SelectReadable(watched, kWaitUs, readable))
            continue;
        for (uint32_t i = 0; i < readable.GetCount(); ++i) {
            const int direction = readable[i] == mFacingARCPtr ? 0 : 1;
            int32_t got = 0;
            uint32_t senderAddress = 0;
            uint16_t senderPort = 0;
            if (readable[i]->ReceiveFrom(buffer.data(), kDatagramCapacity, got, senderAddress, senderPort, false) !=
                    QS::NETWORK_NO_ERROR ||
                got <= 0)
                continue;

            // The schedule draws for every datagram, so the same seed plans the same
            // faults for the same stream of datagrams.
            const uint32_t roll = static_cast<uint32_t>(random() % 100);
            const bool fault = faultsLeft > 0;
            // One roll is cut into adjoining ranges: with 5, 3 and 2 percent, 0 to 4 drops, 5 to 7
            // doubles, 8 and 9 hold back, and 10 to 99 passes.
            if (fault && roll < mPlan.dropPercent) {
                --faultsLeft;
                ++mDropped;
                continue;
            }
            if (fault && roll < mPlan.dropPercent + mPlan.duplicatePercent) {
                --faultsLeft;
                ++mDuplicated;
                sendOn(direction, buffer.data(), got);
                sendOn(direction, buffer.data(), got);
                releaseHeld(direction);
                continue;
            }
            // When this direction already holds a datagram, the roll costs no fault: the new one
            // is passed on and the held one follows it.
            if (fault && roll < mPlan.dropPercent + mPlan.duplicatePercent + mPlan.reorderPercent &&
                !held[direction].present) {
                --faultsLeft;
                ++mReordered;
                held[direction].bytes.assign(buffer.begin(), buffer.begin() + got);
                held[direction].since = std::chrono::steady_clock::now();
                held[direction].present = true;
                continue;
            }
            sendOn(direction, buffer.data(), got);
            releaseHeld(direction);
        }
    }
    // A datagram still held at the stop is sent now, so that a planned reordering does not become
    // an uncounted loss.
    for (int direction = 0; direction < 2; ++direction)
        releaseHeld(direction);
}

} // namespace TestSupport
