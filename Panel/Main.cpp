// The control panel program: the panel's application on the window system of the
// display. Without a display there is nothing it could show, so it says why on standard
// error and ends with exit code 1; otherwise it runs the application base's start, loop
// and shut-down, which end with 0 when the user ends the panel and with 1 when it ends
// on an error it has shown in a box.
#include <cstdio>
#include <memory>
#include <string>

#include "Panel/UI/Common/Application.h"
#include "Platform/SdlWindowSystem.h"
#include "Platform/WindowSystem.h"
#include "QSFramework/Application/ApplicationBase.h"
#include "QSFramework/Application/MFCFrameworkApp.h"

namespace {

QS::MFCFrameworkApp<LApplication> theApp;

// The main window class name as the window system's class hint, in UTF-8.
std::string MainWindowClassName()
{
    const QS::NString utf8 = QS::WString(QS::kMainWindowClassName).ToUtf8();
    return std::string(utf8.GetString(), static_cast<size_t>(utf8.GetLength()));
}

} // namespace

int main()
{
    std::string why;
    std::unique_ptr<Platform::IWindowSystem> windows = Platform::CreateSdlWindowSystem(MainWindowClassName(), why);
    if (!windows) {
        std::fprintf(stderr, "Koldivant: cannot open the display: %s\n", why.c_str());
        return 1;
    }
    Platform::InstallWindowSystem(windows.get());
    const int exitCode = QS::RunFrameworkProcess(theApp);
    // Every window of the application is gone by now; the system goes last.
    Platform::InstallWindowSystem(nullptr);
    return exitCode;
}
