#pragma once
// The application's clocks under the test's hand: a 32-bit millisecond count that only
// Advance moves, and the seconds clock the application builds from it. A test may
// start the count just below the wrap to show that timing code takes unsigned
// differences.
//
//   TestClocks clocks(0xFFFFFFF0u);
//   clocks.Install(*appRCPtr);        // the application's GetMilliseconds reads it
//   clocks.Advance(0x20);             // GetMilliseconds() == 0x10
//   EXPECT_DOUBLE_EQ(appRCPtr->GetElapsedSeconds(), clocks.Seconds());
//
// The clocks must outlive the application they are installed in, or be uninstalled
// first (SetMillisecondSource with an empty function); uninstall them before replacing
// them too, or the application counts the jump as time passed.
//
// InstallAsTimer puts the same count behind the platform's timer count and pause: a
// pause then advances the count instead of waiting, and is recorded. The destructor
// takes that installation back.
//
//   clocks.InstallAsTimer();
//   Platform::PauseMilliseconds(100); // returns at once; Pauses() == {100}
//
// Threading: the test's thread only; code under test reads the timer count and pauses
// on that thread too.
#include <cstdint>
#include <vector>

#include "Platform/Time.h"

namespace QS {
class LFrameworkApp;
}

namespace TestSupport {

class TestClocks : private Platform::TimerClock {
public:
    explicit TestClocks(uint32_t startMilliseconds = 0) : mMilliseconds(startMilliseconds) {}
    ~TestClocks();
    // A copy takes the counts; a timer installation stays with the object that made it.
    TestClocks(const TestClocks& other)
        : mMilliseconds(other.mMilliseconds), mAdvancedMilliseconds(other.mAdvancedMilliseconds)
    {
    }
    TestClocks& operator=(const TestClocks& other)
    {
        mMilliseconds = other.mMilliseconds;
        mAdvancedMilliseconds = other.mAdvancedMilliseconds;
        return *this;
    }

    // Makes the application's millisecond clock read this one; the application's
    // seconds clock counts on from there.
    void Install(QS::LFrameworkApp& app);
    // Answers the platform's timer count and pauses until destroyed.
    void InstallAsTimer();
    // The pauses asked for since the timer installation, in order.
    const std::vector<uint32_t>& Pauses() const { return mPauses; }

    void Advance(uint32_t milliseconds)
    {
        mMilliseconds += milliseconds; // wraps as the real count does
        mAdvancedMilliseconds += milliseconds;
    }
    uint32_t Milliseconds() const { return mMilliseconds; }
    // What the application's seconds clock reads after these advances, counted from
    // construction: every millisecond advanced, over 1000, unaffected by the wrap.
    double Seconds() const { return static_cast<double>(mAdvancedMilliseconds) / 1000.0; }

private:
    uint32_t Count() override { return mMilliseconds; }
    void Pause(uint32_t ms) override
    {
        mPauses.push_back(ms);
        Advance(ms);
    }

    uint32_t mMilliseconds;
    uint64_t mAdvancedMilliseconds = 0;
    bool mTimerInstalled = false;
    Platform::TimerClock* mPreviousTimer = nullptr;
    std::vector<uint32_t> mPauses;
};

} // namespace TestSupport
