// Skin selection: SetSkin makes the skin the factory's current one, takes the default
// font from it over the system font, re-applies it to every window but the skin
// editor's (each under a busy indicator, the focus taken and given back only for the
// active window) and remembers the index in the user settings file, which
// GetCurrentSkinIndex reads back. Windows closed by what the indicators' idle passes
// deliver are neither reached past the list's end nor make another window be skipped.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/FontDescriptor.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Notification/NotificationCenter.h"
#include "QSFramework/ObjectBase/Exception.h"
#include "QSFramework/Settings/IniFileManager.h"
#include "QSFramework/SkinEditor/AppEditDlg.h"
#include "QSFramework/SkinEditor/ControlEditDlg.h"
#include "tests/Platform/TempRoots.h"
#include "tests/Support/SkinBuilder.h"
#include "tests/Support/TestApplication.h"
#include "tests/Support/TestText.h"

namespace QS {
namespace SkinSelectionTests {

using TestSupport::ControlSpec;
using TestSupport::TestApplication;
using TestSupport::TestWindow;

// Ties the two halves of the closing test together: the wait-cursor hook posts this id and the
// closer is registered for it.
constexpr const WChar* kCloseId = QSW("NID_TEST_CLOSE_WINDOWS");

using TestSupport::Utf8;

// A root control that counts the times the focus was taken from it.
class LSkinProbeControl : public LControl {
public:
    using LControl::LControl;
    bool KillFocus() override
    {
        // Counted before the base class is asked, so a call counts whatever the base then answers.
        ++focusKills;
        return LControl::KillFocus();
    }
    int32_t focusKills = 0;
};

// Runs an action when a notification of its id is delivered.
class LActionClient : public LNotificationClient {
public:
    std::function<void()> action;
    void ReceiveNotification(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&) override
    {
        // A client with no action set ignores what it is sent.
        if (action)
            action();
    }
};

// The application with a settings-file manager whose user settings file lies in the
// test's folder, a system font the test sets or makes fail, and a hook on every wait
// cursor asked for (one per busy indicator).
class SkinApplication : public TestApplication {
public:
    SkinApplication(const RCPtr<LControlFactory>& factoryRCPtr, const std::filesystem::path& settingsPath)
        : TestApplication(factoryRCPtr), mManagerRCPtr(LIniFileManager::Create()), mSettingsPath(settingsPath)
    {
    }
    ~SkinApplication() override { mManagerRCPtr->CloseAll(); }

    // An override hides the base's other functions of the same name, so the using-declaration
    // below makes them callable again.
    IIniFileManager* GetIniFileManager() override { return mManagerRCPtr.Get(); }
    using LFrameworkApp::GetIniFileManager;
    // Answers for file id 1 alone, and with 0 while withUserSettings is off, which callers take as
    // no file. The file is registered at the first request and the handle kept, so later requests
    // share one handle.
    uintptr_t GetSettingsFile(uint32_t fileId) override
    {
        if (fileId != 1 || !withUserSettings)
            return 0;
        if (mUserFile == nullptr)
            mManagerRCPtr->RegisterFile(WString(mSettingsPath.string().c_str()), QSW("1_0_0"), QSW("Koldivant"),
                                        mUserFile);
        return reinterpret_cast<uintptr_t>(mUserFile);
    }
    Result GetSystemFont(WString& face, float& sizePoints, int32_t& style) const override
    {
        if (systemFontFails)
            return QS_E_FAIL;
        return TestApplication::GetSystemFont(face, sizePoints, style);
    }
    CursorHandle GetCursor(const WChar* name) override
    {
        // The name is tested for null before it is made into a string. The count goes up before
        // the hook runs, so the hook sees 1 for the first indicator, and it runs while the
        // indicator is still being set up.
        if (name != nullptr && WString(name).Equals(QSW("UI_CURSOR_WAIT"))) {
            ++waitCursors;
            if (onWaitCursor)
                onWaitCursor(waitCursors);
        }
        return TestApplication::GetCursor(name);
    }

    // The stored index as the next run's manager reads it from disk; -100 when absent.
    int32_t StoredOnDisk()
    {
        // Writes the file out first, then reads it through a second manager that shares no memory
        // with this one. It uses the kept handle as it is, so the settings file must have been
        // requested before.
        mManagerRCPtr->SaveFile(mUserFile);
        RCPtr<LIniFileManager> readerRCPtr = LIniFileManager::Create();
        IniFileHandle file = nullptr;
        readerRCPtr->RegisterFile(WString(mSettingsPath.string().c_str()), QSW("1_0_0"), QSW("Koldivant"), file);
        // Both the starting value and the default passed to GetInt, so a missing key and a failed
        // read give -100 alike. The value is none of the indexes the tests store, the lowest of
        // which is -3.
        int32_t value = -100;
        readerRCPtr->GetInt(file, QSW("CurrentSkinIndex"), -100, value);
        readerRCPtr->CloseAll();
        return value;
    }
    IIniFileManager& Manager() { return *mManagerRCPtr; }
    // Null while withUserSettings is off, because it goes through GetSettingsFile. A test that
    // turned the setting off has to turn it on again before using the handle.
    IniFileHandle UserFile() { return reinterpret_cast<IniFileHandle>(GetSettingsFile(1)); }

    bool withUserSettings = true;
    bool systemFontFails = false;
    int32_t waitCursors = 0;
    std::function<void(int32_t)> onWaitCursor;

private:
    RCPtr<LIniFileManager> mManagerRCPtr;
    std::filesystem::path mSettingsPath;
    IniFileHandle mUserFile = nullptr;
};

// Two skins, "Main" and "Dark", each with the same top-level names at widths of their
// own, so a re-applied descriptor shows whose it is.
constexpr const WChar* kNames[] = {QSW("mainControl"), QSW("panelA"), QSW("panelB"), QSW("appEditor"),
                                   QSW("controlEditor")};

// Builds new descriptor objects on each call. The skins share their names, so the identity of
// these objects is what tells SkinOf which skin a control carries. The panels are marked as
// focusable because the switching test gives them the focus.
RCPtr<LAppSkin> MakeSkin(const WChar* skinName, double width)
{
    RCPtrArray<LControlDescriptor> topLevel;
    for (const WChar* name : kNames) {
        topLevel.Add(ControlSpec(QSW("Test.Panel"), name)
                         .Layout(TestSupport::FixedLayout(0, 0, width, 100))
                         .Param(QSW("NOT_FOCUSABLE"), QSW("False"))
                         .Build(skinName));
    }
    return LAppSkin::Create(AppSkinName(WString(skinName)), nullptr, nullptr, topLevel);
}

class SkinSelectionTest : public ::testing::Test {
protected:
    void SetUp() override { MakeApplication(2); }
    void TearDown() override
    {
        for (RCPtr<LControl>& controlRCPtr : mRootControls)
            controlRCPtr = nullptr;
        mAppRCPtr = nullptr;
    }

    // Builds the whole set-up again, so a test can call it once per case. The old controls go
    // first, then the application, and only then is the factory replaced. The temporary folder
    // stays the same, so a settings file saved by an earlier case may still be there.
    void MakeApplication(int skinCount)
    {
        mRootControls.clear();
        mAppRCPtr = nullptr;
        mFactoryRCPtr = LControlFactory::Create(QSW("Koldivant"));
        // Must come before any window is opened: the descriptors name this class, and Probe relies
        // on the factory making LSkinProbeControl for it.
        mFactoryRCPtr->RegisterControlClass(QSW("Test.Panel"), &LControl::Create<LSkinProbeControl>);
        RCPtrArray<LAppSkin> skins;
        skins.Add(MakeSkin(QSW("Main"), 200));
        if (skinCount > 1)
            skins.Add(MakeSkin(QSW("Dark"), 300));
        mFactoryRCPtr->SetApplicationDescriptor(LApplicationDescriptor::Create(QSW("Koldivant"), skins));
        // Windows opened after this carry skin 0's descriptors, the starting point from which the
        // tests see a switch.
        mFactoryRCPtr->SetCurrentSkinIndex(0);
        // The settings file is saved into this folder, so it has to exist beforehand.
        std::filesystem::create_directories(mRoots.ConfigHome());
        mAppRCPtr = new SkinApplication(mFactoryRCPtr, mRoots.ConfigHome() / "UserSettings.ini");
        // Sets what the system font query answers, not the font in use: GetDefaultFont is still
        // null until the first SetSkin. The font cases expect these three values wherever the skin
        // gives none.
        mAppRCPtr->SetDefaultFont(QSW("Platform Sans"), 11.0f, LFont::kItalic);
    }

    // The index must name an existing skin; the cast would turn a negative one into a huge
    // unsigned number.
    RCPtr<LAppSkin> Skin(int32_t index) const
    {
        return mFactoryRCPtr->GetApplicationDescriptor()->GetSkins()[static_cast<uint32_t>(index)];
    }

    // A window whose root control the current skin makes, inactive unless said.
    TestWindow& OpenSkinnedWindow(const WChar* name, bool active = false)
    {
        TestWindow& window = mAppRCPtr->OpenWindow();
        window.services.active = active;
        RCPtr<LControl> controlRCPtr;
        mFactoryRCPtr->CreateNamedControl(controlRCPtr, WString(name), nullptr, window.rootRCPtr);
        EXPECT_TRUE(controlRCPtr);
        window.rootRCPtr->SetRootControl(controlRCPtr);
        // Finishes the waiting layouts now, so they do not mix with what SetSkin causes later.
        window.rootRCPtr->ProcessPendingLayouts(std::numeric_limits<int32_t>::max());
        mRootControls.push_back(controlRCPtr);
        return window;
    }

    // A skin-editor window: its root control is the editor's own, not made by the skin.
    TestWindow& OpenEditorWindow(const RCPtr<LControl>& controlRCPtr)
    {
        TestWindow& window = mAppRCPtr->OpenWindow();
        window.services.active = false;
        window.rootRCPtr->SetRootControl(controlRCPtr);
        mRootControls.push_back(controlRCPtr);
        return window;
    }

    // The skin whose descriptor the control carries: 0, 1, or -1 for neither.
    int32_t SkinOf(const RCPtr<LControl>& controlRCPtr) const
    {
        for (int32_t i = 0; i < mFactoryRCPtr->GetSkinCount(); ++i) {
            const RCPtrArray<LControlDescriptor>& descriptors = Skin(i)->GetDescriptors();
            for (uint32_t j = 0; j < descriptors.GetCount(); ++j) {
                // Compared by address, since the descriptors of both skins have the same names. A
                // control without a descriptor, such as a skin editor's, gives -1.
                if (controlRCPtr->GetDescriptor().Get() == descriptors[j].Get())
                    return i;
            }
        }
        return -1;
    }

    static LSkinProbeControl& Probe(const RCPtr<LControl>& controlRCPtr)
    {
        // A cast to a reference throws std::bad_cast when the control is not a probe, so this is
        // meant for windows from OpenSkinnedWindow.
        return dynamic_cast<LSkinProbeControl&>(*controlRCPtr);
    }

    // Declared first and so destroyed last, after the application whose settings file lies in this
    // folder.
    TestSupport::TempRoots mRoots;
    RCPtr<LControlFactory> mFactoryRCPtr;
    RCPtr<SkinApplication> mAppRCPtr;
    std::vector<RCPtr<LControl>> mRootControls;
};

TEST_F(SkinSelectionTest, SwitchesTheOrdinaryWindowsAndLeavesTheSkinEditorsOwn)
{
    TestWindow& main = OpenSkinnedWindow(QSW("mainControl"), true);
    TestWindow& panel = OpenSkinnedWindow(QSW("panelA"));
    RCPtr<LControl> appEditorRCPtr(new LAppEditDlg(nullptr, QSW("appEditor")));
    RCPtr<LControl> controlEditorRCPtr(new LControlEditDlg(nullptr, QSW("controlEditor")));
    TestWindow& appEditor = OpenEditorWindow(appEditorRCPtr);
    TestWindow& controlEditor = OpenEditorWindow(controlEditorRCPtr);
    const RCPtr<LControl> mainRCPtr = main.rootRCPtr->GetRootControl();
    const RCPtr<LControl> panelRCPtr = panel.rootRCPtr->GetRootControl();
    // Each root window keeps a focus control of its own, so both windows can have one at once.
    // This lets the test tell the active window, whose focus is taken and restored, from the
    // inactive one.
    ASSERT_EQ(mainRCPtr->SetFocus(true), QS_S_OK);
    ASSERT_EQ(panelRCPtr->SetFocus(true), QS_S_OK);
    // Opening and focusing may already have caused redraws. After this, an entry can only come
    // from SetSkin.
    for (TestWindow* window : {&main, &panel, &appEditor, &controlEditor})
        window->services.invalidations.clear();

    EXPECT_EQ(mAppRCPtr->SetSkin(1), QS_S_OK);

    EXPECT_EQ(mFactoryRCPtr->GetCurrentSkinIndex(), 1);
    EXPECT_EQ(SkinOf(mainRCPtr), 1);
    EXPECT_EQ(SkinOf(panelRCPtr), 1);
    EXPECT_FALSE(main.services.invalidations.empty());
    EXPECT_FALSE(panel.services.invalidations.empty());
    // The editor's windows are not even refreshed.
    EXPECT_TRUE(appEditorRCPtr->GetDescriptor().IsNull());
    EXPECT_TRUE(controlEditorRCPtr->GetDescriptor().IsNull());
    EXPECT_TRUE(appEditor.services.invalidations.empty());
    EXPECT_TRUE(controlEditor.services.invalidations.empty());

    // The focus was taken from the active window and given back; the other window's
    // was never touched.
    EXPECT_EQ(Probe(mainRCPtr).focusKills, 1);
    EXPECT_EQ(main.rootRCPtr->GetFocusControl(), mainRCPtr);
    EXPECT_EQ(Probe(panelRCPtr).focusKills, 0);
    EXPECT_EQ(panel.rootRCPtr->GetFocusControl(), panelRCPtr);

    // One busy indicator per switched window, each on the active window and each
    // putting the cursor back (the root window's "no cursor" is the arrow).
    EXPECT_EQ(mAppRCPtr->waitCursors, 2);
    const CursorHandle wait = mAppRCPtr->GetCursor(QSW("UI_CURSOR_WAIT"));
    const CursorHandle arrow = mAppRCPtr->GetCursor(QSW("UI_CURSOR_ARROW"));
    // The active window shows the cursor for both switches, its own and the panel's, hence two
    // pairs. The panel's window is switched without a cursor change of its own.
    EXPECT_EQ(main.services.cursorChanges, (std::vector<CursorHandle>{wait, arrow, wait, arrow}));
    EXPECT_TRUE(panel.services.cursorChanges.empty());

    EXPECT_EQ(mAppRCPtr->GetCurrentSkinIndex(), 1);
    EXPECT_EQ(mAppRCPtr->StoredOnDisk(), 1);
}

TEST_F(SkinSelectionTest, TheDefaultFontIsTheSkinsOverTheSystemFont)
{
    struct Case {
        const char* name;
        bool hasFont;
        const WChar* family;
        // A size below one is replaced by nine points, not by the system's 11. The system's size
        // stands when the skin has no font descriptor at all.
        float size;
        // -1 means not set and keeps the system's style, while 0 is a real value: it replaces the
        // system's italic with the plain style.
        int32_t style;
        // The font is always put on skin 1. The case that selects 5 thus proves that a font is
        // taken from the selected skin, and that a missing skin falls back to the system font.
        int32_t skinIndex;
        std::string expectedFace;
        float expectedSize;
        int32_t expectedStyle;
    };
    const Case kCases[] = {
        {"no font descriptor: the system font", false, QSW(""), 0, -1, 1, "Platform Sans", 11.0f, LFont::kItalic},
        {"size 0: nine points", true, QSW(""), 0.0f, -1, 1, "Platform Sans", 9.0f, LFont::kItalic},
        {"size below one: nine points", true, QSW(""), 0.5f, -1, 1, "Platform Sans", 9.0f, LFont::kItalic},
        {"every field set", true, QSW("Skin Serif"), 14.0f, LFont::kBold, 1, "Skin Serif", 14.0f, LFont::kBold},
        {"size only", true, QSW(""), 12.0f, -1, 1, "Platform Sans", 12.0f, LFont::kItalic},
        {"style 0 replaces the system's", true, QSW(""), 12.0f, 0, 1, "Platform Sans", 12.0f, 0},
        {"a skin that is not there: the system font", true, QSW("Skin Serif"), 14.0f, 1, 5, "Platform Sans", 11.0f,
         LFont::kItalic},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new application per case, so that no font from the previous one is left; the null
        // check below depends on it.
        MakeApplication(2);
        if (c.hasFont) {
            RCPtr<LFontDescriptor> fontRCPtr = LFontDescriptor::CreateDefault();
            fontRCPtr->SetFamily(WString(c.family));
            fontRCPtr->SetSize(c.size);
            fontRCPtr->SetStyle(c.style);
            Skin(1)->SetFont(fontRCPtr);
        }
        EXPECT_TRUE(mAppRCPtr->GetDefaultFont().IsNull());
        EXPECT_EQ(mAppRCPtr->SetSkin(c.skinIndex), QS_S_OK);
        const RCPtr<LFont>& fontRCPtr = mAppRCPtr->GetDefaultFont();
        ASSERT_TRUE(fontRCPtr);
        EXPECT_EQ(Utf8(fontRCPtr->GetFace()), c.expectedFace);
        EXPECT_EQ(fontRCPtr->GetSize(), c.expectedSize);
        EXPECT_EQ(fontRCPtr->GetStyle(), c.expectedStyle);
        // The shared font of those values, not a copy.
        EXPECT_EQ(fontRCPtr.Get(), LFont::Get(WString(c.expectedFace.c_str()), c.expectedSize, c.expectedStyle).Get());
    }
}

TEST_F(SkinSelectionTest, WithoutAnyWindowTheIndexFontAndSettingStillChange)
{
    EXPECT_EQ(mAppRCPtr->SetSkin(1), QS_S_OK);
    EXPECT_EQ(mFactoryRCPtr->GetCurrentSkinIndex(), 1);
    EXPECT_TRUE(mAppRCPtr->GetDefaultFont());
    // Indicators belong to the switching of windows, so with no window open no wait cursor is
    // asked for.
    EXPECT_EQ(mAppRCPtr->waitCursors, 0);
    EXPECT_EQ(mAppRCPtr->StoredOnDisk(), 1);
}

TEST_F(SkinSelectionTest, AnIndexOutsideTheSkinsRefreshesTheWindowsAndIsStillStored)
{
    struct Case {
        const char* name;
        int skins;
        int32_t index;
    };
    // A descriptor with one skin: SetSkin (1) stores 1, which the next start's
    // start-up brings down to the last skin.
    const Case kCases[] = {{"one past the only skin", 1, 1}, {"far past", 2, 7}, {"negative", 2, -3}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        MakeApplication(c.skins);
        TestWindow& main = OpenSkinnedWindow(QSW("mainControl"), true);
        const RCPtr<LControl> mainRCPtr = main.rootRCPtr->GetRootControl();
        main.services.invalidations.clear();
        EXPECT_EQ(mAppRCPtr->SetSkin(c.index), QS_S_OK);
        // The factory takes the index as given, -3 and 7 included, without bringing it into range.
        EXPECT_EQ(mFactoryRCPtr->GetCurrentSkinIndex(), c.index);
        // No descriptor to re-apply: the control keeps skin 0's; the window is refreshed.
        EXPECT_EQ(SkinOf(mainRCPtr), 0);
        EXPECT_FALSE(main.services.invalidations.empty());
        // A skin that does not exist has no font to offer, so the system's face is used.
        EXPECT_EQ(Utf8(mAppRCPtr->GetDefaultFont()->GetFace()), "Platform Sans");
        // Read back without a range test.
        EXPECT_EQ(mAppRCPtr->GetCurrentSkinIndex(), c.index);
        EXPECT_EQ(mAppRCPtr->StoredOnDisk(), c.index);
    }
}

TEST_F(SkinSelectionTest, WithoutTheUserSettingsFileNothingIsStoredOrRead)
{
    mAppRCPtr->withUserSettings = false;
    EXPECT_EQ(mAppRCPtr->SetSkin(1), QS_S_OK);
    EXPECT_EQ(mAppRCPtr->GetCurrentSkinIndex(), 1); // the factory's
    // Moves the factory away from 1. Had SetSkin stored the index somewhere, the next call would
    // still answer 1; it answers 0, so the factory is the sole source here.
    mFactoryRCPtr->SetCurrentSkinIndex(0);
    EXPECT_EQ(mAppRCPtr->GetCurrentSkinIndex(), 0);
    // Turned on again so that UserFile gives a real handle, through which the missing key can be
    // confirmed.
    mAppRCPtr->withUserSettings = true;
    EXPECT_FALSE(mAppRCPtr->Manager().HasKey(mAppRCPtr->UserFile(), QSW("CurrentSkinIndex")));
}

TEST_F(SkinSelectionTest, TheRememberedIndexIsReadBackOrTheFactorysStandsIn)
{
    struct Case {
        const char* name;
        // The fallback when no index is stored. A factory still at -1 is reported as 0, so callers
        // do not get the negative value; a stored number, by contrast, is passed on unchecked, as
        // 42 is.
        int32_t factoryIndex;
        bool stored;
        int32_t storedValue;
        int32_t expected;
    };
    const Case kCases[] = {
        {"no key: the factory's index", 1, false, 0, 1},
        {"no key, factory before loading: 0", -1, false, 0, 0},
        {"the key wins over the factory", 0, true, 1, 1},
        {"the key is not range-checked", 0, true, 42, 42},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        MakeApplication(2);
        // The folder is shared by all cases, so a file left behind could supply a stored index. It
        // is removed before UserFile registers it for the new application.
        std::filesystem::remove(mRoots.ConfigHome() / "UserSettings.ini");
        mFactoryRCPtr->SetCurrentSkinIndex(c.factoryIndex);
        if (c.stored)
            mAppRCPtr->Manager().SetInt(mAppRCPtr->UserFile(), QSW("CurrentSkinIndex"), c.storedValue);
        EXPECT_EQ(mAppRCPtr->GetCurrentSkinIndex(), c.expected);
    }
}

TEST_F(SkinSelectionTest, AFailingSystemFontChangesNothing)
{
    TestWindow& main = OpenSkinnedWindow(QSW("mainControl"), true);
    const RCPtr<LControl> mainRCPtr = main.rootRCPtr->GetRootControl();
    // Gives the test a known state to compare with: a default font in use and index 0 in the
    // settings. The records are cleared afterwards so that they show the failing call alone.
    mAppRCPtr->SetSkin(0);
    const RCPtr<LFont> fontBeforeRCPtr = mAppRCPtr->GetDefaultFont();
    main.services.invalidations.clear();
    main.services.cursorChanges.clear();
    mAppRCPtr->systemFontFails = true;

    try {
        mAppRCPtr->SetSkin(1);
        // Reached only if SetSkin returns normally, which is a failure here.
        ADD_FAILURE() << "no exception";
    } catch (const FailedResultException& e) {
        const std::string message = e.what();
        // rfind with position 0 can match at the very start only, so this tests the prefix and
        // leaves the rest of the message open. 80004005 is the failing result in hexadecimal.
        EXPECT_EQ(message.rfind("Failed Result : QSRESULT = 80004005 : QS::LFrameworkApp::SetSkin : ", 0), 0u)
            << message;
    }
    // The checks from here on require SetSkin to ask for the system font before it changes
    // anything: index, font, descriptors, windows, cursor and stored setting are all as the
    // earlier SetSkin(0) left them.
    EXPECT_EQ(mFactoryRCPtr->GetCurrentSkinIndex(), 0);
    EXPECT_EQ(mAppRCPtr->GetDefaultFont(), fontBeforeRCPtr);
    EXPECT_EQ(SkinOf(mainRCPtr), 0);
    EXPECT_TRUE(main.services.invalidations.empty());
    EXPECT_TRUE(main.services.cursorChanges.empty());
    EXPECT_EQ(mAppRCPtr->StoredOnDisk(), 0);
}

TEST_F(SkinSelectionTest, WindowsClosedByANotificationDuringTheSwitchAreNeitherOverrunNorMadeToSkipOthers)
{
    struct Case {
        const char* name;
        int32_t closeAtIndicator; // the n-th busy indicator's idle pass delivers the close
        std::vector<int> closing;
        std::vector<int32_t> expectedSkins; // per window: 1 switched, 0 not
    };
    // In the second case window 0 closes during the second indicator. It was switched already and
    // keeps skin 1, but the list shrinks and window 2 moves from index 2 to 1, so a plain running
    // index would pass it over. In the fourth case, windows 1 and 2 go while 1 is being switched,
    // so the loop has to stop at the shorter list.
    const Case kCases[] = {
        {"the window being switched", 1, {0}, {0, 1, 1}},
        {"an earlier window", 2, {0}, {1, 1, 1}},
        {"a later window", 1, {2}, {1, 1, 0}},
        {"the last two while the second is switched", 2, {1, 2}, {1, 0, 0}},
        {"every window", 1, {0, 1, 2}, {0, 0, 0}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        MakeApplication(2);
        // A braced list is evaluated from left to right, so the windows open in the order the
        // cases number them: 0 is the active main window, 1 and 2 the panels.
        std::vector<TestWindow*> windows = {&OpenSkinnedWindow(QSW("mainControl"), true),
                                            &OpenSkinnedWindow(QSW("panelA")), &OpenSkinnedWindow(QSW("panelB"))};
        // Holds the controls themselves, because a closed window gives up its references while
        // SkinOf still has to look at its control afterwards.
        std::vector<RCPtr<LControl>> controls;
        for (TestWindow* window : windows)
            controls.push_back(window->rootRCPtr->GetRootControl());

        RCPtr<LActionClient> closerRCPtr(new LActionClient);
        closerRCPtr->action = [&] {
            // As the OS window does when it is destroyed.
            for (int index : c.closing) {
                // Taken off the application's list first, then made to drop what it holds, so the
                // list does not offer a window that is already emptied.
                mAppRCPtr->RemoveRootWindow(windows[index]->rootRCPtr);
                windows[index]->rootRCPtr->ReleaseInternalReferences();
            }
        };
        ASSERT_TRUE(closerRCPtr->RegisterForNotification(
            NotificationDistributorRCPtr(GetApplicationNotificationCenter()), kCloseId, 0));
        // The hook merely posts. The windows close when the indicator's idle pass delivers the
        // notification, which is in the middle of the switch and not inside the request for the
        // cursor.
        mAppRCPtr->onWaitCursor = [&](int32_t n) {
            if (n == c.closeAtIndicator)
                GetApplicationNotificationCenter()->Post(LNotification::Create(kCloseId));
        };

        EXPECT_EQ(mAppRCPtr->SetSkin(1), QS_S_OK);
        for (size_t i = 0; i < windows.size(); ++i)
            EXPECT_EQ(SkinOf(controls[i]), c.expectedSkins[i]) << "window " << i;
        // The index is stored even when every window closed on the way.
        EXPECT_EQ(mAppRCPtr->StoredOnDisk(), 1);
        // The closer's action and the hook refer to locals of this loop body, while the
        // application lives on until the next MakeApplication or the tear-down. Both are detached
        // here, before those locals go.
        closerRCPtr->UnregisterAll();
        mAppRCPtr->onWaitCursor = nullptr;
    }
}

} // namespace SkinSelectionTests
} // namespace QS
