#pragma once
// The server's one manager of clients. Run listens on the device's two pipes on the
// calling (main) thread, pairs each client's command and notification connections into
// an LClientConnection, and decides when the server ends: never while the driver is
// open; without a driver, once more than five seconds passed with no client ever set
// up, or as soon as the last client is gone; and whenever it is asked to (RequestStop:
// a close request to the program). Every change the served device reports
// is fanned out to all clients by the manager's one fan-out thread, oldest change
// first: the message is built once and written straight into each client's pipe
// (ClientConnection.h). Changes that arrive while earlier ones still wait are merged,
// so each client gets the latest value of each parameter once.
//
//   RCPtr<LConnectionManager> managerRCPtr(new LConnectionManager(deviceId));
//   managerRCPtr->SetServedDevice(CreateServedDevice(identifier, managerRCPtr.Get()));
//   return managerRCPtr->Run();
//
// A client's two connections are paired by the process that made them, whichever
// comes first, and each client has its own deadline to connect the second one, so a
// client that opens only one pipe holds up nobody but itself. Both pipes are always
// listened to. Each peer user holds at most a share of the half-made connections:
// past it, that user's oldest one is dropped, never someone else's. A peer user may
// have at most a set number of clients (the administrator and the service's user have
// no bound); the next one is refused by closing its pipes.
//
// The messages waiting for the clients of one peer user share one account, whatever
// user it is, so a user's clients together hold no more than the per-user bound
// (ClientConnection.h). When a dropped client frees a large share of the heap, the
// accept loop gives the free heap back to the system.
//
// Setting up a client costs a thread, far more than taking its connections, so a user
// who connects and drops in a loop would keep the listen queues full and everyone else
// waiting in them. Each bounded user's set-ups are paid from a budget: one is charged
// when the client is made, and given back once the client sends its first request. A
// client that ends before it has sent one keeps its charge, which the budget earns back
// at a steady rate. Past the budget, the user's next pair is refused like one past the
// bound, before any thread is made, and the queues drain at the cost of an accept.
//
// Threading: the manager lock guards the clients, the pending changes and the stop
// decision; a fan-out pass holds it for its whole run, so clients receive the
// messages in the order the changes came. OnParamValuesChanged takes no lock of the
// manager's: it only queues and wakes the fan-out thread. Lock order: manager lock,
// then a client's locks.
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "DeviceControl/GeneratedCode/Engine/Inc/ParamValues.h"
#include "Lissek/Network/NetworkConnectionManager.h"
#include "Pardune/ServerApp/ClientConnection.h"
#include "Pardune/ServerApp/LocalConnectionInterfaces.h"
#include "Pardune/Middleware/CommonMiddleware/RootModule.h"
#include "Pardune/ServerApp/ConnectedDevice.h"
#include "Platform/NamedPipe.h"
#include "QSFramework/System/EventGatedThreader.h"
#include "QSFramework/System/Mutex.h"
#include "QSFramework/System/ThreadWorker.h"

namespace QS {

class LConnectionManager : public IDeviceNotificationReceiver,
                           public LThreadWorker,
                           public LNetworkConnectionReceivedCallbackInterface,
                           public LLocalConnectionReceivedCallbackInterface {
public:
    // How long the server waits for a first client when the driver is closed.
    static constexpr uint64_t kIdleStopMs = 5000;
    // How often the stop rules are looked at while no client comes.
    static constexpr uint32_t kPollMs = 50;
    // How long a client has to connect its second pipe after its first.
    static constexpr uint64_t kSetupTimeoutMs = 5000;
    // Half-made connections (one pipe of a client without the other) one peer user may
    // have at a time; each is one connect in progress.
    static constexpr size_t kMaxHalfMadePerUser = 16;
    // Connections taken off each pipe per turn of the loop, one of each in turn, so a
    // flood on one pipe neither starves the other nor the stop rules.
    static constexpr size_t kAcceptBatch = 64;
    // Clients one peer user may have unless the server is told otherwise.
    static constexpr uint32_t kDefaultClientsPerUser = 64;
    // Set-ups one peer user may have charged at a time (in flight, or ended before their
    // first request), and how long the budget takes to earn one charge back.
    static constexpr uint32_t kSetUpBudget = 16;
    static constexpr uint64_t kSetUpEarnedBackMs = 50;
    // Fan-out jobs that may defer their changes before they are sent regardless.
    static constexpr uint32_t kMaxDeferrals = 200;

    // A Runtime Error when the system refuses the fan-out thread.
    explicit LConnectionManager(const WString& deviceId);
    ~LConnectionManager() override;

    // Under the manager lock, so that no fan-out sees a manager without its device.
    void SetServedDevice(const RCPtr<LConnectedDevice>& deviceRCPtr);
    // Lets the served device go; what it reports from then on goes nowhere.
    RCPtr<LConnectedDevice> TakeServedDevice();
    Mutex& GetLock() { return mLock; }

    // The most clients one peer user may have; before Run.
    void SetClientsPerUser(uint32_t bound) { mClientsPerUser = bound; }

    // Serves clients until the stop rules end it; then every client is stopped and
    // removed, last first. 0, also when the pipes could not be made.
    int32_t Run();

    // From the served device, on the thread that produced the changes.
    void OnParamValuesChanged(LConnectedDevice* sender, const ParamValues& changes, int32_t kind) override;
    // One fan-out pass: the oldest reported batch of changes, merged or sent. 1 when a
    // batch was taken, 0 when none waited.
    int32_t DoWork(RefCountedObjectRCPtr* parameterRCPtr) override;

    // Clients come only through the pipes: no network listener or local client exists
    // to call these, so they take nothing.
    void OnNetworkConnectionReceived(RCPtr<LNetworkConnection>&) override {}
    void OnLocalConnectionReceived(const RCPtr<LRefCountedObject>&) override {}

    // Live clients, for the tests' and the benchmark's waits.
    size_t GetClientCount();
    // From the start of Run until it is about to return.
    bool IsRunning() const { return mRunning.load(); }
    // Ends Run at its next turn, as the stop rules would; from any thread, at any time.
    void RequestStop() { mStopRequested.store(true); }

private:
    enum class PipeKind { Command, Notification };
    // One pipe of a client whose other pipe has not come yet.
    struct HalfMade {
        Platform::PipeConnection pipe;
        PipeKind kind = PipeKind::Command;
        Platform::PeerCredentials peer;
        uint64_t deadline = 0;
    };

    // False when a pipe could not take a connection that waits (out of descriptors).
    bool AcceptConnections(Platform::PipeListener& commands, Platform::PipeListener& notifications);
    void TakeConnection(Platform::PipeConnection pipe, PipeKind kind);
    // Both pipes of one process; `peer` is that process.
    void StartClient(Platform::PipeConnection commandPipe, Platform::PipeConnection notificationPipe,
                     const Platform::PeerCredentials& peer);
    void DropExpiredHalfMade(uint64_t now);
    // Under the lock: whether the server ends now.
    bool ShouldStop(uint64_t now);
    // Under the lock: stops and removes clients whose reader has ended; the number left.
    size_t PurgeDeadClients();
    // Under the lock: whether the user may have another client.
    bool HasRoomForClientOf(uint32_t userId);
    // Under the lock: the account of the user's waiting messages, shared by its clients.
    RCPtr<LUserQueueAccount> AccountOf(uint32_t userId);
    // Under the lock: whether the user's budget pays for another set-up.
    bool HasSetUpBudgetFor(uint32_t userId, uint64_t now);
    // Under the lock: a client of the user ended before its first request.
    void ChargeSetUp(uint32_t userId, uint64_t now);
    void Merge(const ParamValues& changes, int32_t kind);

    const WString mDeviceId;
    Mutex mLock;
    // Nothing accepts network connections in this system: always empty.
    RCPtr<LNetworkConnectionManager> mNetworkConnectionManagerRCPtr;
    RCPtr<LConnectedDevice> mDeviceRCPtr;
    std::vector<RCPtr<LClientConnection>> mClients;
    std::vector<HalfMade> mHalfMade; // oldest first; main thread only
    uint32_t mClientsPerUser = kDefaultClientsPerUser;
    // Per user with clients: what their waiting messages hold. Kept while a client
    // holds it.
    std::map<uint32_t, RCPtr<LUserQueueAccount>> mUserAccounts;
    // Users whose last client was refused, so that a flood is told once.
    std::set<uint32_t> mRefusedUsers;
    // Per user whose set-ups ended before their first request, until the budget has
    // earned them back.
    struct SetUpDebt {
        // When the last of the charges is earned back.
        uint64_t paidAt = 0;
        // A refusal was told; again only once the debt has been paid.
        bool told = false;
    };
    std::map<uint32_t, SetUpDebt> mSetUpDebts;
    // The last client could not be built; told once until one can.
    bool mClientBuildFailed = false;
    bool mHadClient = false;
    bool mStopped = false;
    std::atomic<bool> mRunning{false};
    std::atomic<bool> mStopRequested{false};
    uint64_t mIdleSince = 0;

    struct Batch {
        ParamValues changes;
        int32_t kind = kParamValueNotificationOrdinary;
    };

    // The batches reported and not yet taken by a fan-out pass, oldest first; a leaf
    // lock, taken under the manager lock or none.
    std::mutex mBatchLock;
    std::deque<Batch> mBatches;
    // Sorted by id as unsigned, then sub-address; one record per (id, sub-address),
    // except for unmerged batches, which are appended.
    std::vector<ParamValue> mPendingChanges;
    uint32_t mDeferrals = 0;

    // Woken once per batch reported while none waited; runs passes until none waits.
    // It reaches the manager through a plain pointer: the manager ends it first.
    RCPtr<LEvent> mFanOutGateRCPtr;
    EventGatedThreaderRCPtr mFanOutRCPtr;
};

} // namespace QS
