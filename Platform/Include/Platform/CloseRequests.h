#pragma once
// Requests from outside the program to end it (on Linux SIGTERM and SIGINT: a session
// ending, a service manager stopping it, Ctrl+C in its terminal), handed to a callback
// on a thread of the watch's own, so that the program can end in its own order (the
// panel closes its main window as its close box would) instead of dying where it stands.
//
//   Platform::CloseRequestWatch watch;
//   watch.Start([mainWindow] { PostCloseCommand(mainWindow); });
//   ...                      // the message loop
//   watch.Stop();            // the signals end the program again
//
// Only one watch is started at a time in a process; a second Start fails while one
// runs. Requests that come while no watch runs get the system's usual handling.
//
// Threading: Start and Stop on one owner thread; the callback runs on the watch's
// thread, one request at a time, and never after Stop returned. While the watch runs the
// owner thread, and every thread it starts, hold the requests back for the watch to take,
// so a request never depends on which thread the system hands it to.
#include <functional>
#include <thread>

namespace Platform {

class CloseRequestWatch {
public:
    CloseRequestWatch() = default;
    ~CloseRequestWatch();
    CloseRequestWatch(const CloseRequestWatch&) = delete;
    CloseRequestWatch& operator=(const CloseRequestWatch&) = delete;

    // False when another watch runs or the system refused.
    bool Start(std::function<void()> onRequest);
    // Gives the requests back to the system's handling. Safe when not started.
    void Stop();
    bool IsRunning() const { return mThread.joinable(); }

private:
    std::thread mThread;
    int mStopFds[2] = {-1, -1};
};

} // namespace Platform
