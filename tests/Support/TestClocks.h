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
// Threading: the test's thread only.
#include <cstdint>

namespace QS {
class LFrameworkApp;
}

namespace TestSupport {

class TestClocks {
public:
    explicit TestClocks(uint32_t startMilliseconds = 0) : mMilliseconds(startMilliseconds) {}

    // Makes the application's millisecond clock read this one; the application's
    // seconds clock counts on from there.
    void Install(QS::LFrameworkApp& app);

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
    uint32_t mMilliseconds;
    uint64_t mAdvancedMilliseconds = 0;
};

} // namespace TestSupport
