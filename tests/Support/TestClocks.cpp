/*
 * Feeds one test-owned count to the application's millisecond source and to the platform timer.
 */
#include "tests/Support/TestClocks.h"

#include "QSFramework/Application/FrameworkApp.h"

namespace TestSupport {

TestClocks::~TestClocks()
{
    if (mTimerInstalled)
        Platform::InstallTimerClock(mPreviousTimer);
}

void TestClocks::InstallAsTimer()
{
    // A second installation would save this object as its own predecessor.
    if (mTimerInstalled)
        return;
    mPreviousTimer = Platform::InstallTimerClock(this);
    mTimerInstalled = true;
}

void TestClocks::Install(QS::LFrameworkApp& app)
{
    app.SetMillisecondSource([this] { return mMilliseconds; });
}

} // namespace TestSupport
