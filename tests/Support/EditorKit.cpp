/*
 * Runs an application on an in-memory window system and plays its user, so tests can drive
 * dialogs, menus and text boxes without a desktop. Start installs the process-wide hooks and then
 * builds skin, factory, application and main window, while Finish reports unused expectations and
 * takes it all down in an order that matters. A user action works out a point or a focused box,
 * injects mouse or key input into the window system and calls Pump, which dispatches until the
 * application is idle. Modal dialogs, message boxes and file dialogs are answered from queues the
 * test fills before the action that opens them. When a modal loop inside an action runs out of
 * messages, OnWait runs the queued script for that dialog.
 */
#include "tests/Support/EditorKit.h"

#include <gtest/gtest.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/WindowSystem.h"
#include "QSFramework/Application/WindowOSServices.h"
#include "QSFramework/ControlBase/JsonSkinDocuments.h"
#include "QSFramework/ControlBase/JsonSkinReader.h"
#include "QSFramework/ControlBase/ResourceLoading.h"
#include "QSFramework/ControlBase/SkinModelRegistries.h"
#include "QSFramework/Controls/ComboBox.h"
#include "QSFramework/Controls/ListBox.h"
#include "QSFramework/Controls/ListBoxItem.h"
#include "QSFramework/Controls/MainMenu.h"
#include "QSFramework/Controls/NumericUpDown.h"
#include "QSFramework/Controls/PopupMenu.h"
#include "QSFramework/Controls/TabControl.h"
#include "QSFramework/Controls/TextBox.h"
#include "QSFramework/Settings/IniFileManager.h"
#include "QSFramework/Utilities/Graphics/Font.h"
#include "tests/Platform/TempRoots.h"
#include "tests/Support/MemoryWindowSystem.h"
#include "tests/Support/ScopedSkinSourceFolder.h"
#include "tests/Support/SkinBuilder.h"
#include "tests/Support/TestText.h"

namespace TestSupport {

using namespace QS;

namespace {

// Virtual-key codes of the keys the kit presses by name; KeyOf derives those of letters, digits
// and the space from the character itself.
constexpr uint32_t kKeyBack = 0x08;
constexpr uint32_t kKeyEnter = 0x0D;
constexpr uint32_t kKeyShift = 0x10;
constexpr uint32_t kKeyEnd = 0x23;
// Button numbers as InjectButton takes them.
constexpr uint32_t kLeftButton = 1;
constexpr uint32_t kRightButton = 2;
// Longer than any double-click time, so two clicks in a row stay two clicks.
constexpr uint32_t kClickGapMs = 1000;

using TestSupport::Utf8;
using TestSupport::Wide;

// Gives null both for no root window and for one without window services, so callers have a single
// value to test for no window.
Platform::WindowHandle HandleOf(const RCPtr<LRootWindow>& rootRCPtr)
{
    if (!rootRCPtr || rootRCPtr->GetWindowServices() == nullptr)
        return nullptr;
    return rootRCPtr->GetWindowServices()->GetWindowHandle();
}

// The text box that typing into this control reaches.
RCPtr<LTextBox> TextBoxOf(const RCPtr<LControl>& controlRCPtr)
{
    // The box itself is tried first, then the controls that contain one.
    if (RCPtr<LTextBox> textBoxRCPtr = RCPtr<LTextBox>::Downcast(controlRCPtr))
        return textBoxRCPtr;
    // A combo box that only offers a list has no text box, so the result is null and the caller
    // reports the attempt to type.
    if (RCPtr<LComboBox> comboRCPtr = RCPtr<LComboBox>::Downcast(controlRCPtr))
        return comboRCPtr->HasTextBox() ? comboRCPtr->GetTextBox() : RCPtr<LTextBox>();
    if (RCPtr<LNumericUpDown> upDownRCPtr = RCPtr<LNumericUpDown>::Downcast(controlRCPtr))
        return upDownRCPtr->GetTextBox();
    return RCPtr<LTextBox>();
}

// The virtual key that types the character without a modifier (letters give their
// capital's key with Shift); 0 for a character typed without a key of its own.
uint32_t KeyOf(char16_t character, bool& shift)
{
    // Set on each call, so a caller's flag never carries over from the previous character. For
    // example 'a' gives 0x41 without Shift, 'A' gives 0x41 with Shift, and '.' gives 0.
    shift = false;
    if (character >= u'a' && character <= u'z')
        return static_cast<uint32_t>(character - u'a' + u'A');
    if (character >= u'A' && character <= u'Z') {
        shift = true;
        return static_cast<uint32_t>(character);
    }
    if ((character >= u'0' && character <= u'9') || character == u' ')
        return static_cast<uint32_t>(character);
    // With 0, TypeText sends the character message alone, without key down and key up.
    return 0;
}

// Every visible control of the class below `top`, depth first.
template <class T>
void CollectVisible(const RCPtr<LControl>& topRCPtr, std::vector<RCPtr<T>>& out)
{
    // A hidden control ends the descent, so nothing below it is collected even if a child counts
    // itself visible.
    if (!topRCPtr || !topRCPtr->IsVisible(true))
        return;
    // A match does not stop the walk: a menu nested in another is collected too, after its parent.
    // ChooseMenuItem relies on that order when it reads the result backwards.
    if (RCPtr<T> castRCPtr = RCPtr<T>::Downcast(topRCPtr))
        out.push_back(castRCPtr);
    for (uint32_t index = 0; index < topRCPtr->GetChildCount(); ++index)
        CollectVisible<T>(topRCPtr->GetChildAt(index), out);
}

// Keys go to the root window's focus control: a box that did not take the focus on its
// click (a disabled one, or one whose descriptor leaves it unfocusable) would give them
// to another control.
bool IsFocused(const RCPtr<LTextBox>& textBoxRCPtr)
{
    // Compares the addresses of the two controls, and a box outside any root window counts as not
    // focused.
    const RCPtr<LRootWindow> rootRCPtr = textBoxRCPtr->GetRootWindow();
    return rootRCPtr && rootRCPtr->GetFocusControl().Get() == textBoxRCPtr.Get();
}

// Reports the failure itself, so a caller has only to return when the answer is false.
bool HasFocus(const RCPtr<LTextBox>& textBoxRCPtr)
{
    if (IsFocused(textBoxRCPtr))
        return true;
    ADD_FAILURE() << "the text box \"" << Utf8(textBoxRCPtr->GetName()) << "\" did not take the focus on a click";
    return false;
}

const char* KindName(Platform::FileDialogKind kind)
{
    return kind == Platform::FileDialogKind::Open ? "open" : "save";
}

std::string DescribeFilters(const std::vector<Platform::FileDialogFilter>& filters)
{
    // The text starts with one character, so a size above 1 means a filter is already there and a
    // comma is due. Two filters read [("A", "*.a"), ("B", "*.b")].
    std::string text = "[";
    for (const Platform::FileDialogFilter& filter : filters)
        text += (text.size() > 1 ? ", (\"" : "(\"") + Utf8(filter.text) + "\", \"" + Utf8(filter.patterns) + "\")";
    return text + "]";
}

// Used for requests, for expectations they fail to match and for those left over, so that the two
// sides of a failure message can be compared part by part.
std::string DescribeFileDialog(Platform::FileDialogKind kind, std::u16string_view title,
                               const std::vector<Platform::FileDialogFilter>& filters,
                               std::u16string_view defaultExtension, std::u16string_view startFolder)
{
    return std::string(KindName(kind)) + " dialog \"" + Utf8(title) + "\" (filters " + DescribeFilters(filters) +
           ", default extension \"" + Utf8(defaultExtension) + "\", start folder \"" + Utf8(startFolder) +
           "\")";
}

} // namespace

// --- The application ---------------------------------------------------------------------

EditorTestApplication::EditorTestApplication(const RCPtr<LControlFactory>& factoryRCPtr)
    : LApplicationBase<EditorTestApplication>(factoryRCPtr, nullptr, WString(QSW("koldivant")))
{
}

// Answers with what SetSystemFont stored, so the application's default font does not depend on the
// machine that runs the test.
Result EditorTestApplication::GetSystemFont(WString& face, float& sizePoints, int32_t& style) const
{
    face = mFontFace;
    sizePoints = mFontSize;
    style = mFontStyle;
    return QS_S_OK;
}

void EditorTestApplication::UseUserSettingsFile(const WString& path)
{
    // Cleared first, so that without a settings manager GetSettingsFile(1) answers 0 and not the
    // file of an earlier call.
    mUserSettingsFile = nullptr;
    if (IIniFileManager* manager = GetIniFileManager())
        manager->RegisterFile(path, WString(QSW("1_0_0")), WString(QSW("KOLDIVANT Control")), mUserSettingsFile);
}

uintptr_t EditorTestApplication::GetSettingsFile(uint32_t fileId)
{
    // The file's pointer travels as an integer. Only id 1 is known here, and every other id gives
    // 0.
    return fileId == 1 ? reinterpret_cast<uintptr_t>(mUserSettingsFile) : 0;
}

// Stores the values and nothing more; EditorKit::SetDefaultFont also sets the skin again, which
// makes the application take them.
void EditorTestApplication::SetSystemFont(const WString& face, float sizePoints, int32_t style)
{
    mFontFace = face;
    mFontSize = sizePoints;
    mFontStyle = style;
}

int32_t EditorTestApplication::ShowMessageBox(const WString& text, const WString& caption, uint32_t style)
{
    // The handler has to run before the base class call at the end, because its answer is queued
    // for the box that call shows. Without a handler nothing is queued here.
    if (mBoxHandler) {
        const int32_t answer = mBoxHandler(std::u16string(text.GetString()), std::u16string(caption.GetString()),
                                           style);
        // The window system records the box as every box and gives the kit's answer.
        if (auto* system = dynamic_cast<MemoryWindowSystem*>(&Platform::GetWindowSystem()))
            system->QueueBoxAnswer(answer);
    }
    return LApplicationBase<EditorTestApplication>::ShowMessageBox(text, caption, style);
}

// The pointer leads into a static object, so it stays valid until the program ends and callers
// must not free it. A failed load is remembered as well: later calls return null without trying
// again.
const nlohmann::json* EditorSkinDocument()
{
    // Every editor test reads this document; the program parses it once, and so do the tests.
    static const std::optional<nlohmann::json> document = []() -> std::optional<nlohmann::json> {
        const WString location = WString(SkinDocumentNames::kResourceFolder) +
                                 WString(SkinDocumentNames::kFrameworkSkinningSkin) +
                                 WString(SkinDocumentNames::kAppSkinExtension);
        std::vector<uint8_t> bytes;
        // A negative result means the resource could not be loaded.
        if (LoadBytes(location, WString(SkinDocumentNames::kDocumentResourceType), bytes) < 0)
            return std::nullopt;
        // Only JSON errors become a remembered failure. Any other exception leaves the static
        // uninitialised, so it reaches the caller and the next call runs the load again.
        try {
            return ParseSkinDocument(bytes);
        } catch (const nlohmann::json::exception&) {
            return std::nullopt;
        }
    }();
    return document ? &*document : nullptr;
}

RCPtr<LAppSkin> LoadEditorSkinResource()
{
    // The parsed document is shared, but each call reads it with a reader and a cache of its own.
    const nlohmann::json* document = EditorSkinDocument();
    if (document == nullptr)
        return RCPtr<LAppSkin>();
    // Whatever the reader throws ends as a null reference, which Start reports as a test failure
    // and then goes on without the editor's skin.
    try {
        // What the loader does with the bytes of "::" once it has parsed them.
        SeparateSkinCache cache;
        JsonSkinReader reader(WString(SkinDocumentNames::kResourceFolder), *document, cache);
        return reader.ReadAppSkinDocument(WString(SkinDocumentNames::kFrameworkSkinningSkin));
    } catch (...) {
        return RCPtr<LAppSkin>();
    }
}

// --- The kit --------------------------------------------------------------------------------

// The kit's stand-in for the platform's file dialog.
class EditorKit::FileDialogFake : public Platform::IFileDialogProvider {
public:
    explicit FileDialogFake(EditorKit& kit) : mKit(kit) {}
    // Holds no answers itself; the kit matches the request against its queue in OnFileDialog.
    Platform::FileDialogAnswer ShowFileDialog(const Platform::FileDialogRequest& request) override
    {
        return mKit.OnFileDialog(request);
    }

private:
    // The kit owns this object and destroys it in Finish, so the reference cannot outlive what it
    // refers to.
    EditorKit& mKit;
};

// What OnWait remembers about one modal window between waits, looked up by the window's handle and
// created on its first wait.
struct EditorKit::LoopState {
    Platform::WindowHandle window = nullptr;
    // Set just before the script is looked up, so a later wait of the same loop does not take a
    // second script from the queue.
    bool scripted = false;
    // Counts the waits after the script's turn; beyond kMaxIdleWaits the loop is ended by force.
    int32_t waits = 0;
};

EditorKit::EditorKit()
{
    // The null descriptor makes Start write the editor test skin's documents into the temporary
    // folder and load them from there.
    Start(RCPtr<LApplicationDescriptor>(), true, SkinSource::Temporary);
}

EditorKit::EditorKit(const RCPtr<LApplicationDescriptor>& applicationRCPtr, bool appendEditorSkin,
                     SkinSource skinSource)
{
    Start(applicationRCPtr, appendEditorSkin, skinSource);
}

EditorKit::~EditorKit()
{
    // Does nothing if the test has called Finish already.
    Finish();
}

// The order is fixed by what each step needs: the window system before anything that opens a
// window, the source folder before the factory, and the descriptor with its skins before the skin
// index.
void EditorKit::Start(const RCPtr<LApplicationDescriptor>& givenRCPtr, bool appendEditorSkin, SkinSource skinSource)
{
    mRoots = std::make_unique<TempRoots>();
    mSystem = std::make_unique<MemoryWindowSystem>();
    Platform::InstallWindowSystem(mSystem.get());
    // The hook captures this kit, so Finish has to remove it before the members OnWait uses are
    // gone.
    mSystem->SetWaitHook([this] { OnWait(); });
    mFileDialogFake = std::make_unique<FileDialogFake>(*this);
    // Kept so that Finish can put back whatever provider was set before this kit.
    mPreviousFileDialogProvider = Platform::GetFileDialogProvider();
    Platform::SetFileDialogProvider(mFileDialogFake.get());

    const std::filesystem::path source = mRoots->Folder() / "skin-source";
    std::filesystem::create_directories(source);
    mSourceFolder = WString(source.u16string().c_str());
    mSourceScope = std::make_unique<ScopedSkinSourceFolder>(mSourceFolder);

    // This is another reference to the caller's descriptor and not a copy, so an editor skin
    // appended below also shows up in the object the test passed in.
    RCPtr<LApplicationDescriptor> applicationRCPtr = givenRCPtr;
    if (!applicationRCPtr) {
        // Written first, then loaded from the same folder, so the skin has source documents on
        // disk that a save can be compared with.
        WriteEditorTestSkinDocuments(mSourceFolder);
        applicationRCPtr = LoadEditorTestSkin(mSourceFolder);
        if (!applicationRCPtr) {
            ADD_FAILURE() << "the editor test skin did not load";
            // An application without skins keeps the rest of the start going, since the steps
            // below use the descriptor without a null check.
            applicationRCPtr = LApplicationDescriptor::Create(WString(kEditorTestApplicationName), RCPtrArray<LAppSkin>());
        }
    }
    // Appended at the end, so the test's own first skin stays at index 0, the index made current
    // below. If there was no other skin, the editor's skin takes that index itself.
    if (appendEditorSkin) {
        RCPtr<LAppSkin> editorSkinRCPtr = LoadEditorSkinResource();
        EXPECT_TRUE(editorSkinRCPtr) << "the editor's skin document did not load from the resource";
        if (editorSkinRCPtr)
            applicationRCPtr->GetSkins().Add(editorSkinRCPtr);
    }

    // The factory takes the source folder it saves into when it is made.
    if (skinSource != SkinSource::Temporary) {
        WString folder;
        if (skinSource == SkinSource::Unwritable) {
            // The path has a regular file where its parent folder would be, so the folder cannot
            // be created whatever rights the test runs with.
            const std::filesystem::path file = mRoots->Folder() / "not-a-folder";
            std::ofstream(file) << "a file where the skin source folder would be\n";
            folder = WString((file / "skin-source").u16string().c_str());
        }
        // Ended before the next scope is made. A plain assignment would construct the new scope
        // first and run the old one's destructor last, after the new folder had been set.
        mSourceScope.reset();
        mSourceScope = std::make_unique<ScopedSkinSourceFolder>(folder);
    }
    mFactoryRCPtr = LControlFactory::Create(applicationRCPtr->GetName());
    mFactoryRCPtr->SetApplicationDescriptor(applicationRCPtr);
    mFactoryRCPtr->SetCurrentSkinIndex(0);
    mAppRCPtr = RCPtr<EditorTestApplication>(new EditorTestApplication(mFactoryRCPtr));
    // From here on the application's message boxes are matched against the queue in OnMessageBox.
    // The handler captures this kit, and Finish removes it.
    mAppRCPtr->SetBoxHandler([this](const std::u16string& text, const std::u16string& caption, uint32_t style) {
        return OnMessageBox(text, caption, style);
    });
    EXPECT_EQ(mAppRCPtr->RunApplicationStartup(), QS_S_OK);
    EXPECT_EQ(mAppRCPtr->CreateMainWindow(2), QS_S_OK);
    // The main window shows the application's root control, as a program's start-up
    // has it do.
    if (const RCPtr<LRootWindow> rootRCPtr = MainRootWindow()) {
        // The window gets a root control only if the factory can create one by the application's
        // root name; otherwise it stays without one.
        WString rootName;
        mAppRCPtr->GetRootControlName(rootName);
        RCPtr<LControl> mainRCPtr;
        mFactoryRCPtr->CreateNamedControl(mainRCPtr, rootName, nullptr, rootRCPtr);
        if (mainRCPtr)
            rootRCPtr->SetRootControl(mainRCPtr);
    }
    // Dispatches what the start left in the queue, so a test's first action meets an idle
    // application.
    Pump();
}

void EditorKit::Finish()
{
    // Both a test and the destructor may call this; the second call must not report or release
    // anything again.
    if (mFinished)
        return;
    mFinished = true;
    // Leftovers are reported before anything is taken down: each queued entry that was not used up
    // is one test failure.
    for (const ExpectedModal& modal : mModals)
        ADD_FAILURE() << "modal script for \"" << Utf8(modal.name) << "\" was never used";
    for (const ExpectedBox& box : mBoxes)
        ADD_FAILURE() << "expected message box \"" << Utf8(box.text) << "\" (caption \"" << Utf8(box.caption)
                      << "\") never showed";
    for (const ExpectedFileDialog& dialog : mFileDialogs)
        ADD_FAILURE() << "expected "
                      << DescribeFileDialog(dialog.kind, dialog.title, dialog.filters, dialog.defaultExtension,
                                            dialog.startFolder)
                      << " was never asked for";
    // Emptied after the report, so no script can run if a loop should still wait during the last
    // Pump.
    mModals.clear();
    mBoxes.clear();
    mFileDialogs.clear();
    // The earlier provider goes back before the fake is destroyed, so the platform does not keep a
    // pointer to a dead object.
    Platform::SetFileDialogProvider(mPreviousFileDialogProvider);
    mFileDialogFake.reset();

    if (mAppRCPtr) {
        // Removed before the last Pump, so a box shown while closing is no longer matched against
        // the emptied queue and reported as unexpected.
        mAppRCPtr->SetBoxHandler(nullptr);
        Pump();
    }
    // Application and factory are released while the window system is still installed, so their
    // windows can still reach it as they close.
    mAppRCPtr = nullptr;
    mFactoryRCPtr = nullptr;
    // The hook goes before the system is uninstalled and before mLoops is cleared, since OnWait
    // uses both.
    mSystem->SetWaitHook(nullptr);
    Platform::InstallWindowSystem(nullptr);
    // The name source is process-wide state. Left in place, the families set by
    // SetInstalledFontFamilies would carry over into the next test.
    LFont::SetInstalledNameSource(nullptr);
    // The scope ends before mRoots does, because the source folder lies below the temporary root.
    mSourceScope.reset();
    mLoops.clear();
    mSystem.reset();
    mRoots.reset();
    // Checked last, once the kit has dropped its own references: an entry found now has outlived
    // both the application and the factory.
    EXPECT_TRUE(SkinModelRegistriesAreEmpty()) << "left in the skin model: " << DescribeSkinModelRegistries();
}

void EditorKit::SetDefaultFont(const WString& face, float sizePoints, int32_t style)
{
    // Uses the application without a null check, so the font has to be set before Finish. The skin
    // index does not change; setting the same skin again is enough.
    mAppRCPtr->SetSystemFont(face, sizePoints, style);
    // The default font is taken when a skin is set.
    mAppRCPtr->SetSkin(mFactoryRCPtr->GetCurrentSkinIndex());
    Pump();
}

void EditorKit::SetInstalledFontFamilies(std::vector<std::string> families)
{
    // The list is moved into the function object, and each call hands out a copy of it. It applies
    // to the whole process until Finish removes it.
    LFont::SetInstalledNameSource([families = std::move(families)] { return families; });
}

RCPtr<LRootWindow> EditorKit::MainRootWindow() const
{
    // Null once Finish has released the application, and Find then reports that it has nothing to
    // look in.
    return mAppRCPtr ? mAppRCPtr->GetFirstRootWindow() : RCPtr<LRootWindow>();
}

// --- Finding ------------------------------------------------------------------------------

RCPtr<LControl> EditorKit::Find(QS::LControl& top, std::u16string_view path)
{
    return Find(RCPtr<LControl>(&top), path);
}

RCPtr<LControl> EditorKit::Find(const RCPtr<LControl>& topRCPtr, std::u16string_view path)
{
    if (!topRCPtr) {
        ADD_FAILURE() << "no control to look for \"" << Utf8(path) << "\" in";
        return RCPtr<LControl>();
    }
    // Walks the path one name at a time from the top. For "a/b" the first turn ends at 1 and
    // starts again at 2, the second ends at 3 and moves the start to 4, past the size of 3, which
    // ends the loop. An empty path gives the top control itself.
    RCPtr<LControl> currentRCPtr = topRCPtr;
    size_t start = 0;
    bool first = true;
    while (start <= path.size()) {
        // Without a further slash, find returns npos, which the minimum turns into the end of the
        // path.
        const size_t end = std::min(path.find(u'/', start), path.size());
        const std::u16string_view step = path.substr(start, end - start);
        start = end + 1;
        // Empty steps are skipped, so "a//b" and "a/b/" lead where "a/b" does. An empty step at
        // the end stops the loop.
        if (step.empty()) {
            if (end >= path.size())
                break;
            continue;
        }
        const WString name = Wide(step);
        // The path may name the top control itself first.
        if (first && currentRCPtr->GetName().Equals(name) && !currentRCPtr->GetChild(name)) {
            // Uses up the step without going down, so with a top named "main" both "main/ok" and
            // "ok" reach the same control. A child that shares the top's name wins over this, as
            // the condition asks for it first.
            first = false;
            continue;
        }
        first = false;
        RCPtr<LControl> nextRCPtr = currentRCPtr->GetChild(name);
        if (!nextRCPtr) {
            // A tab control's page may not be found among its children by name, so the tab control
            // is asked for it before the step fails.
            if (RCPtr<LTabControl> tabsRCPtr = RCPtr<LTabControl>::Downcast(currentRCPtr))
                nextRCPtr = tabsRCPtr->GetPage(name);
        }
        if (!nextRCPtr) {
            ADD_FAILURE() << "no control \"" << Utf8(name) << "\" in \"" << Utf8(currentRCPtr->GetName())
                          << "\" (path \"" << Utf8(path) << "\")";
            // The failure names the step and the control it was missing in. The caller gets null
            // and has to stop using the path.
            return RCPtr<LControl>();
        }
        currentRCPtr = nextRCPtr;
    }
    return currentRCPtr;
}

void EditorKit::ReportWrongClass(std::u16string_view path)
{
    ADD_FAILURE() << "the control at \"" << Utf8(path) << "\" is of another class";
}

// --- User actions ---------------------------------------------------------------------------

namespace {

// A point to click, in the coordinates of the root window. A null window means that there is no
// such point.
struct Place {
    Platform::WindowHandle window = nullptr;
    int32_t x = 0;
    int32_t y = 0;
};

// The middle of the rectangle (in the control's coordinates) on the control's window.
Place PlaceOf(const RCPtr<LControl>& controlRCPtr, const DoubleRect& local)
{
    Place place;
    if (!controlRCPtr)
        return place;
    place.window = HandleOf(controlRCPtr->GetRootWindow());
    // The control's offset within its root window; adding the local middle gives a point on the
    // window.
    const DoublePoint origin = controlRCPtr->GetRootPosition();
    // The cast drops the fraction: an origin of 10 and a width of 25 give 22.5, so the click lands
    // at 22.
    place.x = static_cast<int32_t>(origin.x + local.x + local.width / 2);
    place.y = static_cast<int32_t>(origin.y + local.y + local.height / 2);
    return place;
}

Place CentreOf(const RCPtr<LControl>& controlRCPtr)
{
    if (!controlRCPtr)
        return Place();
    // Only the size is used. The rectangle's own position is already part of GetRootPosition, and
    // passing it on would count it twice.
    const DoubleRect& rect = controlRCPtr->GetRect();
    return PlaceOf(controlRCPtr, DoubleRect{0, 0, rect.width, rect.height});
}

// The middle of the row that shows the item, once the list has scrolled it into view;
// no window when no row shows it. The row's own place counts: rows sit in the list's
// scrolled content, not at the list's origin.
Place RowOf(LListBox& list, uint32_t index)
{
    // Scrolling comes first because a list has controls just for the rows it shows. An item's
    // index therefore differs from its slot: after scrolling, item 12 may sit in slot 3.
    list.EnsureItemVisible(index);
    const int32_t slot = list.GetItemControlSlot(static_cast<int32_t>(index));
    if (slot < 0)
        return Place();
    return CentreOf(RCPtr<LControl>(list.GetItemControl(static_cast<uint32_t>(slot))));
}

} // namespace

// Clicks whatever lies at the control's centre, so a control drawn over that point gets the click
// instead. If the click opens a modal dialog, this returns only after the dialog has ended, so its
// script must be queued beforehand.
void EditorKit::Click(const RCPtr<LControl>& controlRCPtr)
{
    const Place place = CentreOf(controlRCPtr);
    if (place.window == nullptr) {
        ADD_FAILURE() << "click on a control without a window";
        return;
    }
    mSystem->AdvanceTick(kClickGapMs);
    // The move comes before the press, so hover state is up to date when the button goes down, as
    // with a real mouse.
    mSystem->InjectMouseMove(place.window, place.x, place.y);
    mSystem->InjectButton(place.window, kLeftButton, true, place.x, place.y);
    mSystem->InjectButton(place.window, kLeftButton, false, place.x, place.y);
    Pump();
}

void EditorKit::RightClick(const RCPtr<LControl>& controlRCPtr)
{
    const Place place = CentreOf(controlRCPtr);
    if (place.window == nullptr) {
        ADD_FAILURE() << "right click on a control without a window";
        return;
    }
    // The same sequence as in Click: the tick keeps it apart from an earlier click, then come
    // move, press, release and dispatch.
    mSystem->AdvanceTick(kClickGapMs);
    mSystem->InjectMouseMove(place.window, place.x, place.y);
    mSystem->InjectButton(place.window, kRightButton, true, place.x, place.y);
    mSystem->InjectButton(place.window, kRightButton, false, place.x, place.y);
    Pump();
}

// Gives the current skin a popup menu named "contextMenu", the name ChooseContextMenuItem looks
// for below the control it clicks. Call it before the first right click that should open the menu.
void EditorKit::AddContextMenuToSkin()
{
    const RCPtr<LAppSkin> skinRCPtr = Factory()->GetCurrentSkin();
    if (!skinRCPtr) {
        ADD_FAILURE() << "the kit has no current skin";
        return;
    }
    // Drawn over whatever lies around the control it opens on, as a menu is, in the
    // editor's own list looks: without looks a menu draws no rows and takes no click.
    const RCPtr<LLookDescriptorBase> list = LLookDescriptorBase::Find(WString(QSW("Skinning.ListLook")), false);
    const RCPtr<LLookDescriptorBase> item = LLookDescriptorBase::Find(WString(QSW("Skinning.ItemLook")), false);
    const RCPtr<LLookDescriptorBase> hover = LLookDescriptorBase::Find(WString(QSW("Skinning.ItemHoverLook")), false);
    // The looks belong to the editor's skin, so a kit started without that skin stops here, before
    // the current skin is changed.
    if (!list || !item || !hover) {
        ADD_FAILURE() << "the editor's skin has no list looks";
        return;
    }
    const RCPtr<LLayoutDescriptor> layoutRCPtr = FixedLayout(0, 0, 160, 40);
    layoutRCPtr->clip = false;
    // A row's fourteen look states: not hovered at 0, 6 and 13, hovered elsewhere.
    skinRCPtr->GetDescriptors().Add(
        ControlSpec(QSW("Framework.PopupMenu"), QSW("contextMenu"))
            .Layout(layoutRCPtr)
            .Looks({list, list, list})
            .Child(ControlSpec(QSW("Framework.MenuItem"), QSW("templateItem"))
                       .Layout(FixedLayout(0, 0, 160, 16))
                       .Looks({item, hover, hover, hover, hover, hover, item, hover, hover, hover, hover, hover, hover,
                               item}))
            .Build());
}

// Opens the menu with a right click, checks that it is the control's own menu and holds the item,
// and leaves the choice itself to ChooseMenuItem.
void EditorKit::ChooseContextMenuItem(const RCPtr<LControl>& controlRCPtr, std::u16string_view text)
{
    if (!controlRCPtr) {
        ADD_FAILURE() << "no control to open a context menu on";
        return;
    }
    const DoubleRect& rect = controlRCPtr->GetRect();
    DoubleRect area{0, 0, rect.width, rect.height};
    const RCPtr<LComboBox> comboRCPtr = RCPtr<LComboBox>::Downcast(controlRCPtr);
    // A right click on the text box would go to the box and not to the combo, so the click aims at
    // the strip to the right of it. With a combo 100 wide and a box from 2 to 80, the strip starts
    // at 80, is 20 wide and is hit at 90.
    if (comboRCPtr && comboRCPtr->HasTextBox()) {
        const DoubleRect& textRect = comboRCPtr->GetTextBox()->GetRect();
        area.x = textRect.x + textRect.width;
        area.width = rect.width - area.x;
        if (area.width < 2) {
            ADD_FAILURE() << "the combo box's text box leaves no room for a right click";
            return;
        }
    }
    const Place place = PlaceOf(controlRCPtr, area);
    mSystem->AdvanceTick(kClickGapMs);
    mSystem->InjectMouseMove(place.window, place.x, place.y);
    mSystem->InjectButton(place.window, kRightButton, true, place.x, place.y);
    mSystem->InjectButton(place.window, kRightButton, false, place.x, place.y);
    Pump();
    // The open menu is expected as a child of the clicked control, and a hidden one counts as not
    // opened.
    const RCPtr<LPopupMenu> menuRCPtr = RCPtr<LPopupMenu>::Downcast(controlRCPtr->GetChild(QSW("contextMenu")));
    if (!menuRCPtr || !menuRCPtr->IsVisible(true)) {
        ADD_FAILURE() << "the right click opened no context menu";
        return;
    }
    // Asked of this very menu first, because ChooseMenuItem searches every open menu and the menu
    // bars and could pick an item of the same text elsewhere.
    if (menuRCPtr->FindItemByText(Wide(text), true) < 0) {
        ADD_FAILURE() << "the context menu has no item \"" << Utf8(text) << "\"";
        return;
    }
    ChooseMenuItem(text);
}

// Adds to what the box already holds; to replace the text, call ClearText first.
void EditorKit::TypeText(const RCPtr<LControl>& controlRCPtr, std::u16string_view text)
{
    const RCPtr<LTextBox> textBoxRCPtr = TextBoxOf(controlRCPtr);
    if (!textBoxRCPtr) {
        ADD_FAILURE() << "typing into a control without a text box";
        return;
    }
    // A click on a box that has the focus already would validate what it holds (an
    // up-down would show its value again over a cleared text).
    if (!IsFocused(textBoxRCPtr))
        Click(textBoxRCPtr);
    // Checked again even after the click, since the keys below are sent to the window and not to
    // this box.
    if (!HasFocus(textBoxRCPtr))
        return;
    const Platform::WindowHandle window = HandleOf(textBoxRCPtr->GetRootWindow());
    // A click leaves the caret where it hit; typing goes on at the end.
    mSystem->InjectKey(window, kKeyEnd, true);
    mSystem->InjectKey(window, kKeyEnd, false);
    Pump();
    // Sends what a keyboard would for each character. 'A' becomes Shift down, key 0x41 down, the
    // character, key up, Shift up; '.' becomes the character alone.
    for (const char16_t character : text) {
        bool shift = false;
        const uint32_t key = KeyOf(character, shift);
        if (shift)
            mSystem->InjectKey(window, kKeyShift, true);
        if (key != 0)
            mSystem->InjectKey(window, key, true);
        mSystem->InjectChar(window, character);
        if (key != 0)
            mSystem->InjectKey(window, key, false);
        if (shift)
            mSystem->InjectKey(window, kKeyShift, false);
        // Dispatched after each character, so whatever one keystroke sets off is finished before
        // the next arrives.
        Pump();
    }
}

// Neither clicks nor checks the focus: the key goes to the box's window, so the box must have the
// focus already, as it does after TypeText.
void EditorKit::PressEnter(const RCPtr<LControl>& controlRCPtr)
{
    const RCPtr<LTextBox> textBoxRCPtr = TextBoxOf(controlRCPtr);
    if (!textBoxRCPtr) {
        ADD_FAILURE() << "Enter on a control without a text box";
        return;
    }
    const Platform::WindowHandle window = HandleOf(textBoxRCPtr->GetRootWindow());
    mSystem->InjectKey(window, kKeyEnter, true);
    // Key and character are both sent, since a control may act on either message.
    mSystem->InjectChar(window, u'\r');
    mSystem->InjectKey(window, kKeyEnter, false);
    Pump();
}

void EditorKit::TypeAndEnter(const RCPtr<LControl>& controlRCPtr, std::u16string_view text)
{
    TypeText(controlRCPtr, text);
    PressEnter(controlRCPtr);
}

void EditorKit::ClearText(const RCPtr<LControl>& controlRCPtr)
{
    const RCPtr<LTextBox> textBoxRCPtr = TextBoxOf(controlRCPtr);
    if (!textBoxRCPtr) {
        ADD_FAILURE() << "clearing a control without a text box";
        return;
    }
    // As in TypeText, a box that has the focus is not clicked again, because the click would
    // validate what it holds.
    if (!IsFocused(textBoxRCPtr))
        Click(textBoxRCPtr);
    if (!HasFocus(textBoxRCPtr))
        return;
    const Platform::WindowHandle window = HandleOf(textBoxRCPtr->GetRootWindow());
    // From the end, one character at a time, as a user holding Backspace: a click may
    // have left the caret anywhere.
    mSystem->InjectKey(window, kKeyEnd, true);
    mSystem->InjectKey(window, kKeyEnd, false);
    Pump();
    // Each round must make the text shorter. With "0.5" the length goes 3, 2, 1, 0, which takes
    // three Backspaces.
    for (int32_t left = textBoxRCPtr->GetLabelText().GetLength(); left > 0;) {
        mSystem->InjectKey(window, kKeyBack, true);
        mSystem->InjectChar(window, u'\b');
        mSystem->InjectKey(window, kKeyBack, false);
        Pump();
        const int32_t now = textBoxRCPtr->GetLabelText().GetLength();
        // A box that ignores Backspace would keep this loop going for ever, so the first round
        // without progress is reported and ends it.
        if (now >= left) {
            ADD_FAILURE() << "the text box \"" << Utf8(textBoxRCPtr->GetName()) << "\" keeps \""
                          << Utf8(textBoxRCPtr->GetLabelText()) << "\" (read-only?)";
            return;
        }
        left = now;
    }
}

void EditorKit::PickItem(const RCPtr<LControl>& controlRCPtr, std::u16string_view text)
{
    RCPtr<LListBox> listRCPtr = RCPtr<LListBox>::Downcast(controlRCPtr);
    if (RCPtr<LComboBox> comboRCPtr = RCPtr<LComboBox>::Downcast(controlRCPtr)) {
        listRCPtr = comboRCPtr->GetListBox();
        // A list that is already showing is left as it is; clicking the combo again might close
        // it.
        if (listRCPtr && !listRCPtr->IsVisible(true)) {
            // An editable combo opens from its arrow, beside the text box: the combo's
            // own area right of the text box, else its centre.
            RCPtr<LTextBox> textBoxRCPtr = comboRCPtr->HasTextBox() ? comboRCPtr->GetTextBox() : RCPtr<LTextBox>();
            const DoubleRect& rect = comboRCPtr->GetRect();
            DoubleRect target{0, 0, rect.width, rect.height};
            if (textBoxRCPtr) {
                // A combo 100 wide with a box ending at 80 is clicked at 90. If the box reaches to
                // within 1 of the right edge, no strip is left and the centre is used.
                const double right = textBoxRCPtr->GetRect().x + textBoxRCPtr->GetRect().width;
                if (right < rect.width - 1)
                    target = DoubleRect{right, 0, rect.width - right, rect.height};
            }
            const Place place = PlaceOf(comboRCPtr, target);
            mSystem->AdvanceTick(kClickGapMs);
            mSystem->InjectMouseMove(place.window, place.x, place.y);
            mSystem->InjectButton(place.window, kLeftButton, true, place.x, place.y);
            mSystem->InjectButton(place.window, kLeftButton, false, place.x, place.y);
            Pump();
        }
    }
    if (!listRCPtr) {
        ADD_FAILURE() << "picking \"" << Utf8(text) << "\" from a control without a list";
        return;
    }
    // The item is looked up before the list's visibility is checked, so a wrong text is reported
    // as such and not as a list that failed to open.
    const int32_t index = listRCPtr->FindItemByText(Wide(text), true);
    if (index < 0) {
        ADD_FAILURE() << "no item \"" << Utf8(text) << "\" in list \"" << Utf8(listRCPtr->GetName()) << "\"";
        return;
    }
    if (!listRCPtr->IsVisible(true)) {
        ADD_FAILURE() << "the list of \"" << Utf8(controlRCPtr->GetName()) << "\" did not open";
        return;
    }
    // Scrolls the item into view first, so items outside the visible rows can be picked too.
    const Place place = RowOf(*listRCPtr, static_cast<uint32_t>(index));
    if (place.window == nullptr) {
        ADD_FAILURE() << "no row shows \"" << Utf8(text) << "\" in list \"" << Utf8(listRCPtr->GetName()) << "\"";
        return;
    }
    mSystem->AdvanceTick(kClickGapMs);
    mSystem->InjectMouseMove(place.window, place.x, place.y);
    mSystem->InjectButton(place.window, kLeftButton, true, place.x, place.y);
    mSystem->InjectButton(place.window, kLeftButton, false, place.x, place.y);
    Pump();
}

void EditorKit::SetUpDown(const RCPtr<LControl>& upDownRCPtr, double value)
{
    // Checked here because ClearText and TypeAndEnter also accept plain text boxes and combo boxes
    // and would not report the wrong class.
    if (!RCPtr<LNumericUpDown>::Downcast(upDownRCPtr)) {
        ADD_FAILURE() << "setting a value on a control that is not a numeric up-down";
        return;
    }
    // The shortest plain form, whatever the process locale: "12", "0.5".
    char buffer[64];
    const std::to_chars_result written = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed);
    const std::string number(buffer, written.ptr);
    // Clearing leaves the focus in the box, so the typing that follows needs no further click,
    // which would bring the old value back.
    ClearText(upDownRCPtr);
    // The digits, sign and point are ASCII, so widening them one by one gives the right UTF-16
    // text.
    TypeAndEnter(upDownRCPtr, std::u16string(number.begin(), number.end()));
}

void EditorKit::RightClickRow(const RCPtr<LControl>& controlRCPtr, int32_t row)
{
    ClickRowWith(controlRCPtr, row, kRightButton);
}

void EditorKit::ClickRow(const RCPtr<LControl>& controlRCPtr, int32_t row)
{
    ClickRowWith(controlRCPtr, row, kLeftButton);
}

// The row is an item's index in the whole list, not its place among the visible rows; RowOf
// scrolls to it.
void EditorKit::ClickRowWith(const RCPtr<LControl>& controlRCPtr, int32_t row, uint32_t button)
{
    RCPtr<LListBox> listRCPtr = RCPtr<LListBox>::Downcast(controlRCPtr);
    // The negative test comes before the cast, so the comparison with the item count sees only
    // valid unsigned values.
    if (!listRCPtr || row < 0 || static_cast<uint32_t>(row) >= listRCPtr->GetItemCount()) {
        ADD_FAILURE() << "no row " << row << " to click";
        return;
    }
    const Place place = RowOf(*listRCPtr, static_cast<uint32_t>(row));
    if (place.window == nullptr) {
        ADD_FAILURE() << "no row shows item " << row;
        return;
    }
    mSystem->AdvanceTick(kClickGapMs);
    mSystem->InjectMouseMove(place.window, place.x, place.y);
    mSystem->InjectButton(place.window, button, true, place.x, place.y);
    mSystem->InjectButton(place.window, button, false, place.x, place.y);
    Pump();
}

// Clicks the first match and stops. A title in a menu bar is tried only when no open menu holds
// the text, so opening a menu and choosing from it take two calls.
void EditorKit::ChooseMenuItem(std::u16string_view text)
{
    const WString wanted = Wide(text);
    // The open menus first, the most recent window's first.
    for (int32_t index = mAppRCPtr->GetRootWindowCount(); index-- > 0;) {
        const RCPtr<LRootWindow>& rootRCPtr = mAppRCPtr->GetRootWindow(index);
        if (!rootRCPtr)
            continue;
        std::vector<RCPtr<LPopupMenu>> menus;
        CollectVisible<LPopupMenu>(rootRCPtr->GetRootControl(), menus);
        // Read backwards, so a menu nested in another is tried before its parent and wins when
        // both hold the text.
        for (auto menu = menus.rbegin(); menu != menus.rend(); ++menu) {
            const int32_t item = (*menu)->FindItemByText(wanted, true);
            if (item < 0)
                continue;
            const Place place = RowOf(**menu, static_cast<uint32_t>(item));
            // An item without a visible row cannot be clicked, so the search goes on with the
            // other menus.
            if (place.window == nullptr)
                continue;
            mSystem->AdvanceTick(kClickGapMs);
            mSystem->InjectMouseMove(place.window, place.x, place.y);
            mSystem->InjectButton(place.window, kLeftButton, true, place.x, place.y);
            mSystem->InjectButton(place.window, kLeftButton, false, place.x, place.y);
            Pump();
            return;
        }
    }
    // Then the menu bars' titles.
    for (int32_t index = mAppRCPtr->GetRootWindowCount(); index-- > 0;) {
        const RCPtr<LRootWindow>& rootRCPtr = mAppRCPtr->GetRootWindow(index);
        if (!rootRCPtr)
            continue;
        std::vector<RCPtr<LMainMenu>> bars;
        CollectVisible<LMainMenu>(rootRCPtr->GetRootControl(), bars);
        for (const RCPtr<LMainMenu>& barRCPtr : bars) {
            // The titles are the bar's child controls and are matched by their label text; hidden
            // ones are passed over.
            for (uint32_t child = 0; child < barRCPtr->GetChildCount(); ++child) {
                const RCPtr<LControl>& titleRCPtr = barRCPtr->GetChildAt(child);
                if (titleRCPtr && titleRCPtr->IsVisible(true) && titleRCPtr->GetLabelText().Equals(wanted)) {
                    Click(titleRCPtr);
                    return;
                }
            }
        }
    }
    ADD_FAILURE() << "no open menu holds \"" << Utf8(text) << "\"";
}

// Repeats dispatching and idle work until a pass finds nothing to do. The number of passes is
// limited, so an application that always asks for more idle time cannot hang a test; at the limit
// it returns without a failure.
void EditorKit::Pump()
{
    if (!mAppRCPtr)
        return;
    for (int32_t pass = 0; pass < kMaxIdlePasses; ++pass) {
        bool dispatched = false;
        Platform::WindowMessage message;
        while (mSystem->PeekMessage(message, true)) {
            // A quit belongs to a message loop further out. It has been taken off the queue by
            // now, so it is posted again with its exit code and this call stops at once.
            if (message.message == Platform::kMessageQuit && message.window == nullptr) {
                // Left for the loop that owns the quit.
                mSystem->PostQuit(static_cast<int32_t>(static_cast<uint32_t>(message.wParam)));
                return;
            }
            Platform::DispatchWindowMessage(message);
            dispatched = true;
        }
        // The argument is true on the first pass only, which tells the application where a new
        // round of idle work begins.
        const bool more = mAppRCPtr->OnIdle(pass == 0);
        // All three must hold. Idle work can post messages itself, so the queue is looked at once
        // more, this time without removing anything.
        if (!dispatched && !more && !mSystem->PeekMessage(message, false))
            return;
    }
}

// --- Modal dialogs and message boxes ----------------------------------------------------

void EditorKit::ExpectModal(std::u16string_view descriptorName, ModalScript script)
{
    // Scripts are used in the order they were queued, and the name must equal that of the dialog
    // control that opens.
    mModals.push_back({std::u16string(descriptorName), std::move(script)});
}

void EditorKit::ExpectMessageBox(std::u16string_view text, std::u16string_view caption, uint32_t style,
                                 int32_t answer)
{
    // Boxes are matched strictly in this order, and text, caption and style must all be equal.
    mBoxes.push_back({std::u16string(text), std::u16string(caption), style, answer});
}

int32_t EditorKit::OnMessageBox(const std::u16string& text, const std::u16string& caption, uint32_t style)
{
    // Counts each box that reaches the kit, also one that was not expected.
    ++mBoxCount;
    if (mBoxes.empty()) {
        ADD_FAILURE() << "unexpected message box \"" << Utf8(text) << "\" (caption \"" << Utf8(caption)
                      << "\", style " << style << ")";
        return 2;
    }
    const ExpectedBox& expected = mBoxes.front();
    if (expected.text != text || expected.caption != caption || expected.style != style) {
        ADD_FAILURE() << "message box \"" << Utf8(text) << "\" (caption \"" << Utf8(caption) << "\", style "
                      << style << ") where \"" << Utf8(expected.text) << "\" (caption \""
                      << Utf8(expected.caption) << "\", style " << expected.style << ") was expected";
        // The expected box stays at the front, so it can still match a later one; if it never
        // does, Finish reports it as well.
        return 2;
    }
    // Copied before the entry is removed, because expected refers to the front of the queue.
    const int32_t answer = expected.answer;
    mBoxes.pop_front();
    return answer;
}

void EditorKit::ExpectFileDialog(Platform::FileDialogKind kind, std::u16string_view title,
                                 std::vector<Platform::FileDialogFilter> filters,
                                 std::u16string_view defaultExtension, std::u16string_view startFolder,
                                 Platform::FileDialogAnswer answer)
{
    mFileDialogs.push_back({kind, std::u16string(title), std::move(filters), std::u16string(defaultExtension),
                            std::u16string(startFolder), std::move(answer)});
}

Platform::FileDialogAnswer EditorKit::OnFileDialog(const Platform::FileDialogRequest& request)
{
    // Recorded before any matching, so a test can look at refused requests too.
    mFileDialogRequests.push_back(request);
    const std::string asked = DescribeFileDialog(request.kind, request.title, request.filters,
                                                 request.defaultExtension, request.startFolder);
    // The answer to a request that does not match: the application takes its cancel path and the
    // test runs on with the failure recorded.
    Platform::FileDialogAnswer cancelled;
    cancelled.outcome = Platform::FileDialogOutcome::Cancelled;
    if (mFileDialogs.empty()) {
        ADD_FAILURE() << "unexpected " << asked << "; cancelled";
        return cancelled;
    }
    const ExpectedFileDialog& expected = mFileDialogs.front();
    // The filters are compared as a sequence, so the same filters in another order do not match.
    if (expected.kind != request.kind || expected.title != request.title || expected.filters != request.filters ||
        expected.defaultExtension != request.defaultExtension || expected.startFolder != request.startFolder) {
        ADD_FAILURE() << asked << " where "
                      << DescribeFileDialog(expected.kind, expected.title, expected.filters,
                                            expected.defaultExtension, expected.startFolder)
                      << " was expected; cancelled";
        return cancelled;
    }
    // Moved out before the entry is removed; the reference to the front entry is not used after
    // this.
    Platform::FileDialogAnswer answer = std::move(mFileDialogs.front().answer);
    mFileDialogs.pop_front();
    return answer;
}

void EditorKit::PostWake(Platform::WindowHandle window)
{
    // A message no window acts on: the waiting loop wakes, looks at its state and goes on.
    Platform::WindowMessage message;
    message.window = window;
    message.message = Platform::kMessageEnterIdle;
    mSystem->PostWindowMessage(std::move(message));
}

// Called when a message loop has nothing left to read. It must leave a message behind or post a
// quit, otherwise the loop would have nothing to wake it. The first wait of a modal window runs
// its script, and later waits are only counted.
void EditorKit::OnWait()
{
    if (!mAppRCPtr) {
        PostWake(nullptr);
        return;
    }
    // The innermost modal window: the most recently registered one that runs a loop.
    RCPtr<LRootWindow> modalRCPtr;
    // Runs from the last window to the first, so of several nested dialogs the one opened last is
    // driven.
    for (int32_t index = mAppRCPtr->GetRootWindowCount(); index-- > 0 && !modalRCPtr;) {
        const RCPtr<LRootWindow>& rootRCPtr = mAppRCPtr->GetRootWindow(index);
        if (rootRCPtr && rootRCPtr->GetWindowServices() != nullptr && rootRCPtr->GetWindowServices()->IsModal())
            modalRCPtr = rootRCPtr;
    }
    if (!modalRCPtr) {
        // A loop waits with no dialog to drive: nothing would ever come.
        if (++mIdleWaitsOutside > kMaxIdleWaits) {
            ADD_FAILURE() << "a message loop waited with no modal dialog; ended";
            mIdleWaitsOutside = 0;
            mSystem->PostQuit(0);
            return;
        }
        PostWake(nullptr);
        return;
    }
    // Back to zero once a modal window is found, so only waits outside dialogs in a row add up to
    // the limit.
    mIdleWaitsOutside = 0;
    IWindowOSServices* services = modalRCPtr->GetWindowServices();
    const Platform::WindowHandle window = services->GetWindowHandle();

    LoopState* state = nullptr;
    for (const std::unique_ptr<LoopState>& loop : mLoops)
        if (loop->window == window)
            state = loop.get();
    if (state == nullptr) {
        mLoops.push_back(std::make_unique<LoopState>());
        state = mLoops.back().get();
        state->window = window;
    }

    // Marked before the script runs: a script that clicks something can bring the loop here again,
    // and the script must not start twice.
    if (!state->scripted) {
        state->scripted = true;
        ++mModalCount;
        // The dialog is the modal window's root control, and its name is what ExpectModal was
        // given. A root of another class is treated as unexpected.
        const RCPtr<LDialog> dialogRCPtr = RCPtr<LDialog>::Downcast(modalRCPtr->GetRootControl());
        const std::u16string name = dialogRCPtr ? std::u16string(dialogRCPtr->GetName().GetString()) : u"";
        if (!dialogRCPtr || mModals.empty() || mModals.front().name != name) {
            ADD_FAILURE() << "unexpected modal dialog \"" << Utf8(name) << "\""
                          << (mModals.empty() ? std::string(" (no script queued)")
                                              : " (the next script is for \"" + Utf8(mModals.front().name) + "\")")
                          << "; ended with 2";
            // Ending the dialog lets the code that opened it go on with a cancel result. The
            // queued script stays at the front for the dialog it was meant for.
            services->EndModal(LDialog::kResultCancel);
        } else {
            // Taken off the queue before it runs. If the script opens a second dialog, OnWait is
            // entered again from inside it and must find that dialog's script at the front.
            ModalScript script = std::move(mModals.front().script);
            mModals.pop_front();
            script(*dialogRCPtr, *this);
        }
        // Wakes the loop so that it notices whether the script has ended the dialog.
        PostWake(window);
        return;
    }
    // A script that forgets to close its dialog would leave the loop waiting for ever, so past the
    // limit it is reported and cancelled.
    if (++state->waits > kMaxIdleWaits) {
        ADD_FAILURE() << "the modal loop of \"" << Utf8(modalRCPtr->GetRootControl()
                                                              ? modalRCPtr->GetRootControl()->GetName()
                                                              : WString())
                      << "\" did not end after its script; ended with 2";
        services->EndModal(LDialog::kResultCancel);
    }
    PostWake(window);
}

} // namespace TestSupport
