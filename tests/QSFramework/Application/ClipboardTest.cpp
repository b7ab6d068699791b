// The clipboard service on the in-memory window system: text written in both forms and
// read back from either, the cache that spares opening the clipboard, the private
// marker of a non-text value, another program taking the clipboard, the busy guard
// against the clear our own window receives while we write, and the edit requests
// that reach the focused control's edit target.
#include "QSFramework/Application/Clipboard.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Notification/NotificationCenter.h"
#include "QSFramework/ObjectBase/Exception.h"
#include "tests/QSFramework/Application/ApplicationBaseTestFixture.h"

namespace QS {

// Puts a centre that is not there in place of the application's, so that Initialize
// sees a refused registration.
struct ClipboardTestAccess {
    static void RefuseRegistrations(LClipboard& clipboard)
    {
        clipboard.mRequestCenter = [] { return NotificationDistributorRCPtr(); };
    }
};

namespace ClipboardTests {

using Bytes = std::vector<uint8_t>;
using Formats = std::map<uint32_t, Bytes>;

constexpr uint32_t kImageFormat = 8;

// A control that edits: which commands it takes now, and what it performed.
class LEditProbe : public LControl {
public:
    explicit LEditProbe(bool edits, std::set<int32_t> allowed = {kEditDelete, kEditCut, kEditCopy, kEditPaste})
        : LControl(nullptr, WString(QSW("editor"))), mEdits(edits), mAllowed(std::move(allowed))
    {
    }

    bool SupportsEditCommands() const override { return mEdits; }
    bool CanPerformEdit(int32_t command) const override { return mAllowed.count(command) != 0; }
    Result PerformEdit(int32_t command) override
    {
        performed.push_back(command);
        return 7;
    }

    std::vector<int32_t> performed;

private:
    bool mEdits;
    std::set<int32_t> mAllowed;
};

RCPtr<LTaggableString> Text(const WChar* text)
{
    return RCPtr<LTaggableString>(new LTaggableString(WString(text)));
}

std::string Utf8Of(const RCPtr<LRefCountedObject>& valueRCPtr)
{
    const auto* text = dynamic_cast<const LTaggableString*>(valueRCPtr.Get());
    return text != nullptr ? text->GetValue().ToUtf8().GetString() : std::string("<not text>");
}

class ClipboardTest : public ApplicationBaseFixture {
protected:
    LProbeApplication& Start() { return StartWithMainWindow(FixedSizeLayout(100, 50, 324, 200)); }
    LClipboard& Clipboard() { return *mAppRCPtr->GetClipboard(); }
    Platform::WindowHandle MainHandle() { return HandleOf(mAppRCPtr->GetFirstRootWindow()); }

    // The value the service holds now, seen without the clipboard being opened.
    RCPtr<LRefCountedObject> CachedValue()
    {
        mSystem.SetClipboardLocked(true);
        RCPtr<LRefCountedObject> valueRCPtr = Clipboard().GetText();
        mSystem.SetClipboardLocked(false);
        return valueRCPtr;
    }
};

TEST_F(ClipboardTest, WritesTextInBothForms)
{
    struct Case {
        const char* name;
        const WChar* text;
        Bytes utf16;
        Bytes utf8;
    };
    const Case cases[] = {
        {"ASCII", QSW("abc"), {'a', 0, 'b', 0, 'c', 0, 0, 0}, {'a', 'b', 'c', 0}},
        {"empty text", QSW(""), {0, 0}, {0}},
        // U+00FC, U+20AC and U+1F3B5 (a surrogate pair): two, three and four bytes.
        {"outside ASCII",
         QSW("\u00FC\u20AC\U0001F3B5"),
         {0xFC, 0x00, 0xAC, 0x20, 0x3C, 0xD8, 0xB5, 0xDF, 0, 0},
         {0xC3, 0xBC, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x8E, 0xB5, 0}},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RCPtr<LTaggableString> textRCPtr = Text(c.text);
        EXPECT_EQ(Clipboard().SetText(textRCPtr), QS_S_OK);
        EXPECT_EQ(mSystem.ClipboardContents(),
                  (Formats{{Platform::kClipboardText, c.utf8}, {Platform::kClipboardUnicodeText, c.utf16}}));
        EXPECT_EQ(mSystem.ClipboardOwner(), MainHandle());
        EXPECT_EQ(Clipboard().GetSequenceNumber(), mSystem.GetClipboardSequenceNumber());
        // The read after our own write comes from the cache: a read of the clipboard
        // would make a new value.
        EXPECT_EQ(Clipboard().GetText().Get(), textRCPtr.Get());

        // A service that has not seen the write reads the UTF-16 form back.
        RCPtr<LClipboard> otherRCPtr = LClipboard::Create();
        EXPECT_EQ(Utf8Of(otherRCPtr->GetText()), textRCPtr->GetValue().ToUtf8().GetString());
    }
}

TEST_F(ClipboardTest, ReadsWhatAnotherProgramCopied)
{
    struct Case {
        const char* name;
        Formats formats;
        const char* expected; // null: no value
    };
    const Case cases[] = {
        {"UTF-16 only", {{Platform::kClipboardUnicodeText, {'h', 0, 'i', 0, 0, 0}}}, "hi"},
        {"UTF-8 only, outside ASCII", {{Platform::kClipboardText, {'a', 0xC3, 0xBC, 0}}}, "a\xC3\xBC"},
        {"both: UTF-16 is read",
         {{Platform::kClipboardUnicodeText, {'x', 0, 0, 0}}, {Platform::kClipboardText, {'y', 0}}},
         "x"},
        {"text ends at its NUL", {{Platform::kClipboardUnicodeText, {'a', 0, 0, 0, 'b', 0}}}, "a"},
        {"UTF-16 without a NUL", {{Platform::kClipboardUnicodeText, {'o', 0, 'k', 0}}}, "ok"},
        {"image only", {{kImageFormat, {1, 2, 3}}}, nullptr},
        {"text announced without data", {{Platform::kClipboardUnicodeText, {}}}, nullptr},
        {"nothing", {}, nullptr},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Clipboard().SetText(Text(QSW("ours"))), QS_S_OK);
        mSystem.ForeignClipboardWrite(c.formats);
        RCPtr<LRefCountedObject> valueRCPtr = Clipboard().GetText();
        if (c.expected == nullptr)
            EXPECT_FALSE(valueRCPtr) << Utf8Of(valueRCPtr);
        else
            EXPECT_EQ(Utf8Of(valueRCPtr), c.expected);
    }
}

TEST_F(ClipboardTest, AnotherProgramsCopyClearsTheCacheThenIsRead)
{
    Start();
    ASSERT_EQ(Clipboard().SetText(Text(QSW("ours"))), QS_S_OK);
    const uint32_t ourSequence = Clipboard().GetSequenceNumber();

    // Our window is told at once and drops the cached value.
    mSystem.ForeignClipboardWrite({{Platform::kClipboardUnicodeText, {'n', 0, 'e', 0, 'w', 0, 0, 0}}});
    EXPECT_EQ(mSystem.ClipboardOwner(), nullptr);
    EXPECT_FALSE(CachedValue());
    EXPECT_EQ(Clipboard().GetSequenceNumber(), ourSequence);

    RCPtr<LRefCountedObject> newRCPtr = Clipboard().GetText();
    EXPECT_EQ(Utf8Of(newRCPtr), "new");
    EXPECT_EQ(Clipboard().GetSequenceNumber(), mSystem.GetClipboardSequenceNumber());
    // Read once; the same value until the clipboard changes again.
    EXPECT_EQ(Clipboard().GetText().Get(), newRCPtr.Get());
}

TEST_F(ClipboardTest, NonTextValueStaysInTheCacheBehindTheMarker)
{
    Start();
    RCPtr<LRefCountedObject> valueRCPtr(new LTaggableObject());
    EXPECT_EQ(Clipboard().SetText(valueRCPtr), QS_S_OK);
    EXPECT_EQ(mSystem.ClipboardContents(), (Formats{{Platform::kClipboardPrivateFirst, {}}}));
    EXPECT_EQ(mSystem.ClipboardOwner(), MainHandle());
    EXPECT_EQ(Clipboard().GetText().Get(), valueRCPtr.Get());

    // A service that does not hold the value finds only the marker: nothing to read.
    RCPtr<LClipboard> otherRCPtr = LClipboard::Create();
    EXPECT_FALSE(otherRCPtr->GetText());

    // Another program's copy ends it.
    mSystem.ForeignClipboardWrite({{Platform::kClipboardText, {'t', 0}}});
    EXPECT_EQ(Utf8Of(Clipboard().GetText()), "t");
}

TEST_F(ClipboardTest, WriteWhileOurWindowOwnsTheClipboardKeepsTheNewValue)
{
    Start();
    ASSERT_EQ(Clipboard().SetText(Text(QSW("first"))), QS_S_OK);
    // Emptying the clipboard for the second write tells our own window, which clears the
    // cache through SetText while the write runs; the guard turns that clear away.
    RCPtr<LTaggableString> secondRCPtr = Text(QSW("second"));
    EXPECT_EQ(Clipboard().SetText(secondRCPtr), QS_S_OK);
    EXPECT_EQ(mSystem.ClipboardOwner(), MainHandle());
    EXPECT_EQ(CachedValue().Get(), secondRCPtr.Get());
    // The guard is down again: the next clear is taken.
    EXPECT_EQ(Clipboard().SetText(nullptr), QS_S_OK);
    EXPECT_FALSE(CachedValue());
}

TEST_F(ClipboardTest, NullClearsTheCacheOnly)
{
    Start();
    ASSERT_EQ(Clipboard().SetText(Text(QSW("abc"))), QS_S_OK);
    const Formats before = mSystem.ClipboardContents();
    const uint32_t sequence = mSystem.GetClipboardSequenceNumber();

    EXPECT_EQ(Clipboard().SetText(nullptr), QS_S_OK);
    EXPECT_EQ(mSystem.ClipboardContents(), before);
    EXPECT_EQ(mSystem.GetClipboardSequenceNumber(), sequence);
    EXPECT_FALSE(Clipboard().GetText());

    RCPtr<LTaggableString> nextRCPtr = Text(QSW("next"));
    EXPECT_EQ(Clipboard().SetText(nextRCPtr), QS_S_OK);
    EXPECT_EQ(Clipboard().GetText().Get(), nextRCPtr.Get());
}

TEST_F(ClipboardTest, ClipboardHeldByAnotherProgram)
{
    Start();
    ASSERT_EQ(Clipboard().SetText(Text(QSW("old"))), QS_S_OK);
    mSystem.ForeignClipboardWrite({{Platform::kClipboardText, {'f', 0}}});
    const uint32_t storedSequence = Clipboard().GetSequenceNumber();
    mSystem.SetClipboardLocked(true);

    // A read that cannot open answers the cache unchanged (cleared by the foreign copy).
    EXPECT_FALSE(Clipboard().GetText());
    EXPECT_EQ(Clipboard().GetSequenceNumber(), storedSequence);

    // A write that cannot open fails, keeps the value cached, and leaves the clipboard
    // and the stored sequence number alone.
    RCPtr<LTaggableString> textRCPtr = Text(QSW("mine"));
    EXPECT_EQ(Clipboard().SetText(textRCPtr), QS_E_FAIL);
    EXPECT_EQ(mSystem.ClipboardContents(), (Formats{{Platform::kClipboardText, {'f', 0}}}));
    EXPECT_EQ(Clipboard().GetSequenceNumber(), storedSequence);
    EXPECT_EQ(Clipboard().GetText().Get(), textRCPtr.Get());

    // Once it is free, the changed clipboard is read again.
    mSystem.SetClipboardLocked(false);
    EXPECT_EQ(Utf8Of(Clipboard().GetText()), "f");
}

TEST_F(ClipboardTest, WithoutARootWindowNoWindowOwnsTheClipboard)
{
    LProbeApplication& app = MakeApplication(FixedSizeLayout(100, 50, 324, 200));
    ASSERT_EQ(app.RunApplicationStartup(), QS_S_OK);
    EXPECT_EQ(app.GetClipboard()->SetText(Text(QSW("abc"))), QS_S_OK);
    EXPECT_EQ(mSystem.ClipboardOwner(), nullptr);
    EXPECT_EQ(mSystem.ClipboardContents().size(), 2u);
}

TEST_F(ClipboardTest, InitializeRegistersForTheFourEditRequests)
{
    Start();
    EXPECT_TRUE(Clipboard().IsInitialized());
    EXPECT_EQ(Clipboard().GetRegistrationCount(), 4);
    NotificationCenterRCPtr centerRCPtr = GetApplicationNotificationCenter();
    for (const WChar* id : {QSW("NID_EDIT_CUT_REQ"), QSW("NID_EDIT_COPY_REQ"), QSW("NID_EDIT_PASTE_REQ"),
                            QSW("NID_EDIT_DELETE_REQ")}) {
        SCOPED_TRACE(WString(id).ToUtf8().GetString());
        NotificationClientPoolRCPtr poolRCPtr = centerRCPtr->FindClientPool(InternNotificationId(id));
        ASSERT_TRUE(poolRCPtr);
        EXPECT_GE(poolRCPtr->IndexOfClient(&Clipboard()), 0);
    }
}

TEST_F(ClipboardTest, RefusedRegistrationFailsInitializeAndTheStartup)
{
    RCPtr<LClipboard> clipboardRCPtr = LClipboard::Create();
    ClipboardTestAccess::RefuseRegistrations(*clipboardRCPtr);
    try {
        clipboardRCPtr->Initialize();
        ADD_FAILURE() << "no exception";
    } catch (const FailedResultErrorException& failure) {
        const std::string message = failure.what();
        EXPECT_EQ(message.rfind("Failed Result : QSRESULT = 80070057 : QS::LClipboard::Initialize : ", 0), 0u)
            << message;
    }
    EXPECT_FALSE(clipboardRCPtr->IsInitialized());

    // The start-up turns the exception into its failure.
    LProbeApplication& app = MakeApplication(FixedSizeLayout(100, 50, 324, 200));
    ClipboardTestAccess::RefuseRegistrations(*app.GetClipboard());
    EXPECT_EQ(app.RunApplicationStartup(), QS_E_FAIL);
    EXPECT_FALSE(app.GetClipboard()->IsInitialized());
}

TEST_F(ClipboardTest, EditRequestsReachTheFocusedEditTarget)
{
    enum class Focus { Editor, ChildOfEditor, Button, None };
    struct Case {
        const char* name;
        Focus focus;
        std::set<int32_t> allowed;
        const WChar* id;
        std::vector<int32_t> performed;
    };
    const std::set<int32_t> all = {kEditDelete, kEditCut, kEditCopy, kEditPaste};
    const Case cases[] = {
        {"paste into a text box", Focus::Editor, all, QSW("NID_EDIT_PASTE_REQ"), {kEditPaste}},
        {"cut", Focus::Editor, all, QSW("NID_EDIT_CUT_REQ"), {kEditCut}},
        {"copy", Focus::Editor, all, QSW("NID_EDIT_COPY_REQ"), {kEditCopy}},
        {"delete", Focus::Editor, all, QSW("NID_EDIT_DELETE_REQ"), {kEditDelete}},
        {"the editor around the focus", Focus::ChildOfEditor, all, QSW("NID_EDIT_PASTE_REQ"), {kEditPaste}},
        {"paste not possible now", Focus::Editor, {kEditCopy}, QSW("NID_EDIT_PASTE_REQ"), {}},
        {"paste to a button", Focus::Button, all, QSW("NID_EDIT_PASTE_REQ"), {}},
        {"no focus control", Focus::None, all, QSW("NID_EDIT_PASTE_REQ"), {}},
    };
    Start();
    const RCPtr<LRootWindow>& rootRCPtr = mAppRCPtr->GetFirstRootWindow();
    mSystem.ShowWindow(MainHandle(), Platform::kShow);
    ASSERT_TRUE(rootRCPtr->GetWindowServices()->IsActive());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RCPtr<LEditProbe> editorRCPtr(new LEditProbe(true, c.allowed));
        RCPtr<LEditProbe> buttonRCPtr(new LEditProbe(false));
        RCPtr<LControl> childRCPtr(new LPlainControl(editorRCPtr, WString(QSW("caret"))));
        switch (c.focus) {
        case Focus::Editor: rootRCPtr->SetFocusControl(editorRCPtr); break;
        case Focus::ChildOfEditor: rootRCPtr->SetFocusControl(childRCPtr); break;
        case Focus::Button: rootRCPtr->SetFocusControl(buttonRCPtr); break;
        case Focus::None: rootRCPtr->ClearFocusControl(); break;
        }
        GetApplicationNotificationCenter()->Post(LNotification::Create(c.id));
        mAppRCPtr->OnIdle(true);
        EXPECT_EQ(editorRCPtr->performed, c.performed);
        EXPECT_TRUE(buttonRCPtr->performed.empty());

        // Asked directly: the same decision, and the control's own result.
        editorRCPtr->performed.clear();
        const bool applies = !c.performed.empty();
        EXPECT_EQ(Clipboard().QueryFocusedControl(kEditPaste), applies && c.allowed.count(kEditPaste) != 0);
        EXPECT_TRUE(editorRCPtr->performed.empty());
        const int32_t command = c.performed.empty() ? kEditPaste : c.performed.front();
        EXPECT_EQ(Clipboard().PerformEditCommand(command), applies ? 7 : 1);
        rootRCPtr->ClearFocusControl();
    }
}

TEST_F(ClipboardTest, EditCommandsWithoutAnActiveWindowDoNothing)
{
    // A main window that is not active, its editor focused.
    Start();
    RCPtr<LEditProbe> editorRCPtr(new LEditProbe(true));
    mAppRCPtr->GetFirstRootWindow()->SetFocusControl(editorRCPtr);
    ASSERT_FALSE(mAppRCPtr->GetFirstRootWindow()->GetWindowServices()->IsActive());
    EXPECT_FALSE(Clipboard().QueryFocusedControl(kEditPaste));
    EXPECT_EQ(Clipboard().PerformEditCommand(kEditPaste), 1);
    GetApplicationNotificationCenter()->Post(LNotification::Create(QSW("NID_EDIT_PASTE_REQ")));
    mAppRCPtr->OnIdle(true);
    EXPECT_TRUE(editorRCPtr->performed.empty());
    mAppRCPtr->GetFirstRootWindow()->ClearFocusControl();
}

// Shut-down lets the service go while the main window still lives: an edit request
// that comes afterwards reaches no control, and another program's copy, which tells our
// window the clipboard was taken from it, finds no service to clear.
TEST_F(ClipboardTest, AfterShutdownNothingReachesTheReleasedService)
{
    Start();
    const RCPtr<LRootWindow>& rootRCPtr = mAppRCPtr->GetFirstRootWindow();
    mSystem.ShowWindow(MainHandle(), Platform::kShow);
    RCPtr<LEditProbe> editorRCPtr(new LEditProbe(true));
    rootRCPtr->SetFocusControl(editorRCPtr);
    ASSERT_EQ(Clipboard().SetText(Text(QSW("ours"))), QS_S_OK);
    ASSERT_EQ(mSystem.ClipboardOwner(), MainHandle());

    EXPECT_EQ(mAppRCPtr->Shutdown(), QS_S_OK);
    EXPECT_TRUE(mAppRCPtr->GetClipboard().IsNull());
    GetApplicationNotificationCenter()->Post(LNotification::Create(QSW("NID_EDIT_PASTE_REQ")));
    mAppRCPtr->OnIdle(true);
    EXPECT_TRUE(editorRCPtr->performed.empty());

    mSystem.ForeignClipboardWrite({{Platform::kClipboardUnicodeText, {'n', 0, 0, 0}}});
    EXPECT_EQ(mSystem.ClipboardOwner(), nullptr);
    rootRCPtr->ClearFocusControl();
}

} // namespace ClipboardTests
} // namespace QS
