#pragma once
// The process's platform application: the one object that runs the user-interface
// thread's message loop and decides, between messages, whether the framework gets
// another idle pass. The panel's is MFCFrameworkApp; the application object reaches
// the loop through RunPlatformMessageLoop, so it never needs to know which one runs.
//
//   int32_t LMyApplication::RunMessageLoop() { return QS::RunPlatformMessageLoop(); }
//
// One platform application exists at a time: its construction makes it current and its
// destruction ends that. Without one (tests of the application object alone) the loop
// uses the same idle rule on the framework application directly.
//
// Threading: the user-interface thread only.
#include <cstdint>

namespace QS {

class LFrameworkApp;

class LPlatformApp {
public:
    LPlatformApp();
    virtual ~LPlatformApp();
    LPlatformApp(const LPlatformApp&) = delete;
    LPlatformApp& operator=(const LPlatformApp&) = delete;

    // Null when none exists.
    static LPlatformApp* GetCurrent();

    // One idle call of the loop, counted from 0 since the last message that re-armed
    // idle processing; true asks for another. The rule of DefaultIdleRule here.
    virtual bool OnIdle(int32_t idleCount);
    // Called once the loop received the quit message; its answer is not used.
    virtual int32_t ExitInstance() { return 1; }

    // The rule for one idle call: no pass without an application or once it is exiting;
    // otherwise a pass at counts 0 and 1, the first marked as the period's first, and
    // another call only while the application wants more. So the loop runs at most two
    // passes per idle period and then waits for a message (the main window's timer
    // wakes it); a call at count 2 or more answers false without a pass.
    static bool DefaultIdleRule(LFrameworkApp* application, int32_t idleCount);
};

// Runs the message loop until the quit message with the current platform application's
// idle calls (else the default rule on the framework application), then calls its
// ExitInstance. The quit message's exit code.
int32_t RunPlatformMessageLoop();

} // namespace QS
