/*
 * Drives the dialog for adding or editing a child control, checking which children it binds, when
 * it enables OK, and which class, name and skin it gives back. Each test opens a dialog through
 * the fixture, and some prepare it with Setup, SelectSkin or SetExistingNames. Where the modal
 * loop is part of the test, a script is registered with ExpectModal before RunModal, runs inside
 * the loop and has to end it with a button. Results are read after the loop, while the dialog is
 * still referenced, and that reference goes before the window's. Two layout tests use a probe
 * subclass that passes the result of Initialize out through a global.
 */
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ControlBase/SkinDescriptor.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/ComboBox.h"
#include "QSFramework/Controls/ListBox.h"
#include "QSFramework/Controls/TextBox.h"
#include "QSFramework/SkinEditor/AddEditControlDlg.h"
#include "QSFramework/SkinEditor/SkinEditorSkin.h"
#include "tests/QSFramework/SkinEditor/EditorDialogProbe.h"
#include "tests/Support/EditorKit.h"
#include "tests/Support/NotificationRecorder.h"

namespace AddEditControlDlgTests {

using EditorDialogProbe::AddEditorDescriptorCopy;
using EditorDialogProbe::ChildEdit;
using EditorDialogProbe::Wide;

// Marks that Initialize has not run, so a dialog that was never initialized cannot be mistaken for
// one that succeeded or failed.
constexpr QS::Result kNotRun = 0x12345;
constexpr QS::Result kFail = QS::QS_E_FAIL;

// A global because Open hands back only the dialog, which leaves the result of Initialize no other
// way to the test. It holds the latest call only, so it has to be reset before an opening whose
// result is read.
QS::Result gProbeInitResult = kNotRun;

// Behaves as the real dialog does, since the base result is returned unchanged and merely copied
// on the way. The inherited constructors let LControl::Create build it from a descriptor copy.
class ProbeAddEditControlDlg : public QS::LAddEditControlDlg {
public:
    using QS::LAddEditControlDlg::LAddEditControlDlg;

    QS::Result Initialize() override
    {
        gProbeInitResult = QS::LAddEditControlDlg::Initialize();
        return gProbeInitResult;
    }
};

// Builds the argument for SetExistingNames. Names go in one by one in the given order, and
// duplicates are not filtered out here.
QS::StringArrayT<QS::WChar, char> Names(const std::vector<std::u16string>& names)
{
    QS::StringArrayT<QS::WChar, char> array;
    for (const std::u16string& name : names)
        array.Add(Wide(name));
    return array;
}

// Copies by length instead of looking for a terminator, so a zero inside the text would not cut it
// short and hide a difference.
std::u16string Text(const QS::WString& text)
{
    return std::u16string(text.GetString(), static_cast<size_t>(text.GetLength()));
}

// Reads the items in index order, which lets callers check sorting as well as content. A missing
// object becomes an empty text instead of being skipped, so positions in the vector stay equal to
// list indexes.
std::vector<std::u16string> ItemTexts(QS::LListBox& list)
{
    std::vector<std::u16string> texts;
    for (uint32_t i = 0; i < list.GetItemCount(); ++i) {
        QS::RCPtr<QS::LTaggableObject> itemRCPtr = list.GetItemObjectAt(i);
        texts.push_back(itemRCPtr ? Text(itemRCPtr->ToString()) : u"");
    }
    return texts;
}

// The selected skin's text, empty when none is selected.
std::u16string SelectedText(QS::LListBox& list)
{
    // The caret can rest on an item that is not selected, for example after DeselectAll, so both
    // are asked. The test for a negative caret has to come first, because the cast would turn -1
    // into 4294967295.
    const int32_t caret = list.GetCaret();
    if (caret < 0 || !list.IsItemSelected(static_cast<uint32_t>(caret)))
        return u"";
    return Text(list.GetItemObjectAt(static_cast<uint32_t>(caret))->ToString());
}

// Besides the editor's and the test application's own classes, the program holds a class
// without control skins and one with the skins "Plain" and "Fancy"; both sort first.
class AddEditControlDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The global outlives the fixture, so a result left by an earlier test has to be wiped
        // before this one opens its dialog.
        gProbeInitResult = kNotRun;
        const QS::WString skinName(QSW("ProbeSkin"));
        mBareRCPtr = new QS::LControlDescriptor(QSW("Demo.Bare"), QSW("bare"), QS::WString(), skinName);
        mGadgetRCPtr = new QS::LControlDescriptor(QSW("Demo.Gadget"), QSW("gadget"), QS::WString(), skinName);
        // Plain is created before Fancy, the reverse of alphabetical order. Tests that expect
        // Fancy first therefore show that the dialog does not simply list skins in order of
        // creation.
        mPlainRCPtr = QS::CreateSkinDescriptor(QSW("Plain"), QSW("Demo.Gadget"), QS::WString(), QS::WString(),
                                               QS::WString());
        mFancyRCPtr = QS::CreateSkinDescriptor(QSW("Fancy"), QSW("Demo.Gadget"), QS::WString(), QS::WString(),
                                               QS::WString());
    }
    void TearDown() override
    {
        // The window and the descriptors are released before kit.Finish(). Left to the destructor
        // of the fixture, these references would still be held while Finish runs.
        mWindowRCPtr = nullptr;
        mBareRCPtr = nullptr;
        mGadgetRCPtr = nullptr;
        mPlainRCPtr = nullptr;
        mFancyRCPtr = nullptr;
        kit.Finish();
    }

    // Takes a descriptor name, so a test can open the document's layout or an altered copy
    // registered under another name. The window is kept in mWindowRCPtr, which serves one dialog
    // at a time: a test that opens several has to release it in between.
    QS::RCPtr<QS::LAddEditControlDlg> Open(std::u16string_view name = u"dialogAddEditChildControl")
    {
        return QS::CreateModalEditorDialog<QS::LAddEditControlDlg>(mWindowRCPtr, Wide(name));
    }
    // Serves tests that call Setup or SelectSkin without running the modal loop, where no button
    // has ended the dialog. With no window held, it just leaves the reference null, so a second
    // call changes nothing.
    void Close()
    {
        if (mWindowRCPtr)
            QS::CloseEditorWindow(mWindowRCPtr);
        mWindowRCPtr = nullptr;
    }

    // This and the next helpers take an LControl, so they accept both the dialog a test holds and
    // the LDialog that a modal script receives.
    QS::RCPtr<QS::LComboBox> Combo(QS::LControl& dialog)
    {
        return kit.FindAs<QS::LComboBox>(dialog, u"comboTextBoxControlClassName");
    }
    QS::RCPtr<QS::LListBox> Skins(QS::LControl& dialog) { return kit.FindAs<QS::LListBox>(dialog, u"listBoxSkinName"); }
    QS::RCPtr<QS::LTextBox> NameBox(QS::LControl& dialog)
    {
        return kit.FindAs<QS::LTextBox>(dialog, u"textBoxControlName");
    }
    // Expects a layout that has buttonOK, as the pointer found is used without a check. The
    // broken-layout test looks its children up with GetChild and tests for null instead.
    bool OKEnabled(QS::LControl& dialog) { return kit.FindAs<QS::LButton>(dialog, u"buttonOK")->IsEnabled(false); }

    // Declared ahead of the references so that it is destroyed after them.
    TestSupport::EditorKit kit;
    QS::RCPtr<QS::LRootWindow> mWindowRCPtr;
    QS::RCPtr<QS::LControlDescriptor> mBareRCPtr;
    QS::RCPtr<QS::LControlDescriptor> mGadgetRCPtr;
    QS::RCPtr<QS::LSkinDescriptor> mPlainRCPtr;
    QS::RCPtr<QS::LSkinDescriptor> mFancyRCPtr;
};

// --- Layout ----------------------------------------------------------------------------------

enum class ChildClass { ComboBox, TextBox, ListBox, Button };

// Pairs a child's name in the layout with the control class that the dialog has to find under that
// name.
struct LayoutRow {
    std::u16string_view child;
    ChildClass required;
};

// The children that Initialize cannot do without; the broken-layout test removes or replaces them
// row by row. The Cancel button is left out on purpose, since that test clicks it to end the modal
// loop of a dialog whose OK does nothing.
constexpr LayoutRow kLayout[] = {
    {u"comboTextBoxControlClassName", ChildClass::ComboBox},
    {u"textBoxControlName", ChildClass::TextBox},
    {u"listBoxSkinName", ChildClass::ListBox},
    {u"buttonOK", ChildClass::Button},
};

// A class derived from the required one passes too, and a null pointer gives false because
// dynamic_cast of null is null. The return after the switch is reached only by a value outside the
// enumeration.
bool IsOfClass(QS::LControl* control, ChildClass required)
{
    switch (required) {
    case ChildClass::ComboBox:
        return dynamic_cast<QS::LComboBox*>(control) != nullptr;
    case ChildClass::TextBox:
        return dynamic_cast<QS::LTextBox*>(control) != nullptr;
    case ChildClass::ListBox:
        return dynamic_cast<QS::LListBox*>(control) != nullptr;
    case ChildClass::Button:
        return dynamic_cast<QS::LButton*>(control) != nullptr;
    }
    return false;
}

// Opens a copy made with ChildEdit::None, so the children are those of the document's layout and
// the probe takes the dialog's place. What is checked after that is the state for adding, as Setup
// is not called.
TEST_F(AddEditControlDlgTest, DocumentLayoutBindsEveryChildAndStartsInAddState)
{
    AddEditorDescriptorCopy(u"dialogAddEditChildControl", u"dialogAddEditChildControlProbe",
                            &QS::LControl::Create<ProbeAddEditControlDlg>, ChildEdit::None, u"", u"");
    QS::RCPtr<QS::LAddEditControlDlg> dialogRCPtr = Open(u"dialogAddEditChildControlProbe");
    ASSERT_TRUE(dialogRCPtr);
    EXPECT_EQ(gProbeInitResult, QS::QS_S_OK);
    for (const LayoutRow& row : kLayout) {
        SCOPED_TRACE(std::string(row.child.begin(), row.child.end()));
        QS::RCPtr<QS::LControl> childRCPtr = kit.Find(*dialogRCPtr, row.child);
        ASSERT_TRUE(childRCPtr);
        // The parent has to be the dialog itself, not some container inside it.
        EXPECT_EQ(childRCPtr->GetParent().Get(), dialogRCPtr.Get());
        EXPECT_TRUE(IsOfClass(childRCPtr.Get(), row.required));
    }
    EXPECT_TRUE(kit.Find(*dialogRCPtr, u"buttonCancel"));

    // Every class in use, once each, ascending; the first one shown with its skins (here
    // none).
    QS::RCPtr<QS::LComboBox> comboRCPtr = Combo(*dialogRCPtr);
    ASSERT_TRUE(comboRCPtr->GetListBox());
    EXPECT_TRUE(comboRCPtr->HasTextBox());
    EXPECT_TRUE(comboRCPtr->mAddTypedText);
    const std::vector<std::u16string> classes = ItemTexts(*comboRCPtr->GetListBox());
    // Four is a lower bound, since the number of classes depends on the descriptors the program
    // holds. It is an ASSERT because the next lines index the vector.
    ASSERT_GE(classes.size(), 4u);
    EXPECT_EQ(classes[0], u"Demo.Bare");
    EXPECT_EQ(classes[1], u"Demo.Gadget");
    // The comparison is strict, so a repeated name fails here just as a misplaced one does.
    for (size_t i = 1; i < classes.size(); ++i)
        EXPECT_LT(classes[i - 1], classes[i]);
    EXPECT_NE(std::find(classes.begin(), classes.end(), u"Framework.Skinning.DialogAddEditChildControl"),
              classes.end());
    EXPECT_EQ(comboRCPtr->GetSelectedIndex(), 0);
    EXPECT_EQ(Text(comboRCPtr->GetLabelText()), u"Demo.Bare");
    EXPECT_EQ(Skins(*dialogRCPtr)->GetItemCount(), 0u);
    EXPECT_TRUE(NameBox(*dialogRCPtr)->GetLabelText().IsEmpty());
    // A class is already selected at this point, so the empty name alone has to keep OK disabled.
    EXPECT_FALSE(OKEnabled(*dialogRCPtr));
}

// Runs eight dialogs, four children times two edits, because a child of the wrong class has to
// fail in the same way as a missing one. A failed Initialize still leaves a dialog object, and the
// rest of the test checks that this object does nothing by accident.
TEST_F(AddEditControlDlgTest, LayoutWithoutARequiredChildFailsInitializeAndLeavesTheDialogInert)
{
    int32_t copy = 0;
    for (const LayoutRow& row : kLayout) {
        for (ChildEdit edit : {ChildEdit::Remove, ChildEdit::ReplaceWithLabel}) {
            SCOPED_TRACE(std::string(row.child.begin(), row.child.end()) +
                         (edit == ChildEdit::Remove ? " removed" : " a label"));
            // Every copy needs a descriptor name of its own. The counter runs from 0 to 7 and
            // gives the endings A to H.
            const std::u16string name =
                u"dialogAddEditChildControlBroken" + std::u16string(1, static_cast<char16_t>(u'A' + copy++));
            AddEditorDescriptorCopy(u"dialogAddEditChildControl", name, &QS::LControl::Create<ProbeAddEditControlDlg>,
                                    edit, row.child, u"labelControlName");
            // SetUp runs once for the whole test, so without this reset the failure of the
            // previous copy could stand in for the current one.
            gProbeInitResult = kNotRun;
            QS::RCPtr<QS::LAddEditControlDlg> dialogRCPtr = Open(name);
            ASSERT_TRUE(dialogRCPtr);
            EXPECT_EQ(gProbeInitResult, kFail);

            // Setup and SelectSkin need the bound children and report failure. SetExistingNames is
            // expected to succeed whichever child is missing.
            EXPECT_EQ(dialogRCPtr->Setup(Wide(u"Demo.Gadget"), Wide(u"gadget")), kFail);
            EXPECT_EQ(dialogRCPtr->SelectSkin(Wide(u"Plain")), kFail);
            EXPECT_EQ(dialogRCPtr->SetExistingNames(Names({u"gadget"})), QS::QS_S_OK);
            // These pointers may be null: each of the three children is removed in one copy and a
            // label in another. The checks below therefore run only for the children that this
            // copy still has.
            auto nameBoxRCPtr = QS::RCPtr<QS::LTextBox>::Downcast(dialogRCPtr->GetChild(QSW("textBoxControlName")));
            auto okRCPtr = QS::RCPtr<QS::LButton>::Downcast(dialogRCPtr->GetChild(QSW("buttonOK")));
            auto skinsRCPtr = QS::RCPtr<QS::LListBox>::Downcast(dialogRCPtr->GetChild(QSW("listBoxSkinName")));
            if (nameBoxRCPtr) {
                EXPECT_TRUE(nameBoxRCPtr->GetLabelText().IsEmpty());
            }
            if (skinsRCPtr) {
                EXPECT_EQ(skinsRCPtr->GetItemCount(), 0u);
            }

            // Fresh1 differs from the existing name and would be free in a complete dialog, yet OK
            // must stay disabled. The script clicks it all the same, and the Cancel result of
            // RunModal then proves that this click did not close the dialog.
            kit.ExpectModal(name, [&](QS::LDialog&, TestSupport::EditorKit& scriptKit) {
                if (nameBoxRCPtr)
                    scriptKit.TypeText(nameBoxRCPtr, u"Fresh1");
                if (okRCPtr) {
                    EXPECT_FALSE(okRCPtr->IsEnabled(false));
                    scriptKit.Click(okRCPtr);
                }
                scriptKit.Click(scriptKit.Find(*dialogRCPtr, u"buttonCancel"));
            });
            EXPECT_EQ(dialogRCPtr->RunModal(), QS::LDialog::kResultCancel);

            // The marker texts reveal whether a call writes to its arguments. GetClassAndName has
            // to fail and leave both alone, whereas GetSelectedSkin has to empty its argument and
            // return true, its answer when no skin is selected.
            QS::WString className(QSW("class")), controlName(QSW("name")), skinName(QSW("skin"));
            EXPECT_EQ(dialogRCPtr->GetClassAndName(className, controlName), kFail);
            EXPECT_EQ(Text(className), u"class");
            EXPECT_EQ(Text(controlName), u"name");
            EXPECT_TRUE(dialogRCPtr->GetSelectedSkin(skinName));
            EXPECT_TRUE(skinName.IsEmpty());
            dialogRCPtr = nullptr;
            Close();
        }
    }
}

// --- The name box and OK ---------------------------------------------------------------------

TEST_F(AddEditControlDlgTest, NameBoxTakesOnlyLettersAndDigits)
{
    struct Case {
        std::u16string_view typed;
        std::u16string_view shown;
    };
    const Case cases[] = {
        {u"-", u""}, {u"_", u""}, {u" ", u""}, {u"\u00e9", u""}, {u"a-b_c d\u00e9Z09", u"abcdZ09"},
    };
    QS::RCPtr<QS::LAddEditControlDlg> dialogRCPtr = Open();
    ASSERT_TRUE(dialogRCPtr);
    kit.ExpectModal(u"dialogAddEditChildControl", [&](QS::LDialog& dialog, TestSupport::EditorKit& scriptKit) {
        QS::RCPtr<QS::LTextBox> boxRCPtr = NameBox(dialog);
        for (const Case& c : cases) {
            // All cases share one box, so the text left by the previous case has to go first.
            scriptKit.ClearText(boxRCPtr);
            scriptKit.TypeText(boxRCPtr, c.typed);
            EXPECT_EQ(Text(boxRCPtr->GetLabelText()), c.shown) << "typed " << c.typed.size() << " units";
            // No sibling names are set in this test, so OK depends on whether any typed character
            // got through the filter.
            EXPECT_EQ(OKEnabled(dialog), !c.shown.empty());
        }
        scriptKit.Click(scriptKit.Find(dialog, u"buttonCancel"));
    });
    EXPECT_EQ(dialogRCPtr->RunModal(), QS::LDialog::kResultCancel);
}

// One action on the name box with the OK state expected straight after it. Look does nothing, and
// so checks the state as the script finds it; the text matters for Type only.
struct NameStep {
    enum Kind { Type, Clear, Look };
    Kind kind;
    std::u16string_view text;
    bool okEnabled;
};

// A sequence played on a single dialog. A Clear stands between two Type steps because the box
// keeps its text, and the last step has to leave OK enabled, since the test finishes by clicking
// it and expects kResultOK.
struct NameCase {
    const char* name;
    // Editing: the class and name given to Setup; adding when empty.
    std::u16string_view setupClass;
    std::u16string_view setupName;
    std::vector<NameStep> steps;
    // What OK then gives back, when OK is left enabled.
    std::u16string_view expectedName;
};

// Label1 and Button are the existing names in all cases. When adding, label1 and BUTTON are taken
// and Panel is free. When editing Label1, that name is on the list too, but belongs to the child
// itself, so both Label1 and label1 have to be accepted while Button is not.
TEST_F(AddEditControlDlgTest, OKFollowsTheNameAgainstTheSiblingsIgnoringCase)
{
    const NameCase cases[] = {
        {"adding: a sibling's name in other case is taken, a new one is free",
         u"",
         u"",
         {{NameStep::Look, u"", false},
          {NameStep::Type, u"label1", false},
          {NameStep::Clear, u"", false},
          {NameStep::Type, u"Panel", true},
          {NameStep::Clear, u"", false},
          {NameStep::Type, u"BUTTON", false},
          {NameStep::Clear, u"", false},
          {NameStep::Type, u"Panel", true}},
         u"Panel"},
        {"editing: the child's own name stays free, a sibling's is taken",
         u"Framework.Label",
         u"Label1",
         {{NameStep::Look, u"", true},
          {NameStep::Clear, u"", false},
          {NameStep::Type, u"Button", false},
          {NameStep::Clear, u"", false},
          {NameStep::Type, u"Label1", true}},
         u"Label1"},
        {"editing: a change of case of the own name is free",
         u"Framework.Label",
         u"Label1",
         {{NameStep::Clear, u"", false}, {NameStep::Type, u"label1", true}},
         u"label1"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        QS::RCPtr<QS::LAddEditControlDlg> dialogRCPtr = Open();
        ASSERT_TRUE(dialogRCPtr);
        if (!c.setupClass.empty()) {
            EXPECT_EQ(dialogRCPtr->Setup(Wide(c.setupClass), Wide(c.setupName)), QS::QS_S_OK);
            // Comes after Setup, because Setup fills the skin list for its class and a skin can be
            // selected only from that list.
            EXPECT_EQ(dialogRCPtr->SelectSkin(Wide(u"Skinning.Label")), QS::QS_S_OK);
        }
        // Set before the loop starts, so even a Look step sees OK judged with both names known.
        dialogRCPtr->SetExistingNames(Names({u"Label1", u"Button"}));
        kit.ExpectModal(u"dialogAddEditChildControl", [&](QS::LDialog& dialog, TestSupport::EditorKit& scriptKit) {
            QS::RCPtr<QS::LTextBox> boxRCPtr = NameBox(dialog);
            for (size_t i = 0; i < c.steps.size(); ++i) {
                const NameStep& step = c.steps[i];
                SCOPED_TRACE("step " + std::to_string(i));
                if (step.kind == NameStep::Type)
                    scriptKit.TypeText(boxRCPtr, step.text);
                else if (step.kind == NameStep::Clear)
                    scriptKit.ClearText(boxRCPtr);
                EXPECT_EQ(OKEnabled(dialog), step.okEnabled);
            }
            scriptKit.Click(scriptKit.Find(dialog, u"buttonOK"));
        });
        EXPECT_EQ(dialogRCPtr->RunModal(), QS::LDialog::kResultOK);
        QS::WString className, controlName, skinName;
        EXPECT_EQ(dialogRCPtr->GetClassAndName(className, controlName), QS::QS_S_OK);
        EXPECT_EQ(Text(controlName), c.expectedName);
        // When adding, the script chooses neither class nor skin, so only the name has a known
        // expected value.
        if (!c.setupClass.empty()) {
            EXPECT_EQ(Text(className), c.setupClass);
            EXPECT_FALSE(dialogRCPtr->GetSelectedSkin(skinName));
            EXPECT_EQ(Text(skinName), u"Skinning.Label");
        }
        dialogRCPtr = nullptr;
        mWindowRCPtr = nullptr;
    }
}

// --- Closing with OK -------------------------------------------------------------------------

struct ClosingCase {
    // Shown through SCOPED_TRACE, so a failure in the shared loop names its case.
    const char* name;
    // Runs inside the modal loop before OK is clicked.
    std::function<void(QS::LAddEditControlDlg&, TestSupport::EditorKit&)> act;
    // Whether the click on OK is expected to close the dialog. The three texts below are compared
    // only then, so refused cases leave them empty.
    bool accepted;
    std::u16string_view expectedClass;
    std::u16string_view expectedName;
    std::u16string_view expectedSkin;
};

// OK is expected to be enabled before the click in every case, including those that are refused.
// The refusal therefore has to come from the check made at closing, not from a disabled button.
TEST_F(AddEditControlDlgTest, ClosingWithOKChecksClassNameAndSkin)
{
    // These two lambdas return plain LControl references, which is what the kit's input calls
    // take. The cases capture them by reference and so must not outlive this test body.
    auto combo = [](QS::LControl& dialog, TestSupport::EditorKit& k) {
        return k.Find(dialog, u"comboTextBoxControlClassName");
    };
    auto nameBox = [](QS::LControl& dialog, TestSupport::EditorKit& k) {
        return k.Find(dialog, u"textBoxControlName");
    };
    const ClosingCase cases[] = {
        {"a class without skins closes with an empty skin",
         [&](QS::LAddEditControlDlg& d, TestSupport::EditorKit& k) {
             k.PickItem(combo(d, k), u"Demo.Bare");
             k.TypeText(nameBox(d, k), u"Bare1");
         },
         true, u"Demo.Bare", u"Bare1", u""},
        {"a class with skins closes with the selected skin",
         [&](QS::LAddEditControlDlg& d, TestSupport::EditorKit& k) {
             k.PickItem(combo(d, k), u"Demo.Gadget");
             k.PickItem(k.Find(d, u"listBoxSkinName"), u"Plain");
             k.TypeText(nameBox(d, k), u"Gadget1");
         },
         true, u"Demo.Gadget", u"Gadget1", u"Plain"},
        {"a class with skins and no skin selected is refused",
         [&](QS::LAddEditControlDlg& d, TestSupport::EditorKit& k) {
             k.PickItem(combo(d, k), u"Demo.Gadget");
             // Picking Demo.Gadget selects its first skin, so the state without a selection has to
             // be produced by hand.
             k.FindAs<QS::LListBox>(d, u"listBoxSkinName")->DeselectAll();
             k.TypeText(nameBox(d, k), u"Gadget1");
         },
         false, u"", u"", u""},
        {"a typed class joins the list and closes",
         [&](QS::LAddEditControlDlg& d, TestSupport::EditorKit& k) {
             // The box opens showing the first class, so it is emptied before typing. The Enter
             // that follows is what makes the typed text a list entry.
             k.ClearText(combo(d, k));
             k.TypeAndEnter(combo(d, k), u"MyClass");
             k.TypeText(nameBox(d, k), u"Thing");
         },
         true, u"MyClass", u"Thing", u""},
        {"a typed class holding a colon is refused",
         [&](QS::LAddEditControlDlg& d, TestSupport::EditorKit& k) {
             k.ClearText(combo(d, k));
             k.TypeAndEnter(combo(d, k), u"My:Class");
             // Joined the list and shown: only the colon stands in the way.
             auto comboRCPtr = k.FindAs<QS::LComboBox>(d, u"comboTextBoxControlClassName");
             EXPECT_EQ(Text(comboRCPtr->GetLabelText()), u"My:Class");
             EXPECT_EQ(comboRCPtr->GetSelectedIndex(),
                       static_cast<int32_t>(comboRCPtr->GetListBox()->GetItemCount()) - 1);
             k.TypeText(nameBox(d, k), u"Thing");
         },
         false, u"", u"", u""},
        {"a name that became a sibling's after it was typed is refused",
         [&](QS::LAddEditControlDlg& d, TestSupport::EditorKit& k) {
             k.PickItem(combo(d, k), u"Demo.Bare");
             k.TypeText(nameBox(d, k), u"Panel");
             // Replaces the sibling list after Panel was accepted. OK remains enabled, as the
             // common check below confirms, so only the comparison at closing can find that panel
             // and Panel clash.
             d.SetExistingNames(Names({u"panel"}));
         },
         false, u"", u"", u""},
    };
    for (const ClosingCase& c : cases) {
        SCOPED_TRACE(c.name);
        QS::RCPtr<QS::LAddEditControlDlg> dialogRCPtr = Open();
        ASSERT_TRUE(dialogRCPtr);
        // RunModal reports its result only after the loop has ended. The recorded notification
        // tells the script, still inside the loop, whether OK closed the dialog.
        auto recorderRCPtr = TestSupport::NotificationRecorder::Create();
        recorderRCPtr->Listen(QS::NotificationDistributorRCPtr(dialogRCPtr.Get()), {QSW("NID_DIALOG_CLOSED")});
        kit.ExpectModal(u"dialogAddEditChildControl", [&](QS::LDialog& dialog, TestSupport::EditorKit& scriptKit) {
            // The dialog passed in is the one opened above, so the cast to its class holds.
            auto& childDialog = static_cast<QS::LAddEditControlDlg&>(dialog);
            c.act(childDialog, scriptKit);
            EXPECT_TRUE(OKEnabled(dialog));
            scriptKit.Click(scriptKit.Find(dialog, u"buttonOK"));
            EXPECT_EQ(recorderRCPtr->Ids().size(), c.accepted ? 1u : 0u);
            // After a refusal the dialog is still open, and RunModal would not return without this
            // Cancel.
            if (recorderRCPtr->Ids().empty())
                scriptKit.Click(scriptKit.Find(dialog, u"buttonCancel"));
        });
        EXPECT_EQ(dialogRCPtr->RunModal(), c.accepted ? QS::LDialog::kResultOK : QS::LDialog::kResultCancel);
        recorderRCPtr->StopListening();
        if (c.accepted) {
            QS::WString className, controlName, skinName;
            EXPECT_EQ(dialogRCPtr->GetClassAndName(className, controlName), QS::QS_S_OK);
            EXPECT_EQ(Text(className), c.expectedClass);
            EXPECT_EQ(Text(controlName), c.expectedName);
            // GetSelectedSkin returns true when there is no skin, so its result has to equal the
            // emptiness of the expected text: true for Demo.Bare, false for Demo.Gadget with
            // Plain.
            EXPECT_EQ(dialogRCPtr->GetSelectedSkin(skinName), c.expectedSkin.empty());
            EXPECT_EQ(Text(skinName), c.expectedSkin);
        }
        dialogRCPtr = nullptr;
        mWindowRCPtr = nullptr;
    }
}

// A change of class has to rebuild the skin list and select its first entry again. Plain is picked
// before leaving Demo.Gadget, so finding Fancy selected on return shows that the earlier choice is
// not remembered.
TEST_F(AddEditControlDlgTest, PickingAClassShowsItsSkinsWithTheFirstSelected)
{
    QS::RCPtr<QS::LAddEditControlDlg> dialogRCPtr = Open();
    ASSERT_TRUE(dialogRCPtr);
    kit.ExpectModal(u"dialogAddEditChildControl", [&](QS::LDialog& dialog, TestSupport::EditorKit& scriptKit) {
        QS::RCPtr<QS::LListBox> skinsRCPtr = Skins(dialog);
        scriptKit.PickItem(Combo(dialog), u"Demo.Gadget");
        EXPECT_EQ(ItemTexts(*skinsRCPtr), (std::vector<std::u16string>{u"Fancy", u"Plain"}));
        EXPECT_EQ(SelectedText(*skinsRCPtr), u"Fancy");
        scriptKit.PickItem(skinsRCPtr, u"Plain");
        scriptKit.PickItem(Combo(dialog), u"Demo.Bare");
        EXPECT_EQ(skinsRCPtr->GetItemCount(), 0u);
        scriptKit.PickItem(Combo(dialog), u"Demo.Gadget");
        EXPECT_EQ(SelectedText(*skinsRCPtr), u"Fancy");
        scriptKit.Click(scriptKit.Find(dialog, u"buttonCancel"));
    });
    EXPECT_EQ(dialogRCPtr->RunModal(), QS::LDialog::kResultCancel);
}

// --- Set-up and skin selection ---------------------------------------------------------------

TEST_F(AddEditControlDlgTest, SetupSelectsOrAppendsTheClassAndShowsTheName)
{
    struct Case {
        const char* name;
        std::u16string_view className;
        std::u16string_view controlName;
        QS::Result result;
        // Whether the class has to appear as a new entry, which raises the item count by one.
        bool appended;
        std::vector<std::u16string> skins;
    };
    const Case cases[] = {
        {"a listed class", u"Demo.Gadget", u"gadget", QS::QS_S_OK, false, {u"Fancy", u"Plain"}},
        {"an unknown class is appended", u"Demo.Unknown", u"thing", QS::QS_S_OK, true, {}},
        {"an empty class", u"", u"thing", kFail, false, {}},
        {"an empty name", u"Demo.Gadget", u"", kFail, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QS::RCPtr<QS::LAddEditControlDlg> dialogRCPtr = Open();
        ASSERT_TRUE(dialogRCPtr);
        QS::RCPtr<QS::LComboBox> comboRCPtr = Combo(*dialogRCPtr);
        // The number of classes depends on the program's descriptors, so the test keeps the count
        // and the text from before Setup and checks the difference.
        const uint32_t countBefore = comboRCPtr->GetListBox()->GetItemCount();
        const std::u16string classBefore = Text(comboRCPtr->GetLabelText());

        EXPECT_EQ(dialogRCPtr->Setup(Wide(c.className), Wide(c.controlName)), c.result);
        // The title is set in every case.
        EXPECT_EQ(Text(dialogRCPtr->GetLabelText()), u"Add or Edit Child Control");
        const uint32_t count = comboRCPtr->GetListBox()->GetItemCount();
        EXPECT_EQ(count, countBefore + (c.appended ? 1u : 0u));
        if (c.result == QS::QS_S_OK) {
            EXPECT_EQ(Text(comboRCPtr->GetLabelText()), c.className);
            // An appended class goes to the last index and is not sorted in: Demo.Unknown ends up
            // behind the Framework classes although it would sort before them.
            if (c.appended) {
                EXPECT_EQ(comboRCPtr->GetSelectedIndex(), static_cast<int32_t>(count) - 1);
            }
            EXPECT_EQ(ItemTexts(*Skins(*dialogRCPtr)), c.skins);
            EXPECT_EQ(Text(NameBox(*dialogRCPtr)->GetLabelText()), c.controlName);
            EXPECT_TRUE(OKEnabled(*dialogRCPtr));
        } else {
            // A refused Setup has to leave the shown class alone even when only the name was at
            // fault. Both arguments therefore have to be checked before either reaches a control.
            EXPECT_EQ(Text(comboRCPtr->GetLabelText()), classBefore);
            EXPECT_TRUE(NameBox(*dialogRCPtr)->GetLabelText().IsEmpty());
            EXPECT_FALSE(OKEnabled(*dialogRCPtr));
        }
        dialogRCPtr = nullptr;
        Close();
    }
}

// An empty name returns 1 and keeps the current selection, and a listed name returns 0 and is
// selected. Any other name fails and puts the selection back on the first skin. Matching respects
// case: with Plain selected, asking for plain fails and leaves Fancy.
TEST_F(AddEditControlDlgTest, SelectSkinAnswersOneZeroOrFailure)
{
    struct Case {
        std::u16string_view skin;
        QS::Result result;
        std::u16string_view selected;
    };
    // In order, on one dialog.
    const Case cases[] = {
        {u"", 1, u"Fancy"},       {u"Plain", 0, u"Plain"}, {u"", 1, u"Plain"},
        {u"plain", kFail, u"Fancy"}, {u"Plain", 0, u"Plain"}, {u"Nope", kFail, u"Fancy"},
    };
    QS::RCPtr<QS::LAddEditControlDlg> dialogRCPtr = Open();
    ASSERT_TRUE(dialogRCPtr);
    ASSERT_EQ(dialogRCPtr->Setup(Wide(u"Demo.Gadget"), Wide(u"gadget")), QS::QS_S_OK);
    // The steps share one dialog because an empty name depends on what came before: it gives Fancy
    // at the start, but Plain once Plain has been selected.
    for (const Case& c : cases) {
        EXPECT_EQ(dialogRCPtr->SelectSkin(Wide(c.skin)), c.result) << std::string(c.skin.begin(), c.skin.end());
        EXPECT_EQ(SelectedText(*Skins(*dialogRCPtr)), c.selected);
        QS::WString skinName;
        // False means that a skin is selected. That holds after a failed SelectSkin too, because
        // the fallback to Fancy leaves a selection behind.
        EXPECT_FALSE(dialogRCPtr->GetSelectedSkin(skinName));
        EXPECT_EQ(Text(skinName), c.selected);
    }
    dialogRCPtr = nullptr;
    Close();
}

} // namespace AddEditControlDlgTests
