#include "Pardune/ServerApp/NotificationWriter.h"

#include <utility>

#include "Platform/DebugOutput.h"
#include "QSFramework/ObjectBase/Exception.h"

namespace QS {
namespace {

// How soon a wait that failed is tried again.
constexpr uint32_t kRetryMs = 10;

} // namespace

NotificationWriter& NotificationWriter::Get()
{
    // Never destroyed: clients may be let go by threads that outlive main, and the
    // writer may hold a client until its pipe ends.
    static std::mutex made;
    static NotificationWriter* writer = nullptr;
    std::lock_guard<std::mutex> guard(made);
    if (writer == nullptr) {
        auto* candidate = new NotificationWriter;
        if (!candidate->mWake.IsValid() || !candidate->mThread.IsValid()) {
            delete candidate;
            QS_THROW(RuntimeError, "the system refused the thread or event of the notification writer");
        }
        candidate->mThread.Start();
        writer = candidate;
    }
    return *writer;
}

NotificationWriter::NotificationWriter() : mThread(&ThreadProc, this) {}

void NotificationWriter::Add(const RCPtr<LClientConnection>& clientRCPtr)
{
    {
        std::lock_guard<std::mutex> guard(mLock);
        mArrived.push_back(clientRCPtr);
    }
    mWake.Set();
}

uint32_t NotificationWriter::ThreadProc(void* parameter)
{
    static_cast<NotificationWriter*>(parameter)->Run();
    return 0;
}

void NotificationWriter::Run()
{
    std::vector<RCPtr<LClientConnection>> clients;
    std::vector<const Platform::PipeConnection*> pipes;
    std::vector<bool> ready;
    bool told = false;
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(mLock);
            for (RCPtr<LClientConnection>& arrived : mArrived)
                clients.push_back(std::move(arrived));
            mArrived.clear();
        }
        pipes.clear();
        for (const RCPtr<LClientConnection>& client : clients)
            pipes.push_back(&client->mNotificationPipe);
        if (!Platform::PipeConnection::WaitReady(pipes, Platform::PipeReadiness::Writable, &mWake, Platform::kWaitForever,
                                                 ready)) {
            // Say so once and try again shortly, rather than spin.
            if (!std::exchange(told, true))
                Platform::WriteDebugOutput("Pardune: the notification writer could not wait on its pipes\n");
            mWake.Wait(kRetryMs);
            continue;
        }
        told = false;
        // Clients that have nothing more to write (or have ended) are let go, here, with
        // no lock held: the last reference may be the writer's.
        size_t kept = 0;
        for (size_t i = 0; i < clients.size(); ++i) {
            if (ready[i] && !clients[i]->WriteQueuedNotifications())
                clients[i] = nullptr;
            else if (kept != i)
                clients[kept++] = std::move(clients[i]);
            else
                ++kept;
        }
        clients.resize(kept);
    }
}

} // namespace QS
