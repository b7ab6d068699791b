/*
 * Checks the test kit that drives the skin editor's dialogs without a user. A test queues scripts
 * with ExpectModal and answers with ExpectMessageBox, then starts a modal loop or a message box;
 * the kit takes the next queue entry, and Finish reports what is still queued or still held in the
 * skin model. Where the kit is meant to report a failure, EXPECT_NONFATAL_FAILURE catches it, so
 * the test passes just when that report comes. A second group checks the kit's default
 * application, and a fixture runs the kit's typing, picking and finding against a probe dialog
 * built from the editor's own skin document.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/JsonSkinDocuments.h"
#include "QSFramework/ControlBase/JsonSkinReader.h"
#include "QSFramework/ControlBase/ResourceLoading.h"
#include "QSFramework/Controls/ComboBox.h"
#include "QSFramework/Controls/Dialog.h"
#include "QSFramework/Controls/ListBox.h"
#include "QSFramework/Controls/NumericUpDown.h"
#include "QSFramework/Controls/TextBox.h"
#include "QSFramework/SkinEditor/SkinEditorSkin.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/CreateParamTable.h"
#include "QSFramework/ControlBase/LookDescriptor.h"
#include "QSFramework/ControlBase/NonClientList.h"
#include "QSFramework/ControlBase/SkinDescriptor.h"
#include "QSFramework/ControlBase/SkinModelRegistries.h"
#include "QSFramework/ControlBase/StringTable.h"
#include "QSFramework/Controls/SkinUtils.h"
#include "QSFramework/Utilities/Graphics/Font.h"
#include "tests/Support/SkinBuilder.h"
#include "tests/Support/CommaDecimalLocale.h"
#include "tests/Support/EditorKit.h"
#include "tests/Support/MemoryWindowSystem.h"
#include "tests/Support/SkipOrFailInCi.h"

namespace EditorKitTests {

using namespace QS;
using TestSupport::EditorKit;
using Json = nlohmann::json;

// Runs the editor's rename dialog's window modally as its callers do; the code that ended
// it.
int32_t RunRenameDialog()
{
    // Declared before the dialog so that it is destroyed after it, and held here for as long as
    // RunModal runs.
    RCPtr<LRootWindow> windowRCPtr;
    RCPtr<LDialog> dialogRCPtr = CreateModalEditorDialog<LDialog>(windowRCPtr, WString(QSW("dialogRenameSkin")));
    // No loop was started in this case, so the queued script is still there and Finish will name
    // it as well.
    if (!dialogRCPtr)
        return -100;
    // Blocks until something ends the dialog: a script's click on a button, or the kit itself when
    // no script fits.
    return dialogRCPtr->RunModal();
}

// The kit's own failures: each is reported once and ends what it stopped, so no test
// hangs on a dialog or a box nobody answers.
TEST(EditorKit, UnusedModalScriptFailsTheTest)
{
    EditorKit kit;
    // The script is empty because it must not run: no dialog is opened before Finish.
    kit.ExpectModal(u"dialogRenameSkin", [](LDialog&, EditorKit&) {});
    // The macro wants exactly one non-fatal failure holding this text. No failure, or a second one
    // beside it, fails the test.
    EXPECT_NONFATAL_FAILURE(kit.Finish(), "modal script for \"dialogRenameSkin\" was never used");
}

TEST(EditorKit, UnexpectedDialogIsEndedWithCancelAndFailsTheTest)
{
    EditorKit kit;
    int32_t result = 0;
    // Nothing is queued, so the kit has to end the loop itself. If it only reported the dialog,
    // RunModal would not return and the test would hang.
    EXPECT_NONFATAL_FAILURE(result = RunRenameDialog(), "unexpected modal dialog \"dialogRenameSkin\"");
    EXPECT_EQ(result, LDialog::kResultCancel);
    // A dialog without a script is still counted as a modal one.
    EXPECT_EQ(kit.ModalCount(), 1);
    // Runs outside the macro, so a second report of the same dialog would fail the test here.
    kit.Finish();
}

TEST(EditorKit, ScriptForAnotherDialogDoesNotRunAndStaysQueued)
{
    EditorKit kit;
    bool ran = false;
    // The flag is captured by reference to prove that the script's body was not entered, whatever
    // the kit reported.
    kit.ExpectModal(u"dialogAddEditChildControl", [&ran](LDialog&, EditorKit&) { ran = true; });
    int32_t result = 0;
    // The kit compares the dialog's name with the front of the queue only: dialogRenameSkin meets
    // a script for dialogAddEditChildControl and is cancelled.
    EXPECT_NONFATAL_FAILURE(result = RunRenameDialog(), "the next script is for \"dialogAddEditChildControl\"");
    EXPECT_EQ(result, LDialog::kResultCancel);
    EXPECT_FALSE(ran);
    // The mismatch did not use up the script, so it is reported a second time here, now as unused.
    EXPECT_NONFATAL_FAILURE(kit.Finish(), "was never used");
}

TEST(EditorKit, LoopThatNeverEndsIsEndedAndFailsTheTest)
{
    EditorKit kit;
    int32_t scriptRuns = 0;
    // The script counts itself and clicks nothing, so the dialog is still running when it returns.
    kit.ExpectModal(u"dialogRenameSkin", [&scriptRuns](LDialog&, EditorKit&) { ++scriptRuns; });
    int32_t result = 0;
    EXPECT_NONFATAL_FAILURE(result = RunRenameDialog(), "did not end after its script");
    EXPECT_EQ(result, LDialog::kResultCancel);
    // One run only: the kit ends the loop with Cancel instead of giving the script another turn.
    EXPECT_EQ(scriptRuns, 1);
    kit.Finish();
}

TEST(EditorKit, ScriptsRunInOrderInsideEachLoop)
{
    EditorKit kit;
    std::vector<std::string> seen;
    kit.ExpectModal(u"dialogRenameSkin", [&seen](LDialog& dialog, EditorKit& k) {
        seen.push_back("first");
        // The dialog runs: its window shows, the owner is disabled.
        EXPECT_TRUE(k.System().Find(dialog.GetRootWindow()->GetWindowServices()->GetWindowHandle())->visible);
        // The click is what ends the loop. Without it this test would go the way of
        // LoopThatNeverEndsIsEndedAndFailsTheTest.
        k.Click(k.Find(dialog, u"buttonCancel"));
    });
    // Both scripts carry the same dialog name, so only their order in the queue decides which run
    // gets which.
    kit.ExpectModal(u"dialogRenameSkin", [&seen](LDialog& dialog, EditorKit& k) {
        seen.push_back("second");
        // The path may begin with the name of the dialog itself; it leads to the same button as
        // the bare "buttonCancel" above.
        k.Click(k.Find(dialog, u"dialogRenameSkin/buttonCancel"));
    });
    // Each call makes a new dialog and uses up one script, hence two modal loops counted below.
    EXPECT_EQ(RunRenameDialog(), LDialog::kResultCancel);
    EXPECT_EQ(RunRenameDialog(), LDialog::kResultCancel);
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(kit.ModalCount(), 2);
    kit.Finish();
}

TEST(EditorKit, MessageBoxesAnswerFromTheirQueue)
{
    EditorKit kit;
    // The arguments are text, caption, style and the answer to give: a box with style 4 is
    // answered with 6.
    kit.ExpectMessageBox(u"Delete the look?", u"Skin Editor", 4, 6);
    EXPECT_EQ(kit.App().ShowMessageBox(WString(QSW("Delete the look?")), WString(QSW("Skin Editor")), 4), 6);
    // Unexpected, or not the one expected next: answered 2 and reported.
    int32_t answer = 0;
    EXPECT_NONFATAL_FAILURE(answer = kit.App().ShowMessageBox(WString(QSW("Saved.")), WString(QSW("Skin Editor")), 0),
                            "unexpected message box \"Saved.\"");
    EXPECT_EQ(answer, 2);
    // Text and caption fit the next call but the style does not, 4 here against 3 there, which
    // shows that the style is part of the match.
    kit.ExpectMessageBox(u"Overwrite?", u"Skin Editor", 4, 6);
    EXPECT_NONFATAL_FAILURE(answer = kit.App().ShowMessageBox(WString(QSW("Overwrite?")), WString(QSW("Skin Editor")), 3),
                            "where \"Overwrite?\" (caption \"Skin Editor\", style 4) was expected");
    EXPECT_EQ(answer, 2);
    // The window system saw every box.
    EXPECT_EQ(kit.System().Boxes().size(), 3u);
    // One box answered from the queue and two reported ones make three; refused boxes are counted
    // too.
    EXPECT_EQ(kit.MessageBoxCount(), 3);
    // The box refused for its style left its expectation in the queue, so Finish still finds it.
    EXPECT_NONFATAL_FAILURE(kit.Finish(), "expected message box \"Overwrite?\"");
}

TEST(EditorKit, SkinModelLeftBehindFailsTheTest)
{
    // Lives outside the block so that it outlasts the kit and keeps the application descriptor
    // alive past Finish.
    RCPtr<LApplicationDescriptor> keptRCPtr;
    {
        EditorKit kit;
        keptRCPtr = kit.Factory()->GetApplicationDescriptor();
        // Finish runs while the reference is still held. Leaving the block afterwards must add no
        // further failure, or this test fails.
        EXPECT_NONFATAL_FAILURE(kit.Finish(), "left in the skin model");
    }
    // With the last reference gone the registries must be empty again, otherwise the leftovers
    // would reach the tests that run after this one.
    keptRCPtr = nullptr;
    EXPECT_TRUE(SkinModelRegistriesAreEmpty()) << DescribeSkinModelRegistries();
}

TEST(EditorKit, NestedModalDialogsRunTheirOwnScripts)
{
    EditorKit kit;
    std::vector<std::string> seen;
    // This script stays on the stack while the inner dialog runs, so the kit must have taken it
    // off the queue before calling it; otherwise the inner loop would meet it again.
    kit.ExpectModal(u"dialogRenameSkin", [&seen](LDialog& dialog, EditorKit& k) {
        seen.push_back("outer");
        // A dialog opened from inside a dialog, as the control editor opens the rename one.
        RCPtr<LRootWindow> innerWindowRCPtr;
        RCPtr<LDialog> innerRCPtr =
            CreateModalEditorDialog<LDialog>(innerWindowRCPtr, WString(QSW("dialogAddEditSkin")));
        // A failed assertion in a lambda returns from the lambda only. The Cancel click below
        // would then be skipped and the kit would have to end the outer loop.
        ASSERT_TRUE(innerRCPtr);
        // The inner loop runs to its end inside the outer one, so "outer again" is recorded only
        // after "inner".
        EXPECT_EQ(innerRCPtr->RunModal(), LDialog::kResultCancel);
        seen.push_back("outer again");
        k.Click(k.Find(dialog, u"buttonCancel"));
    });
    // Queued before the outer dialog starts, because the inner loop looks for its script while the
    // outer script is still running.
    kit.ExpectModal(u"dialogAddEditSkin", [&seen](LDialog& dialog, EditorKit& k) {
        seen.push_back("inner");
        k.Click(k.Find(dialog, u"buttonCancel"));
    });
    EXPECT_EQ(RunRenameDialog(), LDialog::kResultCancel);
    EXPECT_EQ(seen, (std::vector<std::string>{"outer", "inner", "outer again"}));
    kit.Finish();
}

TEST(EditorKit, DefaultFontAndInstalledFamiliesAreTheTests)
{
    // A skin without a font of its own, so the application's default font shows.
    RCPtrArray<LControlDescriptor> topLevel;
    topLevel.Add(TestSupport::ControlSpec(QSW("Framework.Panel"), QSW("main")).Build());
    RCPtrArray<LAppSkin> skins;
    skins.Add(LAppSkin::Create(AppSkinName(WString(QSW("Main"))), nullptr, nullptr, topLevel));
    // Drops the test's own reference. The array lives until after Finish, which would otherwise
    // find the descriptors still in the skin model.
    topLevel.RemoveAll();
    EditorKit kit(LApplicationDescriptor::Create(WString(QSW("Fonts")), skins), false);
    // Released for the same reason as topLevel: from here on the kit's application holds the skin.
    skins.RemoveAll();
    kit.SetDefaultFont(WString(QSW("DejaVu Serif")), 11.0f, 0);
    ASSERT_TRUE(kit.App().GetDefaultFont());
    EXPECT_TRUE(kit.App().GetDefaultFont()->GetFace().Equals(QSW("DejaVu Serif")));
    EXPECT_FLOAT_EQ(kit.App().GetDefaultFont()->GetSize(), 11.0f);
    kit.SetInstalledFontFamilies({"Alpha Sans", "Beta Mono"});
    // The family was given as "Beta Mono", so this also shows that the lookup ignores case.
    EXPECT_TRUE(LFont::IsInstalled(WString(QSW("beta mono"))));
    // The list given above stands in for the machine's fonts, so the answer is the same on a
    // machine that has this family.
    EXPECT_FALSE(LFont::IsInstalled(WString(QSW("DejaVu Sans"))));
    kit.Finish();
}

// The application under edit holds each kind of thing the editor shows.
TEST(EditorTestSkin, HoldsWhatTheEditorWorksOn)
{
    EditorKit kit;
    const RCPtr<LApplicationDescriptor>& applicationRCPtr = kit.Factory()->GetApplicationDescriptor();
    EXPECT_EQ(applicationRCPtr->GetLocales().GetCount(), 2u);
    const RCPtrArray<LAppSkin>& skins = applicationRCPtr->GetSkins();
    // Fatal, because the lines below index into the array; a shorter one must stop the test here.
    ASSERT_EQ(skins.GetCount(), 3u);
    ASSERT_EQ(skins[1]->GetSkinName().suffixes.GetCount(), 1u);
    EXPECT_TRUE(skins[1]->GetSkinName().suffixes[0].Equals(QSW("Wide")));

    const RCPtr<LControlDescriptor>& mainRCPtr = skins[0]->GetDescriptors()[0];
    ASSERT_TRUE(mainRCPtr->GetName().Equals(QSW("main")));
    EXPECT_TRUE(skins[0]->GetDescriptors()[1]->GetName().Equals(QSW("sidePanel")));
    struct Child {
        const WChar* name;
        const WChar* className;
    };
    // The order is that of the children in the skin, and the third one has no name on purpose: the
    // editor has to cope with a nameless control.
    const Child children[] = {{QSW("header"), QSW("Framework.Label")},
                              {QSW("toolbar"), QSW("Framework.Panel")},
                              {QSW(""), QSW("Framework.Label")},
                              {QSW("textName"), QSW("Framework.TextBox")}};
    const ControlDescriptorList& placed = mainRCPtr->GetControlSkin()->GetChildren();
    // Equal counts keep the loop's index inside both lists.
    ASSERT_EQ(placed.GetCount(), std::size(children));
    for (uint32_t i = 0; i < placed.GetCount(); ++i) {
        EXPECT_TRUE(placed[i]->GetName().Equals(children[i].name)) << i;
        EXPECT_TRUE(placed[i]->GetClassName().Equals(children[i].className)) << i;
    }
    // The toolbar's skin is the separately stored one, with grandchildren.
    const RCPtr<LSkinDescriptor>& toolbarSkinRCPtr = placed[1]->GetControlSkin();
    EXPECT_TRUE(toolbarSkinRCPtr->GetSkinName().Equals(QSW("Framed")));
    ASSERT_EQ(toolbarSkinRCPtr->GetChildren().GetCount(), 2u);
    EXPECT_TRUE(toolbarSkinRCPtr->GetChildren()[0]->GetClassName().Equals(QSW("Framework.Button")));
    Array<WString> panelSkins;
    // The names may come in any order and with others among them, so the loop only notes whether
    // the two wanted ones turn up.
    SkinUtils::GetSkinNamesForClass(WString(QSW("Framework.Panel")), panelSkins);
    bool hasMain = false;
    bool hasFramed = false;
    for (uint32_t i = 0; i < panelSkins.GetCount(); ++i) {
        hasMain = hasMain || panelSkins[i].Equals(QSW("Main"));
        hasFramed = hasFramed || panelSkins[i].Equals(QSW("Framed"));
    }
    EXPECT_TRUE(hasMain && hasFramed);

    LStringTable::Entry label;
    // One entry carries the texts of both languages: key 9 gives "Main" and key 7 gives "Haupt".
    ASSERT_TRUE(mainRCPtr->GetStringTable()->GetEntry(QSW("LABEL"), label));
    EXPECT_TRUE(label.texts[9].Equals(QSW("Main")));
    EXPECT_TRUE(label.texts[7].Equals(QSW("Haupt")));
    const LCreateParamTable::ParamMap& params = mainRCPtr->GetCreateParams()->GetParams();
    std::vector<std::string> types;
    for (const auto& [id, valueAndType] : params)
        types.push_back(valueAndType.second.ToUtf8().GetString());
    // Sorted so that the comparison does not depend on the order in which the map holds its
    // parameters. It still demands exactly one of each type.
    std::sort(types.begin(), types.end());
    EXPECT_EQ(types, (std::vector<std::string>{"Boolean", "Integer", "Real", "String"}));

    // Named and anonymous looks: the side panel's button has an anonymous look first; the
    // main panel's look list overrides its frame.
    const ControlDescriptorList& sideChildren = skins[0]->GetDescriptors()[1]->GetControlSkin()->GetChildren();
    ASSERT_EQ(sideChildren.GetCount(), 2u);
    const RCPtr<LookDescriptorList>& buttonLooksRCPtr = sideChildren[1]->GetControlSkin()->GetLooks();
    // The count is checked in the same assertion, since the entries 0 to 2 are read next.
    ASSERT_TRUE(buttonLooksRCPtr && buttonLooksRCPtr->GetCount() == 3);
    EXPECT_TRUE((*buttonLooksRCPtr)[0]->GetBase()->GetName().StartsWith(WString(QSW("*"))));
    EXPECT_TRUE((*buttonLooksRCPtr)[1]->GetBase()->GetName().Equals(QSW("labelLook")));
    // The last entry is null: a look list may have empty places, and code that walks one must test
    // each entry before using it.
    EXPECT_FALSE((*buttonLooksRCPtr)[2]);
    const RCPtr<LookDescriptorList>& looksRCPtr = mainRCPtr->GetControlSkin()->GetLooks();
    ASSERT_TRUE(looksRCPtr && looksRCPtr->GetCount() > 0);
    // Compares pointers, not contents: the override has to be the shared empty list itself, which
    // differs from having no override.
    EXPECT_EQ((*looksRCPtr)[0]->GetNonClientListOverride().Get(), LNonClientList::EmptyList().Get());
    kit.Finish();
}

// A dialog of the editor's own control skins, made for the kit's actions: an application
// skin whose "dialogProbe" holds a text box, an editable combo box, a list and an
// up-down, beside "main" for the main window.
RCPtr<LApplicationDescriptor> ProbeApplication()
{
    // The probe is made by editing a copy of the editor's skin document: a control skin
    // "Kit.Probe" is added, the top-level controls are replaced, and the result is read as an
    // application skin. The control skins already in the document stay, so the probe can refer to
    // them by name.
    const Json* editorDocument = TestSupport::EditorSkinDocument();
    EXPECT_NE(editorDocument, nullptr) << "the editor's skin document is not among the program's resources";
    // A copy, because the document is handed out as const. If it is absent, the failure is already
    // recorded and an empty object keeps the code below from following a null pointer.
    Json document = editorDocument != nullptr ? *editorDocument : Json::object();
    // Makes a layout with fixed offsets from the client area's start. For example, at(10, 40, 200,
    // 22, 2) gives x offset 10 with width 200, y offset 40 with height 22, and tab stop 2.
    const auto at = [](int x, int y, int width, int height, int tabStop) {
        const auto axis = [](int position, int size) {
            const Json limit = {{"reference", "self"}, {"relOffset", 0.0}, {"absOffset", 0}};
            return Json{{"position",
                         {{"anchor", 0.0}, {"docked", false}, {"reference", "client"}, {"relOffset", 0.0},
                          {"absOffset", position}}},
                        {"size", {{"reference", "self"}, {"relOffset", 0.0}, {"absOffset", size}}},
                        {"minSize", limit},
                        {"maxSize", limit}};
        };
        return Json{{"clip", true},   {"zOrder", 0},   {"tabStop", tabStop}, {"visible", true},
                    {"lOrder", 0},    {"xPlacement", axis(x, width)}, {"yPlacement", axis(y, height)}};
    };
    // Makes a string table whose ids count from zero: "Alpha" becomes ITEM.0 and "Charlie" ITEM.2,
    // the same numbers the tests expect as selected indexes.
    const auto items = [](std::initializer_list<const char*> texts) {
        Json table = Json::array();
        int index = 0;
        for (const char* text : texts)
            table.push_back({{"id", "ITEM." + std::to_string(index++)}, {"strings", {{{"lcid", 9}, {"text", text}}}}});
        return table;
    };
    Json children = Json::array();
    children.push_back({{"name", "textBox"}, {"class", "Framework.TextBox"}, {"skin", "Skinning.TextBox"},
                        {"createParams", Json::array()}, {"layout", at(10, 10, 200, 22, 1)}});
    // Nineteen items, so "Sierra" is index 18.
    children.push_back({{"name", "combo"}, {"class", "Framework.ComboTextBox"}, {"skin", "Skinning.ComboBoxEditable"},
                        {"stringTable", items({"Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot", "Golf", "Hotel", "India", "Juliett",
                                                "Kilo", "Lima", "Mike", "November", "Oscar", "Papa", "Quebec", "Romeo",
                                                "Sierra"})}, {"createParams", Json::array()}, {"layout", at(10, 40, 200, 22, 2)}});
    children.push_back({{"name", "list"}, {"class", "Framework.ListBox"}, {"skin", "Skinning.ListBox"},
                        {"stringTable", items({"One", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight", "Nine", "Ten"})}, {"createParams", Json::array()}, {"layout", at(10, 70, 200, 80, 3)}});
    children.push_back({{"name", "upDown"}, {"class", "Framework.NumericUpDown"}, {"skin", "Skinning.NumericUpDown"},
                        {"createParams", Json::array()}, {"layout", at(10, 160, 100, 22, 4)}});
    // The buttons are copied from the rename dialog's skin. RunWith ends the probe through
    // "buttonCancel", so the probe needs it. The loop is over before the array it walks grows
    // below.
    for (const Json& control : document["controls"])
        if (control["class"] == "Framework.Skinning.DialogRenameSkin")
            for (const Json& child : control["subControls"])
                if (child["name"] == "buttonOK" || child["name"] == "buttonCancel")
                    children.push_back(child);
    document["controls"].push_back({{"class", "Framework.Dialog"},
                                    {"skin", "Kit.Probe"},
                                    {"lookList", {"Skinning.DialogLook"}},
                                    {"subControls", children}});
    // Assigning replaces the editor's own top-level controls, leaving these two. "dialogProbe"
    // finds its children through the skin name "Kit.Probe", which must match the one added above.
    document["subControls"] = {
        {{"name", "main"}, {"class", "Framework.Panel"}, {"skin", "Skinning.Panel"}, {"layout", at(0, 0, 400, 300, 0)}},
        {{"name", "dialogProbe"},
         {"class", "Framework.Dialog"},
         {"skin", "Kit.Probe"},
         {"createParams", Json::array()},
         {"layout", at(0, 0, 320, 240, 0)}},
    };
    SeparateSkinCache cache;
    JsonSkinReader reader(WString(QSW("::")), document, cache);
    RCPtrArray<LAppSkin> skins;
    skins.Add(reader.ReadAppSkinDocument(WString(QSW("Probe"))));
    // The local array goes away on return, so unlike in the font test nothing has to be released
    // by hand.
    return LApplicationDescriptor::Create(WString(QSW("Probe")), skins);
}

// Gives each test its own kit and an open probe window. SetUp creates the window, RunWith runs it
// modally, and TearDown lets go of it and calls Finish, so the test bodies don't.
class EditorKitActions : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The probe is the application's own, in its current skin.
        kit.App().CreateRootWindow(windowRCPtr, WString(QSW("dialogProbe")), RCPtr<LAppSkin>(), kEditorModalWindowFlags);
        // A fatal failure in SetUp skips the test's body but not TearDown, which therefore has to
        // work with null pointers.
        ASSERT_TRUE(windowRCPtr);
        dialogRCPtr = RCPtr<LDialog>::Downcast(windowRCPtr->GetRootControl());
        ASSERT_TRUE(dialogRCPtr);
    }
    void TearDown() override
    {
        // Both references go before Finish, which reports whatever is still held in the skin
        // model.
        dialogRCPtr = nullptr;
        windowRCPtr = nullptr;
        kit.Finish();
    }

    // Runs the probe modally with the script, then Cancel.
    void RunWith(const std::function<void(LDialog&, EditorKit&)>& script)
    {
        // The script is captured by value, so the queued function does not depend on the caller's
        // object.
        kit.ExpectModal(u"dialogProbe", [script](LDialog& dialog, EditorKit& k) {
            script(dialog, k);
            // Reached even when an assertion in the script fails, since that returns from the
            // script only; the dialog still closes in the usual way.
            k.Click(k.Find(dialog, u"buttonCancel"));
        });
        EXPECT_EQ(dialogRCPtr->RunModal(), LDialog::kResultCancel);
    }

    // Declared first, so it is built before the window and destroyed after the two pointers below.
    EditorKit kit{ProbeApplication()};
    RCPtr<LRootWindow> windowRCPtr;
    RCPtr<LDialog> dialogRCPtr;
};

TEST_F(EditorKitActions, TypeClearAndEnterGoThroughTheTextBox)
{
    RunWith([](LDialog& dialog, EditorKit& k) {
        RCPtr<LTextBox> boxRCPtr = k.FindAs<LTextBox>(dialog, u"textBox");
        ASSERT_TRUE(boxRCPtr);
        // The text mixes upper and lower case, a space and a digit, so it covers more than plain
        // letters.
        k.TypeText(boxRCPtr, u"Ab 9");
        EXPECT_TRUE(boxRCPtr->GetLabelText().Equals(QSW("Ab 9")));
        // Typing goes on at the end, wherever the click put the caret.
        k.TypeText(boxRCPtr, u"z");
        EXPECT_TRUE(boxRCPtr->GetLabelText().Equals(QSW("Ab 9z")));
        k.ClearText(boxRCPtr);
        EXPECT_TRUE(boxRCPtr->GetLabelText().IsEmpty());
        k.TypeAndEnter(boxRCPtr, u"x:y");
        EXPECT_TRUE(boxRCPtr->GetLabelText().Equals(QSW("x:y")));
    });
}

TEST_F(EditorKitActions, PickAndSetChooseThroughTheControlsInput)
{
    RunWith([](LDialog& dialog, EditorKit& k) {
        RCPtr<LComboBox> comboRCPtr = k.FindAs<LComboBox>(dialog, u"combo");
        ASSERT_TRUE(comboRCPtr);
        k.PickItem(comboRCPtr, u"Charlie");
        EXPECT_EQ(comboRCPtr->GetSelectedIndex(), 2);
        RCPtr<LListBox> listRCPtr = k.FindAs<LListBox>(dialog, u"list");
        ASSERT_TRUE(listRCPtr);
        k.PickItem(listRCPtr, u"Two");
        EXPECT_TRUE(listRCPtr->IsItemSelected(1));
        // Picking selects the one row and leaves no other selected with it.
        EXPECT_EQ(listRCPtr->GetSelectedCount(), 1);
        // Rows below the visible ones are scrolled to first.
        k.PickItem(listRCPtr, u"Ten");
        EXPECT_TRUE(listRCPtr->IsItemSelected(9));
        // Goes from near the top to the last item, and the next pick goes back to the first, so
        // the list is moved in both directions.
        k.PickItem(comboRCPtr, u"Sierra");
        EXPECT_EQ(comboRCPtr->GetSelectedIndex(), 18);
        k.PickItem(comboRCPtr, u"Alpha");
        EXPECT_EQ(comboRCPtr->GetSelectedIndex(), 0);
        // An editable combo's text is cleared and typed over as a text box's.
        k.ClearText(comboRCPtr);
        EXPECT_TRUE(comboRCPtr->GetTextBox()->GetLabelText().IsEmpty())
            << comboRCPtr->GetTextBox()->GetLabelText().ToUtf8().GetString();
        // Enter makes the combo look up the typed text: "Delta" is the fourth item, so index 3 is
        // selected as if it had been picked.
        k.TypeAndEnter(comboRCPtr, u"Delta");
        EXPECT_EQ(comboRCPtr->GetSelectedIndex(), 3);
        EXPECT_TRUE(comboRCPtr->GetLabelText().Equals(QSW("Delta"))) << comboRCPtr->GetLabelText().ToUtf8().GetString();
        RCPtr<LNumericUpDown> upDownRCPtr = k.FindAs<LNumericUpDown>(dialog, u"upDown");
        ASSERT_TRUE(upDownRCPtr);
        // The range has to be set first, as 42 and 13 are meant in its units.
        upDownRCPtr->SetValueRange(0.0, 100.0, 0);
        k.SetUpDown(upDownRCPtr, 42);
        // GetValue is normalized, so it is converted back to the range's units before the
        // comparison.
        EXPECT_DOUBLE_EQ(upDownRCPtr->NormalizedToValue(upDownRCPtr->GetValue()), 42.0);
        // Again on an up-down that shows a value: the new value replaces it.
        k.SetUpDown(upDownRCPtr, 13);
        EXPECT_DOUBLE_EQ(upDownRCPtr->NormalizedToValue(upDownRCPtr->GetValue()), 13.0);
    });
}

TEST_F(EditorKitActions, SetUpDownWritesThePointWhateverTheLocale)
{
    // Stays in force until the end of the test, so the script below runs under it.
    TestSupport::CommaDecimalLocale locale(kit.SkinSourceFolder().GetString());
    // Without a comma locale the number would be written with a point anyway, and the test would
    // prove nothing.
    if (!locale.Active())
        QS_SKIP_OR_FAIL_IN_CI("no locale compiler");
    RunWith([](LDialog& dialog, EditorKit& k) {
        RCPtr<LNumericUpDown> upDownRCPtr = k.FindAs<LNumericUpDown>(dialog, u"upDown");
        ASSERT_TRUE(upDownRCPtr);
        upDownRCPtr->SetValueRange(0.0, 10.0, 0);
        // One decimal place is needed for the box to hold 2.5; with none the .5 would be lost.
        upDownRCPtr->SetDecimalPlaces(1);
        k.SetUpDown(upDownRCPtr, 2.5);
        EXPECT_DOUBLE_EQ(upDownRCPtr->NormalizedToValue(upDownRCPtr->GetValue()), 2.5);
    });
}

TEST_F(EditorKitActions, FindReportsTheMissingStep)
{
    EXPECT_TRUE(kit.Find(RCPtr<LControl>(dialogRCPtr), u"dialogProbe/combo"));
    // The list box is a part of the combo that the probe's layout does not name, so Find goes down
    // into a control's own children too.
    EXPECT_TRUE(kit.Find(RCPtr<LControl>(dialogRCPtr), u"combo/listBox"));
    // Declared outside the macro so that the result can be checked after it: a failed search
    // reports and also gives null.
    RCPtr<LControl> foundRCPtr;
    // The message names both the step that failed and the control it was looked for in, so a long
    // path shows where it broke.
    EXPECT_NONFATAL_FAILURE(foundRCPtr = kit.Find(RCPtr<LControl>(dialogRCPtr), u"combo/nothing"),
                            "no control \"nothing\" in \"combo\"");
    EXPECT_FALSE(foundRCPtr);
    RCPtr<LTextBox> wrongRCPtr;
    // Here the name is found, but a list box is not a text box, so FindAs reports the class and
    // gives null rather than a pointer of the wrong type.
    EXPECT_NONFATAL_FAILURE(wrongRCPtr = kit.FindAs<LTextBox>(RCPtr<LControl>(dialogRCPtr), u"list"),
                            "is of another class");
    EXPECT_FALSE(wrongRCPtr);
    // No modal loop ran in this test to end the window, so it is closed by hand and the kit pumped
    // before TearDown calls Finish.
    CloseEditorWindow(windowRCPtr);
    kit.Pump();
}

} // namespace EditorKitTests
