#include "tests/Support/TestClocks.h"

#include "QSFramework/Application/FrameworkApp.h"

namespace TestSupport {

void TestClocks::Install(QS::LFrameworkApp& app)
{
    app.SetMillisecondSource([this] { return mMilliseconds; });
}

} // namespace TestSupport
