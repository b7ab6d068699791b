// The members of the standard controls that the application builds with them: item
// records and item storage of the lists, string tag arrays, the notification dispatch
// and unregistration chains, the combo box's items and selection, the drop-down parts,
// look names and the values of freshly made controls.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/Look.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ControlBase/SkinModelRegistries.h"
#include "QSFramework/Controls/CheckedComboBox.h"
#include "QSFramework/Controls/CheckedListBox.h"
#include "QSFramework/Controls/ComboBox.h"
#include "QSFramework/Controls/ComboSlider.h"
#include "QSFramework/Controls/ComboView.h"
#include "QSFramework/Controls/Dialog.h"
#include "QSFramework/Controls/ListBox.h"
#include "QSFramework/Controls/NumericUpDown.h"
#include "QSFramework/Controls/Panel.h"
#include "QSFramework/Controls/PopupMenu.h"
#include "QSFramework/Controls/ScrollView.h"
#include "QSFramework/Controls/Splitter.h"
#include "QSFramework/Controls/StatusBar.h"
#include "QSFramework/Controls/StringTagArray.h"
#include "QSFramework/Controls/TreeView.h"
#include "QSFramework/Notification/Notification.h"
#include "QSFramework/ObjectBase/Wrappers.h"
#include "QSFramework/Utilities/Graphics/Bitmap.h"
#include "tests/Support/NotificationRecorder.h"
#include "tests/Support/SkinBuilder.h"
#include "tests/Support/TestApplication.h"
#include "tests/Support/TestText.h"

namespace QS {
namespace StandardControlMembersTests {

using TestSupport::ControlSpec;
using TestSupport::FixedLayout;
using TestSupport::NotificationRecorder;

using TestSupport::Utf8;
using TestSupport::Wide;

// Turns plain literals into the string array that the controls take, one element for each text and
// in the same order.
StringArrayT<WChar, char> Texts(std::initializer_list<const char*> texts)
{
    StringArrayT<WChar, char> array;
    for (const char* text : texts)
        array.Add(Wide(text));
    return array;
}

std::vector<std::string> ItemTexts(LListBox& list)
{
    std::vector<std::string> texts;
    for (uint32_t i = 0; i < list.GetItemCount(); ++i) {
        const RCPtr<LTaggableObject> objectRCPtr = list.GetItemObjectAt(i);
        texts.push_back(objectRCPtr ? Utf8(objectRCPtr->ToString()) : "<none>");
    }
    return texts;
}

// A combo box that hears one probe notification in its own handler table and in the
// drop-down control's, and keeps every ShowDropDown it is asked for.
class LProbeCombo : public LComboBox {
public:
    using LComboBox::LComboBox;
    using ComboHandler = LNotificationHandler<LComboBox>::Handler;
    using DropDownHandler = LNotificationHandler<LDropDownControl>::Handler;

    // The base runs first because the probe needs the list box it finds. Both tables register for
    // the same id from the same sender, so the order in which the two handlers hear it, and
    // whether the second hears it at all, is decided by the dispatch chain alone. The casts are
    // needed because the tables store member pointers of LComboBox and LDropDownControl.
    Result Initialize() override
    {
        const Result result = LComboBox::Initialize();
        if (mListBoxRCPtr) {
            mComboBoxHandlerRCPtr->RegisterForNotification(static_cast<ComboHandler>(&LProbeCombo::OnComboProbe),
                                                           mListBoxRCPtr, QSW("NID_PROBE"), 0);
            mDropDownHandlerRCPtr->RegisterForNotification(
                static_cast<DropDownHandler>(&LProbeCombo::OnDropDownProbe), mListBoxRCPtr, QSW("NID_PROBE"), 0);
        }
        return result;
    }
    // Still being made: nothing of the chain may take it.
    int32_t OnInitialized() override
    {
        // Sent before the base's OnInitialized has run. The dispatch test expects heard to be
        // empty right after the combo is made, so this probe must not reach either handler.
        if (mListBoxRCPtr)
            mListBoxRCPtr->Distribute(LNotification::Create(QSW("NID_PROBE")));
        return LComboBox::OnInitialized();
    }
    // Noted before the base acts, so requests that fail and calls the base makes through the
    // virtual method are kept too, in the order they came.
    Result ShowDropDown(bool show) override
    {
        shows.push_back(show);
        return LComboBox::ShowDropDown(show);
    }
    // Asks both tables and is true when either still has the entry. A false answer therefore
    // proves that both are gone, while a true one does not say which of them is left. The handlers
    // found are not used.
    bool HasProbeEntries() const
    {
        ComboHandler comboHandler = nullptr;
        DropDownHandler dropDownHandler = nullptr;
        return mComboBoxHandlerRCPtr->FindHandler(mListBoxRCPtr.Get(), QSW("NID_PROBE"), comboHandler) ||
               mDropDownHandlerRCPtr->FindHandler(mListBoxRCPtr.Get(), QSW("NID_PROBE"), dropDownHandler);
    }

    std::vector<std::string> heard;
    // The combo table's answer to the probe. The default passes it on to the drop-down control's
    // table; a test sets 1 to end it in the combo's.
    NHRESULT comboAnswer = NH_FORWARD_TO_BASE;
    std::vector<bool> shows;

private:
    NHRESULT OnComboProbe(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&)
    {
        heard.push_back("combo");
        return comboAnswer;
    }
    // Forwards as well, so the probe would go on to the control base after this.
    NHRESULT OnDropDownProbe(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&)
    {
        heard.push_back("drop-down");
        return NH_FORWARD_TO_BASE;
    }
};

// Gives each test its own factory, application and window. The class names registered here are the
// ones the tests hand to MakeInMain, so a further control class has to be registered in SetUp
// before a test can build it from a descriptor.
class StandardControlMembersTest : public testing::Test {
protected:
    void SetUp() override
    {
        mFactoryRCPtr = LControlFactory::Create(WString(QSW("Test")));
        mFactoryRCPtr->RegisterControlClass(WString(QSW("Framework.Panel")), &LControl::Create<LPanel>);
        mFactoryRCPtr->RegisterControlClass(WString(QSW("Framework.ScrollView")), &LControl::Create<LScrollView>);
        mFactoryRCPtr->RegisterControlClass(WString(QSW("Framework.ListBox")), &LControl::Create<LListBox>);
        mFactoryRCPtr->RegisterControlClass(WString(QSW("Framework.ComboBox")), &LControl::Create<LComboBox>);
        mFactoryRCPtr->RegisterControlClass(WString(QSW("Framework.ComboView")), &LControl::Create<LComboView>);
        mFactoryRCPtr->RegisterControlClass(WString(QSW("Framework.ComboSlider")), &LControl::Create<LComboSlider>);
        // The probe has a name of its own beside the plain combo box, so a test can choose either:
        // the probe to watch the calls, the plain class to see the control unchanged.
        mFactoryRCPtr->RegisterControlClass(WString(QSW("Test.ProbeCombo")), &LControl::Create<LProbeCombo>);
        mAppRCPtr = new TestSupport::TestApplication(mFactoryRCPtr);
        mWindow = &mAppRCPtr->OpenWindow();
    }
    // The order matters: the controls go first, then the application, then the factory, and only
    // then are the registries looked at. A control or descriptor that something still holds would
    // show up there as an entry left over, so a test must not keep one beyond its own body.
    void TearDown() override
    {
        mMainRCPtr = nullptr;
        mWindow->rootRCPtr->SetRootControl(nullptr);
        mAppRCPtr = nullptr;
        mFactoryRCPtr = nullptr;
        EXPECT_TRUE(SkinModelRegistriesAreEmpty()) << DescribeSkinModelRegistries();
    }

    // A panel filling the window with the control as its child "control"; the part (when
    // named) lies under the control. The control, laid out.
    RCPtr<LControl> MakeInMain(const WChar* className, const WChar* partClass, const WChar* partName)
    {
        // The control is 100 x 20 and its part starts at y = 20 in the control's own coordinates,
        // so the part hangs directly below it and is 60 high, as a drop-down does.
        ControlSpec controlSpec = ControlSpec(className, QSW("control")).Layout(FixedLayout(10, 10, 100, 20));
        // Without a part class the control is built bare, which is how the tests get a combo whose
        // part is missing.
        if (partClass != nullptr)
            controlSpec.Child(ControlSpec(partClass, partName).Layout(FixedLayout(0, 20, 100, 60)));
        const RCPtr<LControlDescriptor> mainDescriptorRCPtr = ControlSpec(QSW("Framework.Panel"), QSW("main"))
                                                                  .Layout(FixedLayout(0, 0, 300, 200))
                                                                  .Child(controlSpec)
                                                                  .Build();
        // Writes the new panel into mMainRCPtr, so a second call in the same test lets go of the
        // earlier panel. A test that still needs a control from the earlier call has to hold its
        // own reference.
        mFactoryRCPtr->CreateControl(mMainRCPtr, mainDescriptorRCPtr, mWindow->rootRCPtr);
        if (!mMainRCPtr)
            return nullptr;
        mWindow->rootRCPtr->SetRootControl(mMainRCPtr);
        // The layouts run here so that the part has its area before a test asks whether the
        // drop-down is open: a part without an area does not count as open.
        mWindow->rootRCPtr->ProcessPendingLayouts(1000);
        return mMainRCPtr->GetChild(QSW("control"));
    }

    // Builds the probe combo with a list box and fills it. Null when the control could not be made
    // or is not a probe combo, so callers assert the result first.
    RCPtr<LProbeCombo> MakeCombo(std::initializer_list<const char*> items)
    {
        RCPtr<LProbeCombo> comboRCPtr =
            RCPtr<LProbeCombo>::Downcast(MakeInMain(QSW("Test.ProbeCombo"), QSW("Framework.ListBox"), QSW("listBox")));
        if (comboRCPtr) {
            comboRCPtr->SetItemTexts(Texts(items));
            // Forgets whatever the filling asked for, so that shows holds just the requests made
            // by the test itself.
            comboRCPtr->shows.clear();
        }
        return comboRCPtr;
    }

    RCPtr<LControlFactory> mFactoryRCPtr;
    RCPtr<TestSupport::TestApplication> mAppRCPtr;
    // Borrowed from the application, not owned. TearDown uses it a last time before it releases
    // the application.
    TestSupport::TestWindow* mWindow = nullptr;
    RCPtr<LControl> mMainRCPtr;
};

// --- String tag arrays and item records ----------------------------------------------------

TEST(StringTagArray, EveryTextBecomesAStringValueInOrderInAnUnnamedArray)
{
    struct Case {
        const char* name;
        std::initializer_list<const char*> texts;
    };
    const Case kCases[] = {
        {"no texts", {}},
        {"one text", {"44100"}},
        {"an empty text keeps its place", {"a", "", "b"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const RCPtr<ItemObjectArray> arrayRCPtr = CreateStringTagArray(Texts(c.texts));
        ASSERT_TRUE(arrayRCPtr);
        // The name has to start empty because a combo box takes the array's name as the text of
        // the item to select; a name left in by accident could select something.
        EXPECT_EQ(Utf8(arrayRCPtr->ToString()), "");
        ASSERT_EQ(arrayRCPtr->GetCount(), c.texts.size());
        uint32_t i = 0;
        for (const char* text : c.texts) {
            const RCPtr<LTaggableObject>& elementRCPtr = (*arrayRCPtr)[i++];
            // The concrete type is checked, not just the text, since ToString alone would also
            // pass for another taggable object that prints the same.
            ASSERT_NE(dynamic_cast<LTaggableString*>(elementRCPtr.Get()), nullptr);
            EXPECT_EQ(Utf8(elementRCPtr->ToString()), text);
        }
    }
}

// Notes how many references its icon still had when it went.
class LIconWatcher : public LTaggableObject {
public:
    // Holds the icon by plain pointer on purpose: a counted one would add to the number it is
    // meant to report. The icon and the counter therefore have to outlive the watcher, as they do
    // in the test below, where both are declared outside the inner block.
    LIconWatcher(const LBitmap* icon, int32_t* iconReferences) : mIcon(icon), mIconReferences(iconReferences) {}
    // Runs when the last reference to the watcher goes, which is the moment a record releases its
    // object.
    ~LIconWatcher() override { *mIconReferences = mIcon->GetRefCount(); }

private:
    const LBitmap* mIcon;
    int32_t* mIconReferences;
};

TEST(ItemRecords, NewRecordsAreAllZeroAndARecordReleasesItsIconBeforeItsObject)
{
    const LListBox::ItemEntry plain;
    EXPECT_FALSE(plain.object);
    EXPECT_EQ(plain.selectionValue, 0.0);
    EXPECT_FALSE(plain.alternate || plain.separator || plain.hidden);
    const LCheckedListBox::CheckedItemEntry checked;
    EXPECT_FALSE(checked.object || checked.icon);
    EXPECT_EQ(checked.selectionValue, 0.0);
    EXPECT_FALSE(checked.alternate || checked.separator || checked.hidden || checked.checked);

    const RCPtr<LBitmap> iconRCPtr = LBitmap::CreateFilledBitmap({2, 2}, Color());
    ASSERT_TRUE(iconRCPtr);
    // No reference count can be -1, so a watcher that was not destroyed would fail the check at
    // the end.
    int32_t iconReferencesAtObjectRelease = -1;
    {
        LCheckedListBox::CheckedItemEntry record;
        record.icon = iconRCPtr;
        // The watcher is held by the record, and by the copy made next, so it lives until the
        // second of the two is destroyed.
        record.object = new LIconWatcher(iconRCPtr.Get(), &iconReferencesAtObjectRelease);
        LCheckedListBox::CheckedItemEntry copy = record;
        EXPECT_EQ(copy.icon.Get(), iconRCPtr.Get());
        // The three are the test's own pointer, the record and its copy.
        EXPECT_EQ(iconRCPtr->GetRefCount(), 3) << "a copy shares the icon";
    }
    // The copy goes first and leaves two references to the icon. The record then releases its
    // icon, which leaves one, and after that its object, whose destructor reads the count. The
    // other order would read 2.
    EXPECT_EQ(iconReferencesAtObjectRelease, 1) << "only the test still held the icon";
}

// --- Item storage ----------------------------------------------------------------------------

struct ListMaker {
    // One row for each list class, made through the base pointer. The same checks then run against
    // whatever records the class keeps, by way of its overrides.
    const char* name;
    std::function<RCPtr<LListBox>()> make;
};

// The lists are made without a parent, an application or a window, so the storage calls tested
// with them must work on a bare control.
const ListMaker kListMakers[] = {
    {"list box", [] { return RCPtr<LListBox>(new LListBox(nullptr, WString(QSW("list")))); }},
    {"checked list box", [] { return RCPtr<LListBox>(new LCheckedListBox(nullptr, WString(QSW("list")))); }},
    {"tree view", [] { return RCPtr<LListBox>(new LTreeView(nullptr, WString(QSW("list")))); }},
};

TEST(ListItemStorage, CountsTextsAndObjectsGoThroughTheClassRecords)
{
    for (const ListMaker& maker : kListMakers) {
        SCOPED_TRACE(maker.name);
        RCPtr<LListBox> listRCPtr = maker.make();
        EXPECT_EQ(listRCPtr->GetItemCount(), 0u);
        // QS_S_FALSE is a success that changed nothing, unlike QS_S_OK for a removal that took
        // place.
        EXPECT_EQ(listRCPtr->RemoveAllItems(), QS_S_FALSE) << "an empty list";

        EXPECT_EQ(listRCPtr->SetItemCount(3), 3);
        EXPECT_EQ(ItemTexts(*listRCPtr), (std::vector<std::string>{"<none>", "<none>", "<none>"}));

        // Replaces the three empty items instead of adding to them: four texts leave four items,
        // not seven.
        EXPECT_EQ(listRCPtr->SetItemTexts(Texts({"a", "b", "c", "d"})), QS_S_OK);
        EXPECT_EQ(ItemTexts(*listRCPtr), (std::vector<std::string>{"a", "b", "c", "d"}));
        // Goes one step past the last item on purpose: index 4 of four items also counts as
        // selectable, so IsItemSelectable is no test for a valid index.
        for (uint32_t i = 0; i < 5; ++i)
            EXPECT_TRUE(listRCPtr->IsItemSelectable(i)) << i;
        // A null array is refused and the list keeps its four items, whereas an array without
        // elements, further down, is accepted and empties it.
        EXPECT_EQ(listRCPtr->SetItems(nullptr), QS_E_INVALIDARG);
        EXPECT_EQ(listRCPtr->GetItemCount(), 4u);

        EXPECT_EQ(listRCPtr->SetItemCount(2), 2) << "cut from the end";
        EXPECT_EQ(ItemTexts(*listRCPtr), (std::vector<std::string>{"a", "b"}));

        EXPECT_EQ(listRCPtr->SetItemTexts(Texts({})), QS_S_OK);
        EXPECT_EQ(listRCPtr->GetItemCount(), 0u) << "an empty list of texts removes every item";
    }
}

TEST(ListItemStorage, RemoveItemsTakesARangeOrRefusesOnePastTheEnd)
{
    struct Case {
        const char* name;
        uint32_t start;
        uint32_t count;
        Result result;
        std::vector<std::string> left;
    };
    // With four items a range is accepted while start + count is at most 4: 2 + 2 reaches the end,
    // 3 + 2 = 5 is refused. A refused range is not shortened to what would fit; the list stays as
    // it was.
    const Case kCases[] = {
        {"nothing to remove", 1, 0, QS_S_FALSE, {"a", "b", "c", "d"}},
        {"the middle", 1, 2, QS_S_OK, {"a", "d"}},
        {"to the end", 2, 2, QS_S_OK, {"a", "b"}},
        {"one past the end", 3, 2, QS_E_INVALIDARG, {"a", "b", "c", "d"}},
        {"a start past the end", 5, 1, QS_E_INVALIDARG, {"a", "b", "c", "d"}},
    };
    for (const ListMaker& maker : kListMakers) {
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(maker.name) + ": " + c.name);
            // Made afresh for each case, since a removal would change the list the next case
            // starts from.
            RCPtr<LListBox> listRCPtr = maker.make();
            listRCPtr->SetItemTexts(Texts({"a", "b", "c", "d"}));
            EXPECT_EQ(listRCPtr->RemoveItems(c.start, c.count), c.result);
            EXPECT_EQ(ItemTexts(*listRCPtr), c.left);
        }
    }
}

TEST(ListItemStorage, RemovingSelectedItemsMovesTheAnchorAndCaretWithTheirItems)
{
    RCPtr<LListBox> listRCPtr(new LListBox(nullptr, WString(QSW("list"))));
    listRCPtr->SetItemTexts(Texts({"a", "b", "c", "d", "e"}));
    // Selects the items 3 to 4 with the anchor at 3 and the caret at 4. The call answers with 3
    // here, while the number of selected items is 2.
    EXPECT_EQ(listRCPtr->SetSelection(3, 4, true), 3);
    EXPECT_EQ(listRCPtr->GetSelectedCount(), 2);

    // Item 0 lies before both, so each index drops by one to stay on its item: the anchor from 3
    // to 2, the caret from 4 to 3.
    EXPECT_EQ(listRCPtr->RemoveItems(0, 1), QS_S_OK) << "above both";
    EXPECT_EQ(listRCPtr->GetAnchor(), 2);
    EXPECT_EQ(listRCPtr->GetCaret(), 3);
    EXPECT_TRUE(listRCPtr->IsItemSelected(2) && listRCPtr->IsItemSelected(3));

    // Four items are left, so a count of 3 cuts index 3, where the caret stands. The caret falls
    // back to 2, the last item there is, and the anchor's item is not touched.
    EXPECT_EQ(listRCPtr->SetItemCount(3), 3) << "the caret's item goes";
    EXPECT_EQ(listRCPtr->GetSelectedCount(), 1);
    EXPECT_EQ(listRCPtr->GetAnchor(), 2);
    EXPECT_EQ(listRCPtr->GetCaret(), 2);

    EXPECT_EQ(listRCPtr->RemoveAllItems(), QS_S_OK);
    EXPECT_EQ(listRCPtr->GetSelectedCount(), 0);
    // With no items left both go to -1, the same value a fresh list starts with.
    EXPECT_EQ(listRCPtr->GetAnchor(), -1);
    EXPECT_EQ(listRCPtr->GetCaret(), -1);
}

TEST(CheckedListItemStorage, InsertingARecordMovesTheOthersUpAndCountsAreKept)
{
    RCPtr<LCheckedListBox> listRCPtr(new LCheckedListBox(nullptr, WString(QSW("list"))));
    listRCPtr->SetItemTexts(Texts({"first", "second"}));
    // Gives each record something to be recognised by: the first a check, the second an icon and
    // the selection. If a shift lost a field or mixed up two records, one of the checks below
    // would show it.
    listRCPtr->GetCheckedItemEntry(0).checked = true;
    listRCPtr->GetCheckedItemEntry(1).icon = LBitmap::CreateFilledBitmap({1, 1}, Color());
    listRCPtr->SetSelection(1, -1, true);

    EXPECT_EQ(listRCPtr->InsertItemEntry(0), QS_S_OK);

    ASSERT_EQ(listRCPtr->GetItemCount(), 3u);
    // A reference into the list's own storage, so it is read before RemoveItemEntry moves the
    // records again.
    const LCheckedListBox::CheckedItemEntry& fresh = listRCPtr->GetCheckedItemEntry(0);
    EXPECT_FALSE(fresh.object || fresh.checked || fresh.icon);
    EXPECT_EQ(fresh.selectionValue, 0.0);
    EXPECT_EQ(ItemTexts(*listRCPtr), (std::vector<std::string>{"<none>", "first", "second"}));
    EXPECT_TRUE(listRCPtr->GetCheckedItemEntry(1).checked);
    EXPECT_TRUE(listRCPtr->GetCheckedItemEntry(2).icon);
    // The selection is kept as a value inside the record, so it moves from index 1 to 2 together
    // with the item.
    EXPECT_EQ(listRCPtr->GetCheckedItemEntry(2).selectionValue, 1.0);
    // The base accessor and the checked one hand out the same record. There is no second store
    // that could get out of step.
    EXPECT_EQ(&listRCPtr->GetItemEntry(2), &listRCPtr->GetCheckedItemEntry(2));

    EXPECT_EQ(listRCPtr->RemoveItemEntry(0), QS_S_OK);
    EXPECT_EQ(ItemTexts(*listRCPtr), (std::vector<std::string>{"first", "second"}));

    // SetItemCount counts the checks again; a check set by hand is counted then.
    listRCPtr->GetCheckedItemEntry(1).checked = true;
    // Both records are checked by now, yet the count is still 0 because writing the field goes
    // past the counter. The next SetItemCount finds two checks, and cutting the list to one item
    // leaves one.
    EXPECT_EQ(listRCPtr->GetCheckedCount(), 0);
    EXPECT_EQ(listRCPtr->SetItemCount(3), 3);
    EXPECT_EQ(listRCPtr->GetCheckedCount(), 2);
    EXPECT_EQ(listRCPtr->SetItemCount(1), 1);
    EXPECT_EQ(listRCPtr->GetCheckedCount(), 1);
}

// --- Dispatch and unregistration -------------------------------------------------------------

// Hears one probe notification from the control itself at the end of the chain, in the
// control base's own table.
template <class T>
class LChainProbe : public T {
public:
    // Has the parent and name signature that LControl::Create uses to make a control, so the probe
    // can be created like the class it wraps.
    LChainProbe(const RCPtr<LControl>& parentRCPtr, const WString& name) : T(parentRCPtr, name) {}
    // The class registers its own handlers first, then the probe is added to the table of LControl
    // with the control itself as the sender. The this-> is needed because T is a template
    // parameter, and the member would not be looked up in it otherwise.
    Result Initialize() override
    {
        const Result result = T::Initialize();
        this->mNotificationHandlerRCPtr->RegisterForNotification(
            static_cast<LNotificationHandler<LControl>::Handler>(&LChainProbe::OnProbe),
            NotificationDistributorRCPtr(this), QSW("NID_PROBE"), 0);
        return result;
    }
    int32_t heard = 0;

private:
    NHRESULT OnProbe(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&)
    {
        ++heard;
        // Still forwards, so the probe changes nothing about the chain it listens to.
        return NH_FORWARD_TO_BASE;
    }
};

// A plain function for each class, so the case table can store its address. The cast is not
// checked: T has to be the class the control was created with.
template <class T>
int32_t HeardBy(const RCPtr<LControl>& controlRCPtr)
{
    return static_cast<LChainProbe<T>&>(*controlRCPtr).heard;
}

TEST(StandardControlDispatch, EveryChainEndsAtTheControlBaseBothWays)
{
    // Declared before the controls, so it is destroyed after them.
    RCPtr<TestSupport::TestApplication> appRCPtr(new TestSupport::TestApplication);
    struct Case {
        const char* name;
        RCPtr<LControl>& (*create)(RCPtr<LControl>&, const RCPtr<LControl>&, const RCPtr<LControlDescriptor>&,
                                   const RCPtr<LRootWindow>&);
        int32_t (*heard)(const RCPtr<LControl>&);
    };
// Builds the trace name, the creator and the reader from the same T, which is what keeps the
// unchecked cast in HeardBy valid.
#define QS_CHAIN_CASE(T) {#T, &LControl::Create<LChainProbe<T>>, &HeardBy<T>}
    const Case kCases[] = {
        QS_CHAIN_CASE(LScrollView),   QS_CHAIN_CASE(LPanel),         QS_CHAIN_CASE(LDialog),
        QS_CHAIN_CASE(LListBox),      QS_CHAIN_CASE(LCheckedListBox), QS_CHAIN_CASE(LTreeView),
        QS_CHAIN_CASE(LPopupMenu),    QS_CHAIN_CASE(LComboBox),      QS_CHAIN_CASE(LCheckedComboBox),
        QS_CHAIN_CASE(LComboView),    QS_CHAIN_CASE(LComboSlider),   QS_CHAIN_CASE(LNumericUpDown),
        QS_CHAIN_CASE(LStatusBar),
    };
#undef QS_CHAIN_CASE
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        RCPtr<LControl> controlRCPtr;
        c.create(controlRCPtr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(controlRCPtr);
        // The classes register different numbers of handlers for themselves, so the count is
        // compared with its own earlier value and not with a fixed number.
        const int32_t registrations = controlRCPtr->GetRegistrationCount();

        // The control is both sender and listener. The probe sits in the table of LControl, the
        // last of the chain, so it is heard just when the tables of the derived classes forward an
        // id they do not know. A class that swallowed it would leave the count at 0.
        controlRCPtr->Distribute(LNotification::Create(QSW("NID_PROBE")));
        EXPECT_EQ(c.heard(controlRCPtr), 1) << "the own tables passed it on";

        // Detach has to travel the same chain as the dispatch. The entry in the base table and the
        // registration must both go: the lookup covers the first, the count that is lower by one
        // the second.
        EXPECT_EQ(controlRCPtr->Detach(controlRCPtr, InternNotificationId(QSW("NID_PROBE"))), QS_S_OK);
        LNotificationHandler<LControl>::Handler handler = nullptr;
        EXPECT_FALSE(controlRCPtr->GetNotificationHandler()->FindHandler(controlRCPtr.Get(), QSW("NID_PROBE"), handler));
        EXPECT_EQ(controlRCPtr->GetRegistrationCount(), registrations - 1);
        controlRCPtr->Distribute(LNotification::Create(QSW("NID_PROBE")));
        // Still 1 from the first delivery, so the second one did not arrive.
        EXPECT_EQ(c.heard(controlRCPtr), 1);
        controlRCPtr->Destroy();
    }
}

TEST_F(StandardControlMembersTest, AComboHandlerAnsweringZeroLetsTheDropDownControlHearTheNotificationToo)
{
    struct Case {
        const char* name;
        NHRESULT comboAnswer;
        std::vector<std::string> heard;
    };
    // An answer other than zero ends the dispatch in the combo's table, so the drop-down control's
    // handler stays silent in the second case.
    const Case kCases[] = {
        {"forwarded", NH_FORWARD_TO_BASE, {"combo", "drop-down"}},
        {"handled", 1, {"combo"}},
    };
    RCPtr<LProbeCombo> comboRCPtr = MakeCombo({});
    ASSERT_TRUE(comboRCPtr);
    // OnInitialized has already sent one probe while the combo was being made.
    EXPECT_TRUE(comboRCPtr->heard.empty()) << "delivered before the combo was initialised";
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        comboRCPtr->heard.clear();
        comboRCPtr->comboAnswer = c.comboAnswer;
        comboRCPtr->GetListBox()->Distribute(LNotification::Create(QSW("NID_PROBE")));
        EXPECT_EQ(comboRCPtr->heard, c.heard);
    }

    // Unregistering drops the entry of every table on the way and the registration.
    EXPECT_TRUE(comboRCPtr->HasProbeEntries());
    // One call names the sender and the id and has to reach both tables; HasProbeEntries would
    // stay true if either kept its entry.
    EXPECT_EQ(comboRCPtr->Detach(comboRCPtr->GetListBox(), InternNotificationId(QSW("NID_PROBE"))), QS_S_OK);
    EXPECT_FALSE(comboRCPtr->HasProbeEntries());
    comboRCPtr->heard.clear();
    comboRCPtr->GetListBox()->Distribute(LNotification::Create(QSW("NID_PROBE")));
    EXPECT_TRUE(comboRCPtr->heard.empty());
}

// --- Combo box items and selection -----------------------------------------------------------

TEST_F(StandardControlMembersTest, SettingTheItemCountClearsASelectionPastTheNewEnd)
{
    struct Case {
        const char* name;
        uint32_t count;
        int32_t selected;
        std::string text;
    };
    // The selected index is 3. A count of 3 leaves the indexes 0 to 2, so the selection and the
    // label go; a count of 4 still includes it.
    const Case kCases[] = {
        {"the selected item goes, and its text", 3, -1, ""},
        {"the selected item stays", 4, 3, "d"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A fresh combo for each case, because the cut would otherwise carry over.
        RCPtr<LProbeCombo> comboRCPtr = MakeCombo({"a", "b", "c", "d", "e"});
        ASSERT_TRUE(comboRCPtr);
        ASSERT_EQ(comboRCPtr->SetSelectedIndex(3), 3);
        EXPECT_EQ(comboRCPtr->SetItemCount(c.count), static_cast<Result>(c.count));
        EXPECT_EQ(comboRCPtr->GetSelectedIndex(), c.selected);
        // The combo keeps its own selected index beside the list box's selection. Both are
        // checked, since clearing one alone would leave the two out of step.
        EXPECT_EQ(comboRCPtr->GetListBox()->GetSelectedCount(), c.selected < 0 ? 0 : 1);
        EXPECT_EQ(Utf8(comboRCPtr->GetLabelText()), c.text);
        EXPECT_TRUE(comboRCPtr->shows.empty()) << "a closed list stays closed";
    }
}

TEST_F(StandardControlMembersTest, SettingTheItemCountOfAnOpenComboOpensItAgainOnce)
{
    RCPtr<LProbeCombo> comboRCPtr = MakeCombo({"a", "b", "c"});
    ASSERT_TRUE(comboRCPtr);
    auto recorderRCPtr = NotificationRecorder::Create();
    recorderRCPtr->Listen(comboRCPtr, {QSW("NID_DROPDOWN_OPENING")});
    ASSERT_EQ(comboRCPtr->ShowDropDown(true), QS_S_OK);
    ASSERT_TRUE(comboRCPtr->IsDropDownVisible());
    // Forgets the first opening, so what follows is caused by SetItemCount alone.
    recorderRCPtr->Clear();
    comboRCPtr->shows.clear();

    EXPECT_EQ(comboRCPtr->SetItemCount(5), 5);

    // Exactly one request, and it is to show: the list is not first closed through
    // ShowDropDown(false). The single opening notification below says the same from the listener's
    // side.
    EXPECT_EQ(comboRCPtr->shows, std::vector<bool>{true});
    EXPECT_EQ(recorderRCPtr->Ids(), std::vector<std::string>{"NID_DROPDOWN_OPENING"});
    EXPECT_TRUE(comboRCPtr->IsDropDownVisible());
    recorderRCPtr->StopListening();
}

// A listener that fills the list as it opens re-opens an open list; that must not tell
// the listener again, or the two would call each other without end.
class LRefillingListener : public LNotificationClient {
public:
    // A plain pointer, so the listener does not keep the combo alive. It must be unregistered
    // before the combo goes, which the test does at its end.
    explicit LRefillingListener(LComboBox* combo) : mCombo(combo) {}
    void ReceiveNotification(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&) override
    {
        ++openings;
        // The count grows with each opening, 4 items for the first and 5 for the second, so the
        // list's final length tells which refill came last.
        mCombo->SetItemCount(static_cast<uint32_t>(openings) + 3);
    }
    int32_t openings = 0;

private:
    LComboBox* mCombo;
};

TEST_F(StandardControlMembersTest, AListenerThatRefillsAnOpeningListIsToldOncePerOpening)
{
    RCPtr<LProbeCombo> comboRCPtr = MakeCombo({"a"});
    ASSERT_TRUE(comboRCPtr);
    RCPtr<LRefillingListener> listenerRCPtr(new LRefillingListener(comboRCPtr.Get()));
    listenerRCPtr->RegisterForNotification(comboRCPtr, QSW("NID_DROPDOWN_OPENING"), 0);

    // The opening notifies the listener, which calls SetItemCount(4) from inside the notification.
    // That nested call may open the list again but must not notify again, so openings stays at 1.
    EXPECT_EQ(comboRCPtr->ShowDropDown(true), QS_S_OK);
    EXPECT_EQ(listenerRCPtr->openings, 1);
    EXPECT_EQ(comboRCPtr->GetListBox()->GetItemCount(), 4u);

    // Sets 2 items and opens the list again, which tells the listener once more; its nested call
    // then sets 5. The outer call still answers with the 2 it was asked for, although the list
    // ends with 5 items.
    EXPECT_EQ(comboRCPtr->SetItemCount(2), 2);
    EXPECT_EQ(listenerRCPtr->openings, 2);
    EXPECT_EQ(comboRCPtr->GetListBox()->GetItemCount(), 5u) << "the refill inside the re-opening";
    EXPECT_TRUE(comboRCPtr->IsDropDownVisible());
    listenerRCPtr->UnregisterAll();
}

TEST_F(StandardControlMembersTest, SelectingTellsOnlyAChangeAndShowsTheItemText)
{
    RCPtr<LProbeCombo> comboRCPtr = MakeCombo({"44100", "48000", "96000"});
    ASSERT_TRUE(comboRCPtr);
    EXPECT_EQ(comboRCPtr->GetSelectedIndex(), -1);
    auto recorderRCPtr = NotificationRecorder::Create();
    recorderRCPtr->Listen(comboRCPtr, {QSW("NID_SELECTION_CHANGE")});
    // Listens to the inner list box as well, to show that the selection change comes from the
    // combo and is not told a second time by its list.
    auto listRecorderRCPtr = NotificationRecorder::Create();
    listRecorderRCPtr->Listen(comboRCPtr->GetListBox(), {QSW("NID_SELECTION_CHANGE")});

    struct Case {
        const char* name;
        int32_t index;
        int32_t selected;
        std::string text;
        size_t told;
    };
    // The cases run in order on one combo, so each starts from the selection the one before it
    // left. Only a change to an item is told: going to none is silent, and so is choosing the same
    // item again. With three items, index 3 is the first past the end and is treated as -1.
    const Case kCases[] = {
        {"an item", 1, 1, "48000", 1},
        {"the same item again", 1, 1, "48000", 0},
        {"another item", 2, 2, "96000", 1},
        {"none: the text goes", -1, -1, "", 0},
        {"the first item", 0, 0, "44100", 1},
        {"past the end clears it as none does", 3, -1, "", 0},
        {"the first item after none", 0, 0, "44100", 1},
        {"none again: nothing to clear", -1, -1, "", 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        recorderRCPtr->Clear();
        // The answer is the selection that results, not the index asked for: 3 gives -1.
        EXPECT_EQ(comboRCPtr->SetSelectedIndex(c.index), c.selected);
        EXPECT_EQ(comboRCPtr->GetSelectedIndex(), c.selected);
        EXPECT_EQ(Utf8(comboRCPtr->GetLabelText()), c.text);
        EXPECT_EQ(recorderRCPtr->Ids().size(), c.told);
        // The list box must mark the same item as the combo and no other. For a selection of -1 no
        // index matches, so all three have to be unselected.
        for (uint32_t i = 0; i < 3; ++i)
            EXPECT_EQ(comboRCPtr->GetListBox()->IsItemSelected(i), static_cast<int32_t>(i) == c.selected) << i;
    }
    EXPECT_TRUE(listRecorderRCPtr->Ids().empty()) << "a drop-down list tells no selection change";
    recorderRCPtr->StopListening();
    listRecorderRCPtr->StopListening();
}

TEST_F(StandardControlMembersTest, ItemObjectsSelectTheItemTheArrayNames)
{
    struct Case {
        const char* name;
        const char* arrayName;
        int32_t selected;
    };
    // The name is compared with the item texts exactly, so "Rate B" does not find "rate b". With
    // "48000" the second item matches, which gives index 1.
    const Case kCases[] = {
        {"a named item", "48000", 1},
        {"case counts", "Rate B", -1},
        {"no such item", "22050", -1},
        {"an unnamed array names none", "", -1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        RCPtr<LProbeCombo> comboRCPtr = MakeCombo({"x"});
        ASSERT_TRUE(comboRCPtr);
        // Starts with an item selected, so an expected -1 shows that setting new items also drops
        // the old selection.
        comboRCPtr->SetSelectedIndex(0);
        RCPtr<ItemObjectArray> itemsRCPtr = CreateStringTagArray(Texts({"44100", "48000", "", "rate b"}));
        itemsRCPtr->SetName(Wide(c.arrayName));
        EXPECT_EQ(comboRCPtr->SetItems(itemsRCPtr), QS_S_OK);
        EXPECT_EQ(ItemTexts(*comboRCPtr->GetListBox()), (std::vector<std::string>{"44100", "48000", "", "rate b"}));
        EXPECT_EQ(comboRCPtr->GetSelectedIndex(), c.selected);
    }
    RCPtr<LProbeCombo> comboRCPtr = MakeCombo({"x"});
    ASSERT_TRUE(comboRCPtr);
    // Null is an error, while the empty array of texts after it is a valid way to remove the
    // items.
    EXPECT_EQ(comboRCPtr->SetItems(nullptr), QS_E_INVALIDARG);
    EXPECT_EQ(comboRCPtr->SetItemTexts(Texts({})), QS_S_OK);
    EXPECT_EQ(comboRCPtr->GetListBox()->GetItemCount(), 0u) << "an empty list of texts empties the list";
}

TEST_F(StandardControlMembersTest, AComboWithoutItsListRefusesWhatNeedsIt)
{
    // Built without a part, so there is no child "listBox" for the combo to find.
    RCPtr<LComboBox> comboRCPtr = RCPtr<LComboBox>::Downcast(MakeInMain(QSW("Framework.ComboBox"), nullptr, nullptr));
    ASSERT_TRUE(comboRCPtr);
    // A failing Initialize does not stop the creation, so callers can meet a combo in this state,
    // and the methods below have to check for the list themselves instead of relying on it.
    EXPECT_TRUE(comboRCPtr->IsInitialized()) << "made although its Initialize failed";
    EXPECT_FALSE(comboRCPtr->GetListBox());
    EXPECT_FALSE(comboRCPtr->IsDropDownVisible());
    EXPECT_EQ(comboRCPtr->ShowDropDown(true), QS_E_FAIL);
    EXPECT_EQ(comboRCPtr->SetItemCount(2), QS_E_FAIL);
    EXPECT_EQ(comboRCPtr->SetItemTexts(Texts({"a"})), QS_E_FAIL);
    // The selection has no error code to give back; -1 stands for both none and refused.
    EXPECT_EQ(comboRCPtr->SetSelectedIndex(0), -1);
}

// --- Drop-down parts -------------------------------------------------------------------------

TEST_F(StandardControlMembersTest, EachComboClassOpensAndClosesItsOwnPart)
{
    struct Case {
        const char* name;
        const WChar* className;
        const WChar* partClass;
        const WChar* partName;
        // The combo box and the combo view announce that they open, the combo slider does not, so
        // its recorder has to stay empty.
        bool tellsOpening;
    };
    const Case kCases[] = {
        {"combo box", QSW("Framework.ComboBox"), QSW("Framework.ListBox"), QSW("listBox"), true},
        {"combo view", QSW("Framework.ComboView"), QSW("Framework.ScrollView"), QSW("view"), true},
        {"combo slider", QSW("Framework.ComboSlider"), QSW("Framework.Panel"), QSW("dropDownPanel"), false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The three classes are driven through their common base, so the test depends on the
        // overrides and not on each class's own interface.
        RCPtr<LDropDownControl> controlRCPtr =
            RCPtr<LDropDownControl>::Downcast(MakeInMain(c.className, c.partClass, c.partName));
        ASSERT_TRUE(controlRCPtr);
        const RCPtr<LControl> partRCPtr = controlRCPtr->GetChild(c.partName);
        ASSERT_TRUE(partRCPtr);
        EXPECT_FALSE(controlRCPtr->IsDropDownVisible()) << "made closed";
        auto recorderRCPtr = NotificationRecorder::Create();
        recorderRCPtr->Listen(controlRCPtr, {QSW("NID_DROPDOWN_OPENING")});

        EXPECT_EQ(controlRCPtr->ShowDropDown(true), QS_S_OK);
        EXPECT_TRUE(controlRCPtr->IsDropDownVisible());
        EXPECT_TRUE(partRCPtr->IsVisible(false));
        const std::vector<std::string> opening =
            c.tellsOpening ? std::vector<std::string>{"NID_DROPDOWN_OPENING"} : std::vector<std::string>{};
        EXPECT_EQ(recorderRCPtr->Ids(), opening);

        EXPECT_EQ(controlRCPtr->ShowDropDown(false), QS_S_OK);
        EXPECT_FALSE(controlRCPtr->IsDropDownVisible());
        // The recorder was not cleared after the opening, so an unchanged list means that closing
        // added nothing.
        EXPECT_EQ(recorderRCPtr->Ids(), opening) << "closing tells nothing";

        // Shown but without an area is not open.
        controlRCPtr->ShowDropDown(true);
        // Sets the height to 0 while the part is still shown. IsDropDownVisible looks at the area
        // as well as at the visible flag, so the answer turns false without a call to
        // ShowDropDown.
        partRCPtr->SetRect({0.0, 20.0, 100.0, 0.0});
        EXPECT_FALSE(controlRCPtr->IsDropDownVisible());
        recorderRCPtr->StopListening();

        // Without its part.
        RCPtr<LDropDownControl> bareRCPtr =
            RCPtr<LDropDownControl>::Downcast(MakeInMain(c.className, nullptr, nullptr));
        ASSERT_TRUE(bareRCPtr);
        EXPECT_FALSE(bareRCPtr->IsDropDownVisible());
        // Closing fails just as opening does: a missing part is not taken for a drop-down that is
        // already closed.
        EXPECT_EQ(bareRCPtr->ShowDropDown(true), QS_E_FAIL);
        EXPECT_EQ(bareRCPtr->ShowDropDown(false), QS_E_FAIL);
    }
}

TEST_F(StandardControlMembersTest, TheComboViewHandsOutItsView)
{
    RCPtr<LComboView> comboRCPtr = RCPtr<LComboView>::Downcast(
        MakeInMain(QSW("Framework.ComboView"), QSW("Framework.ScrollView"), QSW("view")));
    ASSERT_TRUE(comboRCPtr);
    // Compares addresses, so GetView has to hand out the child itself.
    EXPECT_EQ(comboRCPtr->GetView().Get(), comboRCPtr->GetChild(QSW("view")).Get());
}

// --- Look names and fresh controls -------------------------------------------------------------

TEST(StandardControlLookNames, CombosNameTheirSevenLookStatesAndNumberTheRest)
{
    struct Case {
        uint32_t index;
        const char* combo;
        const char* comboView;
    };
    // The rows fall into three ranges: 0 to 6 have names, 7 to 9 exist but get a numbered text,
    // and from 10 on there is no such look. The number is written with at least two digits, as in
    // 07.
    const Case kCases[] = {
        {0, "COMBO_CLOSED", "COMBO_VIEW_CLOSED"},
        {1, "COMBO_CLOSED_FOCUSED", "COMBO_VIEW_CLOSED_FOCUSED"},
        {2, "COMBO_CLOSED_HOVER", "COMBO_VIEW_CLOSED_HOVER"},
        {3, "COMBO_CLOSED_HOVER_FOCUSED", "COMBO_VIEW_CLOSED_HOVER_FOCUSED"},
        {4, "COMBO_OPEN_FOCUSED", "COMBO_VIEW_OPEN_FOCUSED"},
        {5, "COMBO_OPEN_HOVER_FOCUSED", "COMBO_VIEW_OPEN_HOVER_FOCUSED"},
        {6, "COMBO_DISABLED", "COMBO_VIEW_DISABLED"},
        {7, "Look Index 07:", "Look Index 07:"},
        {9, "Look Index 09:", "Look Index 09:"},
        {10, "Undefined Look Index 10:", "Undefined Look Index 10:"},
        {12, "Undefined Look Index 12:", "Undefined Look Index 12:"},
    };
    RCPtr<LComboBox> comboRCPtr(new LComboBox(nullptr, WString(QSW("combo"))));
    // The checked combo has no column of its own in the table: it is expected to give the same
    // names as the plain combo box.
    RCPtr<LComboBox> checkedRCPtr(new LCheckedComboBox(nullptr, WString(QSW("checked"))));
    RCPtr<LComboView> viewRCPtr(new LComboView(nullptr, WString(QSW("view"))));
    // The ten looks are null, yet they count, which makes the indexes 0 to 9 defined. Adding or
    // removing one here would move the border between the numbered and the undefined names.
    for (int i = 0; i < 10; ++i) {
        comboRCPtr->AddLook(nullptr);
        checkedRCPtr->AddLook(nullptr);
        viewRCPtr->AddLook(nullptr);
    }
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(Utf8(comboRCPtr->GetLookName(c.index)), c.combo);
        EXPECT_EQ(Utf8(checkedRCPtr->GetLookName(c.index)), c.combo);
        EXPECT_EQ(Utf8(viewRCPtr->GetLookName(c.index)), c.comboView);
    }
}

TEST(StandardControlFreshValues, CreatedControlsStartWithTheirMembersInitialValues)
{
    RCPtr<TestSupport::TestApplication> appRCPtr(new TestSupport::TestApplication);
    RCPtr<LControl> madeRCPtr;

    // Create replaces what madeRCPtr holds, so each call also lets go of the control made before
    // it.
    LControl::Create<LComboBox>(madeRCPtr, nullptr, nullptr, nullptr);
    EXPECT_EQ(RCPtr<LComboBox>::Downcast(madeRCPtr)->GetSelectedIndex(), -1);

    LControl::Create<LNumericUpDown>(madeRCPtr, nullptr, nullptr, nullptr);
    EXPECT_EQ(RCPtr<LNumericUpDown>::Downcast(madeRCPtr)->GetIncrement(), 1.0);
    EXPECT_EQ(RCPtr<LNumericUpDown>::Downcast(madeRCPtr)->GetDecimalPlaces(), 0);

    LControl::Create<LStatusBar>(madeRCPtr, nullptr, nullptr, nullptr);
    // Starts with a text in it, so an empty string afterwards proves that GetText wrote to it and
    // did not just leave it alone.
    WString text(QSW("not cleared"));
    RCPtr<LStatusBar>::Downcast(madeRCPtr)->GetText(text);
    EXPECT_TRUE(text.IsEmpty());

    LControl::Create<LListBox>(madeRCPtr, nullptr, nullptr, nullptr);
    RCPtr<LListBox> listRCPtr = RCPtr<LListBox>::Downcast(madeRCPtr);
    EXPECT_EQ(listRCPtr->GetItemCount(), 0u);
    EXPECT_EQ(listRCPtr->GetAnchor(), -1);
    EXPECT_EQ(listRCPtr->GetCaret(), -1);
    EXPECT_EQ(listRCPtr->GetSelectedCount(), 0);
    // The second reference is dropped here, so that the next Create lets go of the list when it
    // replaces madeRCPtr.
    listRCPtr = nullptr;

    LControl::Create<LCheckedListBox>(madeRCPtr, nullptr, nullptr, nullptr);
    EXPECT_EQ(RCPtr<LCheckedListBox>::Downcast(madeRCPtr)->GetCheckedCount(), 0);

    // The two splitter classes differ in the orientation they hand to their common base: 0 for
    // LSplitterH, 1 for LSplitterV.
    LControl::Create<LSplitterH>(madeRCPtr, nullptr, nullptr, nullptr);
    EXPECT_EQ(RCPtr<LSplitterBase>::Downcast(madeRCPtr)->GetOrientation(), 0);
    LControl::Create<LSplitterV>(madeRCPtr, nullptr, nullptr, nullptr);
    EXPECT_EQ(RCPtr<LSplitterBase>::Downcast(madeRCPtr)->GetOrientation(), 1);
    // Releases the last control while appRCPtr still holds the application.
    madeRCPtr = nullptr;
}

} // namespace StandardControlMembersTests
} // namespace QS
