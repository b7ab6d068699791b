// A small program on the panel's spine, for the tests that start it as a process: the
// platform application, the application base with its main window and exit protocol,
// on the window system in memory. What a person would see it writes as lines, to the
// file KOLDIVANT_SPINE_OUTPUT names (else standard output):
//   "ready"               the main window is shown and the loop runs
//   "handover <text>"     a later start's command line arrived
//   "box <style> <caption>|<text>"   every message box, once the process ends
//   "exit"                the process entry returned
// Its application asks to exit after KOLDIVANT_SPINE_HANDOVERS hand-overs (1 when not
// set). Its application document is the one of the skin folder KOLDIVANT_SPINE_SKINS
// names; a folder without one, or none named, gives a start without a document.
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "QSFramework/Application/ApplicationBase.h"
#include "QSFramework/Application/MFCFrameworkApp.h"
#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/Notification/Notification.h"
#include "QSFramework/Controls/SkinUtils.h"
#include "QSFramework/Notification/NotificationCenter.h"
#include "tests/Support/MemoryWindowSystem.h"
#include "tests/Support/TestSkin.h"
#include "tests/Support/TestText.h"

namespace {

using QS::RCPtr;
using QS::WString;

class Output {
public:
    Output()
    {
        const char* path = std::getenv("KOLDIVANT_SPINE_OUTPUT");
        mFile = path != nullptr ? std::fopen(path, "a") : stdout;
        if (mFile == nullptr)
            mFile = stdout;
    }
    // Whole lines at once: the file is shared by every start of a test.
    void Line(const std::string& text)
    {
        std::lock_guard lock(mMutex);
        std::fprintf(mFile, "%s\n", text.c_str());
        std::fflush(mFile);
    }

private:
    std::mutex mMutex;
    std::FILE* mFile;
};

Output& Out()
{
    static Output output;
    return output;
}

using TestSupport::Utf8;

int HandOversBeforeExit()
{
    const char* value = std::getenv("KOLDIVANT_SPINE_HANDOVERS");
    return value != nullptr ? std::atoi(value) : 1;
}

class LSpineApplication : public QS::LApplicationBase<LSpineApplication> {
public:
    LSpineApplication(const RCPtr<QS::LControlFactory>& factoryRCPtr, const RCPtr<QS::LStringTable>& tableRCPtr,
                      const WString& commandLine)
        : LApplicationBase(factoryRCPtr, tableRCPtr, commandLine)
    {
    }

    QS::Result RunApplicationStartup() override
    {
        const QS::Result result = LApplicationBase::RunApplicationStartup();
        if (result >= 0)
            TestSupport::RegisterTestSkinClasses(*GetControlFactory());
        return result;
    }
    bool CanClose() override { return true; }
    void GetRootControlName(WString& text) override { text = WString(QSW("mainControl")); }
    void OnBeforeMainLoop() override { Out().Line("ready"); }
    QS::Result OnSecondInstanceCommandLine(const WString& commandLine) override
    {
        Out().Line("handover " + Utf8(std::u16string(commandLine.GetString(), commandLine.GetLength())));
        if (++mHandOvers == HandOversBeforeExit())
            QS::GetApplicationNotificationCenter()->Post(QS::LNotification::Create(QSW("NID_APP_EXIT_REQ")));
        return QS::QS_S_OK;
    }

private:
    int mHandOvers = 0;
};

QS::MFCFrameworkApp<LSpineApplication> theApp;

} // namespace

int main()
{
    TestSupport::MemoryWindowSystem windows;
    Platform::InstallWindowSystem(&windows);
    // Before the control factory is made: it takes the folder as the one it loads from.
    if (const char* skins = std::getenv("KOLDIVANT_SPINE_SKINS"))
        QS::SkinUtils::SetSourceFolderForTests(WString(skins));

    const int exitCode = QS::RunFrameworkProcess(theApp);

    for (const auto& box : windows.Boxes())
        Out().Line("box " + std::to_string(box.style) + " " + Utf8(box.caption) + "|" + Utf8(box.text));
    Out().Line("exit");
    Platform::InstallWindowSystem(nullptr);
    return exitCode;
}
