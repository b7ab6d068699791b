// The control panel program: the panel's application on the window system of the
// display. "--help" is answered here, before anything else: it opens no window and is
// not handed to a panel that runs already. Without a display there is nothing it could
// show, so it says why on standard error and ends with exit code 1; otherwise it runs
// the application base's start, loop and shut-down, which end with 0 when the user ends
// the panel and with 1 when it ends on an error it has shown in a box.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "Panel/UI/Common/Application.h"
#include "Platform/SdlWindowSystem.h"
#include "Platform/WindowSystem.h"
#include "QSFramework/Application/ApplicationBase.h"
#include "QSFramework/Application/MFCFrameworkApp.h"

namespace {

QS::MFCFrameworkApp<LApplication> theApp;

constexpr const char* kUsage =
    "usage: Koldivant [-renderer_gdi] [-DEBUG_CONSOLE[:port[:host]]]\n"
    "  -renderer_gdi    draw with the GDI+ renderer, not OpenGL, from now on\n"
    "  -DEBUG_CONSOLE   debug output on standard error; with :port, as UDP datagrams to\n"
    "                   that port of this machine, or of host\n"
    "  --help           this text\n"
    "Switches may begin with '/' as well as '-', in any case of letters. A start while the\n"
    "panel runs hands its command line to the running panel and ends.\n";

// The main window class name as the window system's class hint, in UTF-8.
std::string MainWindowClassName()
{
    const QS::NString utf8 = QS::WString(QS::kMainWindowClassName).ToUtf8();
    return std::string(utf8.GetString(), static_cast<size_t>(utf8.GetLength()));
}

bool AsksForHelp(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (AsksForHelp(argc, argv)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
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
