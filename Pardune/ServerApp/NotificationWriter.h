#pragma once
// The thread that finishes what the server's clients could not take at once. A
// notification goes straight into its client's pipe from the thread that sends it;
// only when the pipe has no room does the rest wait in that client's queue, and the
// client is handed here. The writer waits on all such pipes at once and writes on as
// each makes room, so a slow client holds up nobody, and a client that keeps up costs
// no thread and no wake-up.
//
//   NotificationWriter& writer = NotificationWriter::Get();   // Runtime Error when refused
//   writer.Add(clientRCPtr);          // the client has queued bytes and is not yet handed
//
// One writer serves every client of the process and lasts as long as the process. It
// holds a client while the client has bytes queued; the client says when it has none
// left (LClientConnection::WriteQueuedNotifications), and the writer lets it go.
//
// Threading: Add from any thread, under the client's lock or none; the writer takes the
// client's lock only inside WriteQueuedNotifications, never its own with it.
#include <mutex>
#include <vector>

#include "Pardune/ServerApp/ClientConnection.h"
#include "Platform/Event.h"
#include "QSFramework/System/Thread.h"

namespace QS {

class NotificationWriter {
public:
    // The process's writer, made on first use; a Runtime Error when the system refuses
    // its thread or event (a later call tries again).
    static NotificationWriter& Get();

    void Add(const RCPtr<LClientConnection>& clientRCPtr);

private:
    NotificationWriter();
    static uint32_t ThreadProc(void* parameter);
    void Run();

    Platform::Event mWake{Platform::EventReset::Auto};
    std::mutex mLock;
    // Handed over and not yet taken by the thread; under mLock.
    std::vector<RCPtr<LClientConnection>> mArrived;
    Thread mThread;
};

} // namespace QS
