// The editor's file dialog object on the kit's scripted file dialog: what it asks for,
// what it makes of the answer, and the folder it remembers.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/FileDialog.h"
#include "QSFramework/Application/WindowOSServices.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Controls/Dialog.h"
#include "QSFramework/SkinEditor/FileDialog.h"
#include "tests/Support/EditorKit.h"
#include "tests/Support/TestText.h"

namespace FileDialogTests {

using namespace QS;
using Platform::FileDialogAnswer;
using Platform::FileDialogFilter;
using Platform::FileDialogKind;
using Platform::FileDialogOutcome;
using TestSupport::EditorKit;

constexpr uint32_t kIconError = 0x10;
constexpr int32_t kOK = 1;
// Every LFileDialog here but one is built with this folder, so a request that starts in it shows
// that the object has remembered no choice yet.
const std::u16string kStart = u"/home/dj/skins";

using TestSupport::Wide;

std::u16string Text(const WString& text)
{
    return std::u16string(text.GetString(), static_cast<size_t>(text.GetLength()));
}

std::vector<std::u16string> Texts(const StringArrayT<WChar, char>& array)
{
    std::vector<std::u16string> texts;
    for (uint32_t index = 0; index < array.GetCount(); ++index)
        texts.push_back(Text(array.GetAt(index)));
    return texts;
}

// Nothing is checked here, so a test can also script answers that break the rules: no path, an
// empty one, or two for a single selection.
FileDialogAnswer Chosen(std::vector<std::u16string> paths)
{
    return {FileDialogOutcome::Chosen, std::move(paths)};
}

FileDialogAnswer Cancelled()
{
    return {FileDialogOutcome::Cancelled, {}};
}

class FileDialogTest : public ::testing::Test {
protected:
    // Finish reports a scripted dialog nobody asked for, so a test also fails when the object
    // skips a request.
    void TearDown() override { kit.Finish(); }

    // An open dialog of the object, expected to start in `folder`, with this answer.
    Result Open(LFileDialog& dialog, const std::u16string& folder, FileDialogAnswer answer, bool multiple = false)
    {
        // The expectation has to be in place before the call, because ShowOpen asks for and gets
        // its answer before it returns.
        kit.ExpectFileDialog(FileDialogKind::Open, u"Import", {{u"XML", u"*.xml"}}, u"xml", folder, std::move(answer));
        return dialog.ShowOpen(WString(QSW("XML|*.xml")), WString(QSW("xml")), WString(QSW("Import")), multiple);
    }

    // The default maximum of -1 means no limit; 0 is refused, and a positive value is compared
    // with the file name alone.
    Result Save(LFileDialog& dialog, const std::u16string& folder, FileDialogAnswer answer, int32_t maximum = -1)
    {
        kit.ExpectFileDialog(FileDialogKind::Save, u"Export", {{u"XML", u"*.xml"}}, u"xml", folder, std::move(answer));
        return dialog.ShowSave(WString(QSW("XML|*.xml")), WString(QSW("xml")), WString(QSW("Export")), maximum);
    }

    EditorKit kit;
};

// The filter is split at the bars and read as text, pattern, text, pattern. "A|*.a||B|*.b" gives
// A, *.a and then an empty part, so B and *.b are dropped and one pair is left. A trailing bar
// ends the list the same way, and a text with no partner gets an empty pattern.
TEST_F(FileDialogTest, FilterTextBecomesPairsUpToItsFirstEmptyPart)
{
    struct Case {
        const char* name;
        std::u16string filter;
        std::vector<FileDialogFilter> filters;
    };
    const Case kCases[] = {
        {"two pairs", u"A (*.a)|*.a|All (*.*)|*.*", {{u"A (*.a)", u"*.a"}, {u"All (*.*)", u"*.*"}}},
        {"no bar: one text without patterns", u"Spreadsheet", {{u"Spreadsheet", u""}}},
        {"ending in a bar", u"A (*.a)|*.a|", {{u"A (*.a)", u"*.a"}}},
        {"a last text without patterns", u"A|*.a;*.b|All", {{u"A", u"*.a;*.b"}, {u"All", u""}}},
        {"an empty part ends the list", u"A|*.a||B|*.b", {{u"A", u"*.a"}}},
        {"empty", u"", {}},
    };
    // One object serves all the rows. That works because every answer is a cancel, which leaves
    // the folder alone, so each request still starts in kStart.
    RCPtr<LFileDialog> dialogRCPtr(new LFileDialog(Wide(kStart)));
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        for (const FileDialogKind kind : {FileDialogKind::Open, FileDialogKind::Save}) {
            kit.ExpectFileDialog(kind, u"Pick one", c.filters, u"xls", kStart, Cancelled());
            const Result result =
                kind == FileDialogKind::Open
                    ? dialogRCPtr->ShowOpen(Wide(c.filter), WString(QSW("xls")), WString(QSW("Pick one")), false)
                    : dialogRCPtr->ShowSave(Wide(c.filter), WString(QSW("xls")), WString(QSW("Pick one")), -1);
            EXPECT_EQ(result, QS_E_FAIL);
        }
    }
}

TEST_F(FileDialogTest, RequestsProposeAndOwnAsTheirKindSays)
{
    const RCPtr<LRootWindow> mainRCPtr = kit.MainRootWindow();
    ASSERT_TRUE(mainRCPtr && mainRCPtr->GetWindowServices() != nullptr);
    const Platform::WindowHandle mainWindow = mainRCPtr->GetWindowServices()->GetWindowHandle();

    RCPtr<LFileDialog> dialogRCPtr(new LFileDialog(Wide(kStart)));
    EXPECT_EQ(Open(*dialogRCPtr, kStart, Cancelled(), true), QS_E_FAIL);
    // A cancelled open leaves an empty path, but a cancelled save leaves the proposed name. A
    // caller has to test the result first: "Untitled" below does not mean that a file was chosen.
    EXPECT_EQ(Text(dialogRCPtr->GetPath()), u"");
    EXPECT_EQ(Save(*dialogRCPtr, kStart, Cancelled()), QS_E_FAIL);
    EXPECT_EQ(Text(dialogRCPtr->GetPath()), u"Untitled");

    const std::vector<Platform::FileDialogRequest>& requests = kit.FileDialogRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests[0].multipleSelection);
    EXPECT_EQ(requests[0].proposedName, u"");
    EXPECT_FALSE(requests[1].multipleSelection);
    EXPECT_EQ(requests[1].proposedName, u"Untitled");
    for (const Platform::FileDialogRequest& request : requests)
        EXPECT_EQ(request.owner, mainWindow);
}

// Only the part after the last slash is counted, and it may be as long as the maximum: eight.xx is
// 5 + 1 + 2 = 8 units and passes at 8, while fifteen_chars.x is 15 and is refused with a box that
// names the limit.
TEST_F(FileDialogTest, SaveRefusesNamesLongerThanAPositiveMaximum)
{
    struct Case {
        const char* name;
        int32_t maximum;
        std::u16string chosen;
        Result result;
        // The box's text, none when empty.
        std::u16string box;
    };
    const Case kCases[] = {
        {"15 characters over a maximum of 8", 8, u"/out/fifteen_chars.x", QS_E_FAIL,
         u"The file length is larger than the maximum limit of 8 characters "},
        {"exactly 8", 8, u"/out/eight.xx", QS_S_OK, u""},
        // The folder does not count, whatever its length.
        {"8 below a long folder", 8, u"/a/folder/longer/than/eight/eight.xx", QS_S_OK, u""},
        // Counted in UTF-16 units: 8 units here are 24 bytes of UTF-8.
        {"8 units beyond Latin-1", 8, u"/out/\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac.x", QS_S_OK, u""},
        {"no limit", -1, u"/out/a name far longer than any limit anyone sets.xml", QS_S_OK, u""},
        {"one over a maximum of 1", 1, u"/out/ab", QS_E_FAIL,
         u"The file length is larger than the maximum limit of 1 characters "},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new object for each row, because an accepted name moves the start folder and would
        // change what the next row expects.
        RCPtr<LFileDialog> dialogRCPtr(new LFileDialog(Wide(kStart)));
        if (!c.box.empty())
            kit.ExpectMessageBox(c.box, u"File Save Error", kIconError, kOK);
        const int32_t boxesBefore = kit.MessageBoxCount();
        EXPECT_EQ(Save(*dialogRCPtr, kStart, Chosen({c.chosen}), c.maximum), c.result);
        EXPECT_EQ(kit.MessageBoxCount() - boxesBefore, c.box.empty() ? 0 : 1);
        if (c.result == QS_S_OK) {
            EXPECT_EQ(Text(dialogRCPtr->GetPath()), c.chosen);
        }
        // A refused name leaves the folder where it was.
        const std::u16string next = c.result == QS_S_OK ? c.chosen.substr(0, c.chosen.rfind(u'/')) : kStart;
        // The remembered folder is seen through the next request, so another dialog is opened and
        // cancelled. After /out/eight.xx it has to start in /out, after a refused name in kStart.
        EXPECT_EQ(Open(*dialogRCPtr, next, Cancelled()), QS_E_FAIL);
    }
}

// Zero does not mean "no limit" as -1 does: it is turned down as an invalid argument before a
// dialog or a box appears.
TEST_F(FileDialogTest, SaveWithAMaximumOfZeroAsksNothing)
{
    RCPtr<LFileDialog> dialogRCPtr(new LFileDialog(Wide(kStart)));
    EXPECT_EQ(dialogRCPtr->ShowSave(WString(QSW("XML|*.xml")), WString(QSW("xml")), WString(QSW("Export")), 0),
              QS_E_INVALIDARG);
    EXPECT_TRUE(kit.FileDialogRequests().empty());
    EXPECT_EQ(kit.MessageBoxCount(), 0);
}

TEST_F(FileDialogTest, NextDialogStartsWhereTheLastChoiceWas)
{
    RCPtr<LFileDialog> dialogRCPtr(new LFileDialog(Wide(kStart)));
    // The folder remembered is the chosen path without its last part: /media/usb/sets/a.xml makes
    // the next dialog start in /media/usb/sets.
    EXPECT_EQ(Open(*dialogRCPtr, kStart, Chosen({u"/media/usb/sets/a.xml"})), QS_S_OK);
    EXPECT_EQ(Text(dialogRCPtr->GetPath()), u"/media/usb/sets/a.xml");
    EXPECT_EQ(dialogRCPtr->GetSelectedPaths().GetCount(), 0u);
    // A cancel remembers nothing.
    EXPECT_EQ(Open(*dialogRCPtr, u"/media/usb/sets", Cancelled()), QS_E_FAIL);
    // Open and save share one remembered folder: this save starts where the open left off, and the
    // next open follows it to /tmp/out.
    EXPECT_EQ(Save(*dialogRCPtr, u"/media/usb/sets", Chosen({u"/tmp/out/b.xml"})), QS_S_OK);
    EXPECT_EQ(Text(dialogRCPtr->GetPath()), u"/tmp/out/b.xml");
    EXPECT_EQ(Open(*dialogRCPtr, u"/tmp/out", Cancelled()), QS_E_FAIL);
}

TEST_F(FileDialogTest, MultipleSelectionCollectsFullPaths)
{
    RCPtr<LFileDialog> dialogRCPtr(new LFileDialog(Wide(kStart)));
    const std::vector<std::u16string> three = {u"/sets/night/a.xml", u"/sets/night/b c.xml", u"/sets/night/d.xml"};
    EXPECT_EQ(Open(*dialogRCPtr, kStart, Chosen(three), true), QS_S_OK);
    EXPECT_EQ(Texts(dialogRCPtr->GetSelectedPaths()), three);
    // With several files GetPath gives their folder, and only the list has the files. A caller
    // must look at the list's count before it treats GetPath as a file.
    EXPECT_EQ(Text(dialogRCPtr->GetPath()), u"/sets/night");

    // One file of a multiple selection keeps its own path.
    EXPECT_EQ(Open(*dialogRCPtr, u"/sets/night", Chosen({u"/sets/day/e.xml"}), true), QS_S_OK);
    EXPECT_EQ(Texts(dialogRCPtr->GetSelectedPaths()), std::vector<std::u16string>{u"/sets/day/e.xml"});
    EXPECT_EQ(Text(dialogRCPtr->GetPath()), u"/sets/day/e.xml");

    // Each dialog starts a new list.
    EXPECT_EQ(Open(*dialogRCPtr, u"/sets/day", Cancelled(), true), QS_E_FAIL);
    // The cancel also empties the list, so the file chosen before can't pass for a new answer.
    EXPECT_EQ(dialogRCPtr->GetSelectedPaths().GetCount(), 0u);
}

// An answer marked Chosen is still checked. A single selection needs exactly one path that isn't
// empty, a multiple one at least one path and none empty; an empty entry spoils the whole answer,
// so /x/a.xml beside it is dropped too.
TEST_F(FileDialogTest, AnswersThatNameNoSingleFileFailAndAreNotRemembered)
{
    struct Case {
        const char* name;
        FileDialogKind kind;
        bool multiple;
        FileDialogAnswer answer;
    };
    const Case kCases[] = {
        {"open chosen without a path", FileDialogKind::Open, false, Chosen({})},
        {"multiple chosen without a path", FileDialogKind::Open, true, Chosen({})},
        {"open with two paths", FileDialogKind::Open, false, Chosen({u"/x/a.xml", u"/x/b.xml"})},
        {"multiple with an empty path", FileDialogKind::Open, true, Chosen({u"/x/a.xml", u""})},
        {"save chosen without a path", FileDialogKind::Save, false, Chosen({})},
        {"save with two paths", FileDialogKind::Save, false, Chosen({u"/x/a.xml", u"/x/b.xml"})},
        {"save with an empty path", FileDialogKind::Save, false, Chosen({u""})},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        RCPtr<LFileDialog> dialogRCPtr(new LFileDialog(Wide(kStart)));
        const Result result = c.kind == FileDialogKind::Open ? Open(*dialogRCPtr, kStart, c.answer, c.multiple)
                                                             : Save(*dialogRCPtr, kStart, c.answer);
        EXPECT_EQ(result, QS_E_FAIL);
        EXPECT_EQ(dialogRCPtr->GetSelectedPaths().GetCount(), 0u);
        EXPECT_EQ(Open(*dialogRCPtr, kStart, Cancelled()), QS_E_FAIL);
    }
}

// Where the platform has no file dialog the framework's chooser asks instead, over the
// same request.
TEST_F(FileDialogTest, WithoutThePlatformsDialogTheChooserAsks)
{
    const std::u16string folder = Text(kit.SkinSourceFolder());
    RCPtr<LFileDialog> dialogRCPtr(new LFileDialog(kit.SkinSourceFolder()));
    // Unavailable is the answer that makes ShowSave turn to the chooser; a cancel would end the
    // call with a failure.
    kit.ExpectFileDialog(FileDialogKind::Save, u"Export", {{u"XML", u"*.xml"}}, u"xml", folder,
                         {FileDialogOutcome::Unavailable, {}});
    kit.ExpectModal(u"dialogFileChooser", [](LDialog& dialog, EditorKit& k) {
        const RCPtr<LControl> nameBoxRCPtr = k.Find(dialog, u"textBoxFileName");
        k.ClearText(nameBoxRCPtr);
        k.TypeText(nameBoxRCPtr, u"strings");
        k.Click(k.Find(dialog, u"buttonOK"));
    });
    // The typed name gets its .xml from the default extension. strings.xml is 7 + 4 = 11 units, so
    // it stays within the maximum of 12.
    EXPECT_EQ(dialogRCPtr->ShowSave(WString(QSW("XML|*.xml")), WString(QSW("xml")), WString(QSW("Export")), 12),
              QS_S_OK);
    EXPECT_EQ(Text(dialogRCPtr->GetPath()), folder + u"/strings.xml");
}

// The scripted dialog itself: a request it was not told of fails the test.
TEST_F(FileDialogTest, KitFailsUnexpectedAndDifferentRequests)
{
    RCPtr<LFileDialog> dialogRCPtr(new LFileDialog(Wide(kStart)));
    // Starts as success, so the failure checked below must come from the call inside the macro.
    Result result = QS_S_OK;
    EXPECT_NONFATAL_FAILURE(
        result = dialogRCPtr->ShowOpen(WString(QSW("XML|*.xml")), WString(QSW("xml")), WString(QSW("Import")), false),
        "unexpected open dialog \"Import\"");
    EXPECT_EQ(result, QS_E_FAIL);

    kit.ExpectFileDialog(FileDialogKind::Open, u"Import", {{u"XML", u"*.xml"}}, u"xml", u"/elsewhere",
                         Chosen({u"/elsewhere/a.xml"}));
    EXPECT_NONFATAL_FAILURE(
        result = dialogRCPtr->ShowOpen(WString(QSW("XML|*.xml")), WString(QSW("xml")), WString(QSW("Import")), false),
        "start folder \"/home/dj/skins\") where open dialog");
    // The scripted choice isn't handed out on a mismatch; if it were, the call would succeed.
    EXPECT_EQ(result, QS_E_FAIL);
    EXPECT_EQ(kit.FileDialogRequests().size(), 2u);
    // The mismatch didn't use up the expectation, so Finish still reports it. It is called here to
    // catch that failure; TearDown then calls it a second time.
    EXPECT_NONFATAL_FAILURE(kit.Finish(), "was never asked for");
}

// Without an application nothing owns the dialog and no one sees a box; a long name is
// refused all the same.
TEST(FileDialogWithoutApplication, RefusesALongNameWithoutABox)
{
    // A plain TEST has no kit, so this class plays the platform's dialog. It gives the same
    // 17-unit name to each request.
    class Provider : public Platform::IFileDialogProvider {
    public:
        FileDialogAnswer ShowFileDialog(const Platform::FileDialogRequest& request) override
        {
            owners.push_back(request.owner);
            return Chosen({u"/out/much too long.xml"});
        }
        std::vector<Platform::WindowHandle> owners;
    } provider;
    // The provider is a local object registered by its address, so it has to be unregistered
    // before the function ends; otherwise a later dialog would reach a destroyed object.
    Platform::SetFileDialogProvider(&provider);
    RCPtr<LFileDialog> dialogRCPtr(new LFileDialog(Wide(kStart)));
    EXPECT_EQ(dialogRCPtr->ShowSave(WString(QSW("XML|*.xml")), WString(QSW("xml")), WString(QSW("Export")), 8),
              QS_E_FAIL);
    EXPECT_EQ(dialogRCPtr->ShowSave(WString(QSW("XML|*.xml")), WString(QSW("xml")), WString(QSW("Export")), -1),
              QS_S_OK);
    Platform::SetFileDialogProvider(nullptr);
    EXPECT_EQ(provider.owners, (std::vector<Platform::WindowHandle>{nullptr, nullptr}));

    // With no provider the framework's chooser is asked, and without an application it
    // cannot be made: a failure.
    EXPECT_EQ(dialogRCPtr->ShowOpen(WString(QSW("XML|*.xml")), WString(), WString(), false), QS_E_FAIL);
    // The path of the save before is gone: a failed open clears it.
    EXPECT_EQ(Text(dialogRCPtr->GetPath()), u"");
}

} // namespace FileDialogTests
