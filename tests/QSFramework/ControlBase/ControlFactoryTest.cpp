/*
 * Checks the control factory from registering create functions by class name, through turning skin
 * descriptors into live controls, to resolving skin sources and placing top-level windows. Small
 * builders assemble descriptors into skins and skins into an application descriptor, which the
 * fixture hands to a factory shared with a test application. Tests then select a skin by index,
 * ask the factory for controls, fonts or string tables, and compare what comes back with the
 * descriptors the fixture still holds. The skin index and the application descriptor are state
 * held by the factory, so both must be set before a lookup can succeed. Output arguments are often
 * preset to a marker value, which shows whether a call wrote them, cleared them or left them
 * alone.
 */
#include <gtest/gtest.h>

#include <climits>
#include <initializer_list>
#include <limits>
#include <string>

#include "Platform/Directory.h"
#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/FontDescriptor.h"
#include "QSFramework/ControlBase/FrameworkStrings.h"
#include "QSFramework/ControlBase/LayoutDescriptor.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ControlBase/SkinDescriptor.h"
#include "QSFramework/ControlBase/SkinModelRegistries.h"
#include "QSFramework/ControlBase/StringTable.h"
#include "tests/QSFramework/ControlBase/SkinFolderTesting.h"
#include "tests/Support/ScopedSkinSourceFolder.h"
#include "tests/Support/TestApplication.h"

namespace QS {
namespace ControlFactoryTests {

// Stand-ins for two control classes' create functions: each marks the place it fills
// by leaving it empty, so the test tells them apart by address only.
RCPtr<LControl>& CreateButton(RCPtr<LControl>& place, const RCPtr<LControl>&, const RCPtr<LControlDescriptor>&,
                              const RCPtr<LRootWindow>&)
{
    return place;
}

RCPtr<LControl>& CreateSlider(RCPtr<LControl>& place, const RCPtr<LControl>&, const RCPtr<LControlDescriptor>&,
                              const RCPtr<LRootWindow>&)
{
    return place;
}

TEST(ControlFactory, FirstRegistrationOfANameWins)
{
    RCPtr<LControlFactory> factoryRCPtr = LControlFactory::Create(QSW("Koldivant"));
    EXPECT_EQ(factoryRCPtr->RegisterControlClass(QSW("Framework.Button"), &CreateButton), 0);
    // A repeated name also answers 0, so the return value does not tell a caller that the
    // registration was ignored. Only the lookup below shows that CreateButton kept the name.
    EXPECT_EQ(factoryRCPtr->RegisterControlClass(QSW("Framework.Button"), &CreateSlider), 0);
    EXPECT_EQ(factoryRCPtr->RegisterControlClass(QSW("framework.button"), &CreateSlider), 0);
    EXPECT_EQ(factoryRCPtr->RegisterControlClass(QSW("Framework.Empty"), nullptr), 0);

    struct Case {
        const WChar* name;
        LControlFactory::CreateFunction expected;
    };
    const Case kCases[] = {
        {QSW("Framework.Button"), &CreateButton},
        {QSW("framework.button"), &CreateSlider}, // names are case-sensitive
        {QSW("Framework.Empty"), nullptr},        // a null function is still registered
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(WString(c.name).ToUtf8().GetString());
        // The output starts non-null for each case, so the null found for "Framework.Empty" must
        // have been written by the call rather than left over.
        LControlFactory::CreateFunction found = &CreateSlider;
        if (c.expected == nullptr)
            found = &CreateButton;
        EXPECT_EQ(factoryRCPtr->GetControlCreateFunction(c.name, found), 0);
        EXPECT_EQ(found, c.expected);
    }
}

TEST(ControlFactory, UnknownClassNameIsARuntimeError)
{
    RCPtr<LControlFactory> factoryRCPtr = LControlFactory::Create(QSW("Koldivant"));
    factoryRCPtr->RegisterControlClass(QSW("Framework.Button"), &CreateButton);
    // "Framework.Butto" is the registered name less its last letter, so a lookup that accepted a
    // prefix would wrongly succeed here.
    for (const WChar* name : {QSW("Framework.Slider"), QSW("Framework.Butto"), QSW("")}) {
        SCOPED_TRACE(WString(name).ToUtf8().GetString());
        LControlFactory::CreateFunction found = &CreateSlider;
        try {
            factoryRCPtr->GetControlCreateFunction(name, found);
            // Reached only if the call returns normally. Without it a lookup that silently
            // succeeded would skip the catch block and its checks.
            ADD_FAILURE() << "no exception";
        } catch (const RuntimeErrorException& failure) {
            const std::string text = failure.what();
            // rfind with position 0 can match only at the very start, so this is a "starts with"
            // test: 0 on a match, npos otherwise.
            EXPECT_EQ(text.rfind("Runtime Error : QS::LControlFactory::GetControlCreateFunction : ", 0), 0u) << text;
            EXPECT_NE(text.find("ControlBase/ControlFactory : Line "), std::string::npos) << text;
        }
        EXPECT_EQ(found, &CreateSlider); // untouched
    }
}

// --- Skins built in code ---------------------------------------------------------------

// Two classes of the test's own, created through the class registry.
class LProbePanel : public LControl {
public:
    // Adds no behaviour to LControl. What matters is the distinct dynamic type, which lets a
    // dynamic_cast tell which registered create function made a control.
    LProbePanel(const RCPtr<LControl>& parentRCPtr, const WString& name) : LControl(parentRCPtr, name) {}
};

class LProbeButton : public LControl {
public:
    LProbeButton(const RCPtr<LControl>& parentRCPtr, const WString& name) : LControl(parentRCPtr, name) {}
};

// Builds a new layout on each call, so a test can change the visibility or size in one descriptor
// without affecting another.
RCPtr<LLayoutDescriptor> NewLayout() { return RCPtr<LLayoutDescriptor>(new LLayoutDescriptor); }

// Makes a descriptor that belongs directly to a skin. It gets a layout, which tests dereference
// without a null check, but no string table, unlike the children made by AddChild.
RCPtr<LControlDescriptor> TopLevel(const WChar* className, const WChar* name, const WChar* skinName)
{
    RCPtr<LControlDescriptor> descriptorRCPtr(new LControlDescriptor(className, name, AppSkinName(skinName)));
    descriptorRCPtr->SetLayout(NewLayout());
    return descriptorRCPtr;
}

// A child the parent's class places in the parent's skin, with a table of its own.
RCPtr<LControlDescriptor> AddChild(const RCPtr<LControlDescriptor>& parentRCPtr, const WChar* className,
                                   const WChar* name)
{
    // The parent's control skin is made with its first child only. A second child finds it in
    // place, so the skin already attached is not replaced.
    if (!parentRCPtr->GetControlSkin())
        parentRCPtr->SetControlSkin(RCPtr<LSkinDescriptor>(new LSkinDescriptor(
            parentRCPtr->GetSkinName(), parentRCPtr->GetClassName(), parentRCPtr->GetIdentifier())));
    // The child carries its parent's class name and skin name, which ties it to the parent's skin
    // rather than making it a top-level entry of the application skin.
    RCPtr<LControlDescriptor> childRCPtr(
        new LControlDescriptor(className, name, parentRCPtr->GetClassName(), parentRCPtr->GetSkinName()));
    childRCPtr->SetLayout(NewLayout());
    // The table has no entries but is an object of its own, so tests can recognise it by pointer
    // and tell it from a missing table.
    childRCPtr->SetStringTable(LStringTable::Create({}));
    parentRCPtr->InsertChild(childRCPtr);
    return childRCPtr;
}

// Builds an application skin whose descriptors keep the order of the list. Font and string table
// default to null, which gives tests a skin without either; they can be set later on the skin
// itself.
RCPtr<LAppSkin> Skin(const WChar* name, std::initializer_list<RCPtr<LControlDescriptor>> topLevel,
                     const RCPtr<LFontDescriptor>& fontRCPtr = nullptr,
                     const RCPtr<LStringTable>& tableRCPtr = nullptr)
{
    RCPtrArray<LControlDescriptor> descriptors;
    for (const auto& descriptorRCPtr : topLevel)
        descriptors.Add(descriptorRCPtr);
    return LAppSkin::Create(AppSkinName(name), fontRCPtr, tableRCPtr, descriptors);
}

// The order of the list fixes the indices that SetCurrentSkinIndex takes: with {Main, Large}, 0
// selects Main and 1 selects Large.
RCPtr<LApplicationDescriptor> Application(std::initializer_list<RCPtr<LAppSkin>> skins)
{
    RCPtrArray<LAppSkin> array;
    for (const auto& skinRCPtr : skins)
        array.Add(skinRCPtr);
    return LApplicationDescriptor::Create(QSW("Koldivant"), array);
}

// A test application whose factory knows the two probe classes, with two skins: "Main"
// (a panel "main" holding a button "ok", and a button "dialog") and "Large" (its own
// "main"). Everything is dropped before TearDown asks that the skin model's registries
// be empty.
class ControlFactorySkinTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The factory comes first because the test application is constructed with it. Both probe
        // classes are registered before a test asks for a control, since creating one from a
        // descriptor without a cached function looks its class up by name.
        mFactoryRCPtr = LControlFactory::Create(QSW("Koldivant"));
        mFactoryRCPtr->RegisterControlClass(QSW("Test.Panel"), &LControl::Create<LProbePanel>);
        mFactoryRCPtr->RegisterControlClass(QSW("Test.Button"), &LControl::Create<LProbeButton>);
        mAppRCPtr = RCPtr<TestSupport::TestApplication>(new TestSupport::TestApplication(mFactoryRCPtr));

        mMainRCPtr = TopLevel(QSW("Test.Panel"), QSW("main"), QSW("Main"));
        mOkRCPtr = AddChild(mMainRCPtr, QSW("Test.Button"), QSW("ok"));
        mDialogRCPtr = TopLevel(QSW("Test.Button"), QSW("dialog"), QSW("Main"));
        // This descriptor shares the name "main" with the one in the other skin, so the descriptor
        // returned by a lookup reveals which skin was searched.
        mLargeMainRCPtr = TopLevel(QSW("Test.Panel"), QSW("main"), QSW("Large"));
        mMainSkinRCPtr = Skin(QSW("Main"), {mMainRCPtr, mDialogRCPtr});
        mLargeSkinRCPtr = Skin(QSW("Large"), {mLargeMainRCPtr});
        mFactoryRCPtr->SetApplicationDescriptor(Application({mMainSkinRCPtr, mLargeSkinRCPtr}));
        // A new factory has skin index -1, and FindControlDescriptor answers null in that state,
        // so a skin has to be selected before tests can look up names.
        mFactoryRCPtr->SetCurrentSkinIndex(0);
    }

    void TearDown() override
    {
        // The members would otherwise live until the fixture's destructor, which runs after
        // TearDown, and their references would still keep entries in the registries during the
        // check below. Pointers local to the test body are already gone by now.
        mMainRCPtr = mOkRCPtr = mDialogRCPtr = mLargeMainRCPtr = nullptr;
        mMainSkinRCPtr = mLargeSkinRCPtr = nullptr;
        mAppRCPtr = nullptr;
        mFactoryRCPtr = nullptr;
        EXPECT_TRUE(SkinModelRegistriesAreEmpty()) << DescribeSkinModelRegistries();
    }

    // Asks the application to open a window on each call. A test that needs several controls in
    // the same window calls it once and keeps the result.
    const RCPtr<LRootWindow>& OpenWindow() { return mAppRCPtr->OpenWindow().rootRCPtr; }

    RCPtr<LControlFactory> mFactoryRCPtr;
    RCPtr<TestSupport::TestApplication> mAppRCPtr;
    RCPtr<LControlDescriptor> mMainRCPtr, mOkRCPtr, mDialogRCPtr, mLargeMainRCPtr;
    RCPtr<LAppSkin> mMainSkinRCPtr, mLargeSkinRCPtr;
};

TEST_F(ControlFactorySkinTest, CreatorsMakeRegisteredClassesAndBindTopControls)
{
    const RCPtr<LRootWindow>& rootRCPtr = OpenWindow();
    // Hidden beforehand so that the check for visible further down proves that creating the
    // control turned it on, and not that the layout began that way.
    mMainRCPtr->GetLayout()->visible = false;

    RCPtr<LControl> mainRCPtr;
    // A null skin argument means the current skin, here index 0, so the name is looked up in Main.
    mFactoryRCPtr->CreateNamedControl(mainRCPtr, QSW("main"), nullptr, rootRCPtr);
    ASSERT_TRUE(mainRCPtr);
    EXPECT_NE(dynamic_cast<LProbePanel*>(mainRCPtr.Get()), nullptr);
    EXPECT_EQ(mainRCPtr->GetName(), WString(QSW("main")));
    EXPECT_EQ(mainRCPtr->GetRootWindow(), rootRCPtr);
    EXPECT_TRUE(mMainRCPtr->GetLayout()->visible) << "opening a window shows its descriptor";
    EXPECT_EQ(mMainRCPtr->GetCreateFunction(), &LControl::Create<LProbePanel>) << "cached";
    const RCPtr<LControl>& okRCPtr = mainRCPtr->GetChild(QSW("ok"));
    ASSERT_TRUE(okRCPtr) << "children come through the factory too";
    EXPECT_NE(dynamic_cast<LProbeButton*>(okRCPtr.Get()), nullptr);

    RCPtr<LControl> dialogRCPtr;
    // Here the descriptor is passed directly, so no name lookup takes place; the class name in the
    // descriptor alone decides which create function runs.
    mFactoryRCPtr->CreateControl(dialogRCPtr, mDialogRCPtr, rootRCPtr);
    ASSERT_TRUE(dialogRCPtr);
    EXPECT_NE(dynamic_cast<LProbeButton*>(dialogRCPtr.Get()), nullptr);
    EXPECT_EQ(dialogRCPtr->GetRootWindow(), rootRCPtr);

    RCPtr<LControl> childRCPtr;
    // The descriptor that made the dialog serves again for a child of it, so one descriptor can
    // back several controls. No root window is passed in this call.
    mFactoryRCPtr->CreateChildControl(childRCPtr, mDialogRCPtr, dialogRCPtr);
    ASSERT_TRUE(childRCPtr);
    EXPECT_EQ(childRCPtr->GetParent(), dialogRCPtr);
    EXPECT_EQ(childRCPtr->GetRootWindow(), rootRCPtr) << "a child reaches the window through its parent";

    RCPtr<LControl> skinnedRCPtr;
    // Index 0 is still current and Main has a "main" as well, so getting the descriptor from Large
    // proves that the given skin took precedence.
    mFactoryRCPtr->CreateNamedControl(skinnedRCPtr, QSW("main"), mLargeSkinRCPtr, rootRCPtr);
    ASSERT_TRUE(skinnedRCPtr);
    EXPECT_EQ(skinnedRCPtr->GetDescriptor(), mLargeMainRCPtr) << "a given skin is searched instead of the current";

    // Starts out holding a real control, so the null seen afterwards shows that a failed lookup
    // clears the output instead of leaving the old control in it.
    RCPtr<LControl> missingRCPtr = mainRCPtr;
    mFactoryRCPtr->CreateNamedControl(missingRCPtr, QSW("Main"), nullptr, rootRCPtr);
    EXPECT_FALSE(missingRCPtr) << "names are case-sensitive; a missing one gives the null control";
}

TEST_F(ControlFactorySkinTest, ClassesResolveOncePerDescriptor)
{
    const RCPtr<LRootWindow>& rootRCPtr = OpenWindow();
    // A cached function is used without asking the registry, which does not know the class.
    const RCPtr<LControlDescriptor> cachedRCPtr = TopLevel(QSW("Test.Unknown"), QSW("cached"), QSW("Main"));
    // Setting the function by hand puts the descriptor in the state it has after a first
    // successful creation, when the resolved function is kept on it.
    cachedRCPtr->SetCreateFunction(&LControl::Create<LProbeButton>);
    RCPtr<LControl> controlRCPtr;
    mFactoryRCPtr->CreateControl(controlRCPtr, cachedRCPtr, rootRCPtr);
    EXPECT_NE(dynamic_cast<LProbeButton*>(controlRCPtr.Get()), nullptr);

    // An unknown class raises from every creator and caches nothing.
    const RCPtr<LControlDescriptor> unknownRCPtr = TopLevel(QSW("test.button"), QSW("lower"), QSW("Main"));
    // Pass 0 goes through CreateControl and pass 1 through CreateChildControl, with the control
    // made above as parent. Both use the same descriptor, so the second pass also shows that the
    // first failure left nothing behind that would let the class resolve. The name "test.button"
    // differs from the registered "Test.Button" only in case.
    for (int creator = 0; creator < 2; ++creator) {
        SCOPED_TRACE(creator);
        RCPtr<LControl> outRCPtr;
        try {
            if (creator == 0)
                mFactoryRCPtr->CreateControl(outRCPtr, unknownRCPtr, rootRCPtr);
            else
                mFactoryRCPtr->CreateChildControl(outRCPtr, unknownRCPtr, controlRCPtr);
            ADD_FAILURE() << "no exception";
        } catch (const RuntimeErrorException& failure) {
            EXPECT_EQ(std::string(failure.what()).rfind("Runtime Error : QS::LControlFactory::GetControlCreateFunction", 0),
                      0u);
        }
        EXPECT_FALSE(outRCPtr);
        EXPECT_EQ(unknownRCPtr->GetCreateFunction(), nullptr);
    }

    // A class registered with a null function makes the null control, raising nothing.
    mFactoryRCPtr->RegisterControlClass(QSW("Test.Nothing"), nullptr);
    const RCPtr<LControlDescriptor> nothingRCPtr = TopLevel(QSW("Test.Nothing"), QSW("nothing"), QSW("Main"));
    // Preset to an existing control, so the null result must come from the create call. A null
    // function therefore differs from an unknown class: the output is cleared and no exception is
    // raised.
    RCPtr<LControl> outRCPtr = controlRCPtr;
    mFactoryRCPtr->CreateControl(outRCPtr, nothingRCPtr, rootRCPtr);
    EXPECT_FALSE(outRCPtr);
}

TEST_F(ControlFactorySkinTest, FindControlDescriptorNeedsACurrentSkin)
{
    // A typed null, so the conditional expression in the loop can choose between two smart
    // pointers of the same kind.
    const RCPtr<LAppSkin> noSkin;
    struct Case { const char* name; int32_t index; const WChar* descriptor; bool inLarge; RCPtr<LControlDescriptor> expected; };
    // The rule behind the table: a given skin replaces the current one for the search, yet the
    // index must still be valid. With index 0 and Large given, "main" yields the descriptor from
    // Large; with index -1 and the same skin given, the answer is null.
    const Case kCases[] = {
        {"current skin, first descriptor", 0, QSW("main"), false, mMainRCPtr},
        {"current skin, second descriptor", 0, QSW("dialog"), false, mDialogRCPtr},
        {"names compare case-sensitively", 0, QSW("Dialog"), false, nullptr},
        {"a given skin is searched", 0, QSW("main"), true, mLargeMainRCPtr},
        {"the given skin lacks it", 0, QSW("dialog"), true, nullptr},
        {"the other skin as current", 1, QSW("main"), false, mLargeMainRCPtr},
        {"before loading, even with a skin", -1, QSW("main"), true, nullptr},
        {"index beyond the skins", 2, QSW("main"), false, nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        mFactoryRCPtr->SetCurrentSkinIndex(c.index);
        EXPECT_EQ(mFactoryRCPtr->FindControlDescriptor(c.descriptor, c.inLarge ? mLargeSkinRCPtr : noSkin), c.expected);
    }
    mFactoryRCPtr->SetApplicationDescriptor(nullptr);
    // The last case left the index at 2, which alone would explain a null result. Back at 0, the
    // null must come from the missing application descriptor, even though a skin that contains
    // "main" is passed in.
    mFactoryRCPtr->SetCurrentSkinIndex(0);
    EXPECT_FALSE(mFactoryRCPtr->FindControlDescriptor(QSW("main"), mMainSkinRCPtr)) << "without a descriptor";
    EXPECT_EQ(mFactoryRCPtr->GetSkinCount(), 0);
}

TEST_F(ControlFactorySkinTest, CurrentSkinFontWritesWhatTheFontSets)
{
    const auto font = [](const WChar* family, float size, int32_t style) {
        RCPtr<LFontDescriptor> fontRCPtr(new LFontDescriptor);
        fontRCPtr->SetFamily(family);
        fontRCPtr->SetSize(size);
        fontRCPtr->SetStyle(style);
        return fontRCPtr;
    };
    struct Case {
        const char* name;
        RCPtr<LFontDescriptor> font; // null: the skin has none
        int32_t index;
        Result result;
        const WChar* family; // what the outputs hold afterwards; they start "untouched", 77, 5
        float size;
        int32_t style;
    };
    // Size and style each have an unset range: 0.5 is treated as no size while 1.0 counts, and
    // style -1 is none while 0 counts. For Arial with size 0 and style -1, the family is written,
    // the size becomes the default 9, the style keeps its preset 5 and the answer is QS_S_OK. The
    // default 9 needs a font to exist; a skin without one leaves the preset 77.
    const Case kCases[] = {
        {"family only: size defaults to 9", font(QSW("Arial"), 0.0f, -1), 0, QS_S_OK, QSW("Arial"), 9.0f, 5},
        {"nothing set: 9 written, answer 1", font(QSW(""), 0.5f, -1), 0, QS_S_FALSE, QSW("untouched"), 9.0f, 5},
        {"size of one point counts", font(QSW(""), 1.0f, -1), 0, QS_S_OK, QSW("untouched"), 1.0f, 5},
        {"style 0 counts", font(QSW(""), 0.0f, 0), 0, QS_S_OK, QSW("untouched"), 9.0f, 0},
        {"everything", font(QSW("Tahoma"), 11.0f, 2), 0, QS_S_OK, QSW("Tahoma"), 11.0f, 2},
        {"no font: nothing written", nullptr, 0, QS_S_FALSE, QSW("untouched"), 77.0f, 5},
        {"skin index 5 of two", font(QSW("Arial"), 10.0f, 1), 5, QS_E_FAIL, QSW("untouched"), 77.0f, 5},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Each case replaces the font on the same skin object. In the last case the skin does have
        // a complete font, but index 5 selects no skin, so the call fails before writing an
        // output.
        mMainSkinRCPtr->SetFont(c.font);
        mFactoryRCPtr->SetCurrentSkinIndex(c.index);
        WString family(QSW("untouched"));
        float size = 77.0f;
        int32_t style = 5;
        EXPECT_EQ(mFactoryRCPtr->GetCurrentSkinFont(family, size, style), c.result);
        EXPECT_EQ(family, WString(c.family));
        // Exact float comparison works here because the expected sizes are small whole numbers,
        // which a float represents without rounding.
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(style, c.style);
    }
}

TEST_F(ControlFactorySkinTest, StringTablesOfSkinsAndChildren)
{
    // The table is empty on purpose: the checks compare pointers, so they ask whether this very
    // object comes back and not what it contains.
    const RCPtr<LStringTable> tableRCPtr = LStringTable::Create({});
    mMainSkinRCPtr->SetStringTable(tableRCPtr);
    EXPECT_EQ(mFactoryRCPtr->GetCurrentSkinStringTable(), tableRCPtr);
    mFactoryRCPtr->SetCurrentSkinIndex(1);
    EXPECT_FALSE(mFactoryRCPtr->GetCurrentSkinStringTable()) << "a skin without a table";
    mFactoryRCPtr->SetCurrentSkinIndex(5);
    EXPECT_FALSE(mFactoryRCPtr->GetCurrentSkinStringTable()) << "an index beyond the skins is accepted and finds none";
    // The skin index is still 5 at this point, so the framework's own table is available without a
    // valid current skin.
    EXPECT_EQ(mFactoryRCPtr->GetFrameworkStringTable(), GetFrameworkStringTable());

    mFactoryRCPtr->SetCurrentSkinIndex(0);
    RCPtr<LControl> mainRCPtr;
    mFactoryRCPtr->CreateNamedControl(mainRCPtr, QSW("main"), nullptr, OpenWindow());
    ASSERT_TRUE(mainRCPtr);
    RCPtr<LStringTable> childTableRCPtr;
    mFactoryRCPtr->GetChildStringTable(childTableRCPtr, mainRCPtr, QSW("ok"));
    EXPECT_TRUE(childTableRCPtr);
    EXPECT_EQ(childTableRCPtr, mainRCPtr->GetChild(QSW("ok"))->GetStringTable());
    // The output still holds the table of "ok" from the call above, so the null afterwards shows
    // that a missing child clears it.
    mFactoryRCPtr->GetChildStringTable(childTableRCPtr, mainRCPtr, QSW("cancel"));
    EXPECT_FALSE(childTableRCPtr) << "no such child";
}

TEST_F(ControlFactorySkinTest, ApplySkinToRootFollowsTheCurrentSkin)
{
    const RCPtr<LRootWindow>& rootRCPtr = OpenWindow();
    RCPtr<LControl> mainRCPtr;
    mFactoryRCPtr->CreateNamedControl(mainRCPtr, QSW("main"), nullptr, rootRCPtr);
    ASSERT_TRUE(mainRCPtr);
    EXPECT_EQ(mFactoryRCPtr->ApplySkinToRoot(nullptr), QS_E_FAIL);

    mFactoryRCPtr->SetCurrentSkinIndex(1);
    // Any non-negative result counts as success. The control is matched to the new skin by its
    // name: "main" finds the descriptor of that name in Large, and the existing control switches
    // to it without being created again.
    EXPECT_GE(mFactoryRCPtr->ApplySkinToRoot(mainRCPtr), 0);
    EXPECT_EQ(mainRCPtr->GetDescriptor(), mLargeMainRCPtr);

    RCPtr<LControl> dialogRCPtr;
    // Large has no "dialog", so the control has to be created while Main is current. Only then
    // does switching to index 1 produce the case of a control whose name the new skin lacks.
    mFactoryRCPtr->SetCurrentSkinIndex(0);
    mFactoryRCPtr->CreateNamedControl(dialogRCPtr, QSW("dialog"), nullptr, rootRCPtr);
    ASSERT_TRUE(dialogRCPtr);
    mFactoryRCPtr->SetCurrentSkinIndex(1);
    EXPECT_EQ(mFactoryRCPtr->ApplySkinToRoot(dialogRCPtr), QS_E_FAIL) << "the skin has no descriptor of that name";
    EXPECT_EQ(dialogRCPtr->GetDescriptor(), mDialogRCPtr) << "and the control keeps its own";
}

TEST_F(ControlFactorySkinTest, CloneTakesTheLayoutAndLeavesTheTemplate)
{
    RCPtr<LLayoutDescriptor> layoutRCPtr = NewLayout();
    layoutRCPtr->size[0].absOffset = 120.0;
    // Remembered before the clone is made, so the later comparison can show that the template
    // still points to its own layout and did not take over the new one.
    const RCPtr<LLayoutDescriptor> templateLayoutRCPtr = mOkRCPtr->GetLayout();
    RCPtr<LControlDescriptor> cloneRCPtr;
    mFactoryRCPtr->CloneControlDescriptor(cloneRCPtr, mOkRCPtr, layoutRCPtr, QSW("Item"));
    ASSERT_TRUE(cloneRCPtr);
    EXPECT_NE(cloneRCPtr, mOkRCPtr);
    EXPECT_EQ(cloneRCPtr->GetClassName(), mOkRCPtr->GetClassName());
    EXPECT_EQ(cloneRCPtr->GetName(), WString(QSW("Item")));
    EXPECT_EQ(cloneRCPtr->GetSkinName(), mOkRCPtr->GetSkinName());
    // Compares pointers: the clone holds the very layout that was passed in, not a copy, so a
    // later change through layoutRCPtr also shows in the clone.
    EXPECT_EQ(cloneRCPtr->GetLayout(), layoutRCPtr);
    EXPECT_EQ(mOkRCPtr->GetLayout(), templateLayoutRCPtr);
    // AddChild gave "ok" a string table, so this compares a real shared object and not two nulls.
    // Changing that table through either descriptor affects both.
    EXPECT_EQ(cloneRCPtr->GetStringTable(), mOkRCPtr->GetStringTable()) << "pieces are shared";
}

// Skins cannot be read yet, so loading from the program's resources fails cleanly and
// the application stops with its start-up error.
TEST_F(ControlFactorySkinTest, LoadingWithoutDocumentsFailsAndSelectsSkinZero)
{
    const RCPtr<LApplicationDescriptor> heldRCPtr = mFactoryRCPtr->GetApplicationDescriptor();
    // Moved away from 0 first, so the 0 read after the failed load shows that loading itself
    // resets the index.
    mFactoryRCPtr->SetCurrentSkinIndex(1);
    EXPECT_LT(mFactoryRCPtr->LoadSkins(QSW("::"), 0x0409), 0);
    EXPECT_EQ(mFactoryRCPtr->GetCurrentSkinIndex(), 0);
    EXPECT_EQ(mFactoryRCPtr->GetBackendKind(), LControlFactory::kNoBackend);
    // A failed load must not cost the application the skins it already has. The new descriptor may
    // replace the held one only on success.
    EXPECT_EQ(mFactoryRCPtr->GetApplicationDescriptor(), heldRCPtr) << "the held descriptor stays";
    EXPECT_EQ(mFactoryRCPtr->GetCurrentLocale(), -1);

    EXPECT_TRUE(mFactoryRCPtr->GetBaseFolder().IsEmpty());
    EXPECT_EQ(mFactoryRCPtr->SaveSkins(heldRCPtr), QS_E_FAIL) << "no source folder to write into";

    // With no storage behind the skins, the image and shared-document lists are empty.
    Array<WString> names;
    // Seeded with an entry so that a count of 0 proves the call empties the array, rather than
    // adding nothing to an array that was empty anyway.
    names.Add(QSW("stale"));
    mFactoryRCPtr->GetImageFileNames(names);
    EXPECT_EQ(names.GetCount(), 0u);
    names.Add(QSW("stale"));
    mFactoryRCPtr->GetSharedLookNames(names);
    EXPECT_EQ(names.GetCount(), 0u);
    EXPECT_FALSE(mFactoryRCPtr->LoadSharedLook(QSW("Button")));
    EXPECT_FALSE(mFactoryRCPtr->LoadSharedNonClientList(QSW("Frame")));
    EXPECT_FALSE(mFactoryRCPtr->LoadSharedPart(QSW("Frame.c")));
    // Preset for the same reason: an empty path afterwards means the call cleared the string when
    // it could not resolve the image.
    WString path(QSW("stale"));
    mFactoryRCPtr->GetImagePath(path, QSW("knob.png"));
    EXPECT_TRUE(path.IsEmpty());
}

TEST(ControlFactory, LoadingIntoANewFactoryLeavesNoDescriptor)
{
    RCPtr<LControlFactory> factoryRCPtr = LControlFactory::Create(QSW("Koldivant"));
    EXPECT_EQ(factoryRCPtr->GetCurrentSkinIndex(), -1);
    // One source is the program's resources, the other a folder. Both failures leave the same
    // state: no descriptor, no skins, and index 0 instead of the initial -1. Index 0 is therefore
    // no sign that a skin is loaded.
    for (const WChar* folder : {QSW("::"), QSW("/nonexistent/skins")}) {
        SCOPED_TRACE(WString(folder).ToUtf8().GetString());
        EXPECT_LT(factoryRCPtr->LoadSkins(folder, 9), 0);
        EXPECT_FALSE(factoryRCPtr->GetApplicationDescriptor());
        EXPECT_EQ(factoryRCPtr->GetCurrentSkinIndex(), 0);
        EXPECT_EQ(factoryRCPtr->GetSkinCount(), 0);
    }
}

// The skin tools hand the factory a descriptor without loading one; its save still goes
// into the skin source folder, never below the working folder.
TEST(ControlFactory, SaveWithoutALoadWritesIntoTheSkinSourceFolder)
{
    // Locals are destroyed in reverse order, so the two scopes below end before the folders they
    // refer to go away. Declaring a scope ahead of its folder would turn that order round.
    const SkinFolderTesting::TempFolder source;
    const SkinFolderTesting::TempFolder working;
    const TestSupport::ScopedSkinSourceFolder sourceScope(source.WPath());
    const SkinFolderTesting::ScopedCurrentFolder workingScope(working.Path());
    RCPtr<LControlFactory> factoryRCPtr = LControlFactory::Create(QSW("Koldivant"));
    const RCPtr<LApplicationDescriptor> applicationRCPtr =
        LApplicationDescriptor::Create(WString(QSW("Koldivant")), RCPtrArray<LAppSkin>());
    factoryRCPtr->SetApplicationDescriptor(applicationRCPtr);

    EXPECT_GE(factoryRCPtr->SaveSkins(applicationRCPtr), 0);
    EXPECT_TRUE(std::filesystem::is_regular_file(
        source.Path() / "AppSkins" / SkinFolderTesting::U(WString(LControlFactory::kApplicationDocumentName))));
    // The working folder is a separate, empty one, so a file saved under a relative path would
    // land here and be noticed.
    EXPECT_TRUE(std::filesystem::is_empty(working.Path()));
}

TEST(ControlFactory, XmlSourcesOfAFolder)
{
    WString strings, framework, skins;
    // "::" on its own selects the program's resources, and the names are then resource names with
    // that prefix instead of file names.
    LControlFactory::ResolveXmlSources(QSW("::"), strings, framework, skins);
    EXPECT_EQ(strings, WString(QSW("::APP_STRINGS")));
    EXPECT_EQ(framework, WString(QSW("::FRAMEWORK_STRINGS")));
    EXPECT_EQ(skins, WString(QSW("::APP_SKINS")));

    // A folder gets the system's separator unless it ends in one already.
    const WString separator(static_cast<WChar>(Platform::kPathSeparator));
    struct Case { const char* name; const WChar* folder; WString prefix; };
    // Where the system's separator is '/', "/skins" and "/skins/" both give
    // "/skins/StringTables.xml". A trailing backslash counts as a separator on each platform, so
    // nothing is added after it. "::skins" is an ordinary folder name, because only the exact text
    // "::" means the resources.
    const Case kCases[] = {
        {"a folder without separator", QSW("/skins"), WString(QSW("/skins")) + separator},
        {"a folder with the system's", nullptr, WString(QSW("/skins")) + separator},
        {"a folder ending in a backslash", QSW("C:\\skins\\"), WString(QSW("C:\\skins\\"))},
        {"only two colons alone are the resources", QSW("::skins"), WString(QSW("::skins")) + separator},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The null folder in the table marks the case whose text depends on the platform, so it is
        // put together here from the separator.
        const WString folder = c.folder != nullptr ? WString(c.folder) : WString(QSW("/skins")) + separator;
        LControlFactory::ResolveXmlSources(folder, strings, framework, skins);
        EXPECT_EQ(strings, c.prefix + WString(QSW("StringTables.xml")));
        EXPECT_EQ(framework, c.prefix + WString(QSW("FrameworkStrings.xml")));
        EXPECT_EQ(skins, c.prefix + WString(QSW("Skins.xml")));
    }
}

TEST(ControlFactory, WindowsWithFixedLimitsAreNotResizable)
{
    // Sets only the absolute offsets of the limits, in the order minimum x, minimum y, maximum x,
    // maximum y. References and relative offsets keep their defaults unless a case changes them
    // afterwards.
    const auto limits = [](float minX, float minY, float maxX, float maxY) {
        RCPtr<LLayoutDescriptor> layoutRCPtr = NewLayout();
        layoutRCPtr->minSize[0].absOffset = minX;
        layoutRCPtr->minSize[1].absOffset = minY;
        layoutRCPtr->maxSize[0].absOffset = maxX;
        layoutRCPtr->maxSize[1].absOffset = maxY;
        return layoutRCPtr;
    };
    RCPtr<LLayoutDescriptor> childLimitsRCPtr = limits(0, 0, 0, 0);
    // All offsets stay 0 as in the "no limits" case; only the reference differs. That is enough to
    // turn the answer from resizable to fixed.
    for (int axis = 0; axis < 2; ++axis) {
        childLimitsRCPtr->minSize[axis].reference = LimitReference::Child;
        childLimitsRCPtr->maxSize[axis].reference = LimitReference::Child;
    }
    RCPtr<LLayoutDescriptor> nanRCPtr = limits(324, 200, 324, 200);
    // NaN is unequal to itself, so the x limits no longer match although both were given the same
    // value, and the window counts as resizable.
    nanRCPtr->minSize[0].relOffset = nanRCPtr->maxSize[0].relOffset = std::numeric_limits<float>::quiet_NaN();
    RCPtr<LLayoutDescriptor> kindsDifferRCPtr = limits(324, 200, 324, 200);
    kindsDifferRCPtr->maxSize[1].reference = LimitReference::Child;

    struct Case { const char* name; RCPtr<LLayoutDescriptor> layout; bool resizable; };
    // A window is fixed only if minimum and maximum agree on both axes, in reference as well as
    // offsets. With 324 to 324 across but 200 to 400 down, the second axis differs and the window
    // stays resizable. Limits of 0 that do not follow the children mean no limit, so they do not
    // fix the size despite being equal.
    const Case kCases[] = {
        {"no limits", limits(0, 0, 0, 0), true},
        {"minimum equals maximum", limits(324, 200, 324, 200), false},
        {"a range", limits(100, 100, 324, 200), true},
        {"every limit follows the children", childLimitsRCPtr, false},
        {"fixed on one axis only", limits(324, 200, 324, 400), true},
        {"NaN equals nothing", nanRCPtr, true},
        {"same offsets, other kinds", kindsDifferRCPtr, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LLayoutDescriptor::IsResizable(*c.layout), c.resizable);
    }
}

// A new top-level window is placed against the virtual screen, seen from the root
// window's client area: the screen here spans a monitor left of and above the primary
// one, and the window's client area lies at (100, 50) on the primary one.
TEST(ControlFactory, TopLevelWindowRectangles)
{
    RCPtr<LControlFactory> factoryRCPtr = LControlFactory::Create(QSW("Koldivant"));
    RCPtr<TestSupport::TestApplication> appRCPtr(new TestSupport::TestApplication(factoryRCPtr));
    // The rectangle is given as left, top, width and height, so the screen runs from -1920 to 1920
    // across and from -200 to 1080 down.
    appRCPtr->SetVirtualScreenRect({-1920, -200, 3840, 1280});

    // Both axes get the same reference and relative offset; position and size differ only in their
    // absolute parts.
    const auto placed = [](PositionReference reference, float relOffset, double x, double y, double w, double h) {
        RCPtr<LLayoutDescriptor> layoutRCPtr = NewLayout();
        for (int axis = 0; axis < 2; ++axis) {
            layoutRCPtr->position[axis].reference = reference;
            layoutRCPtr->position[axis].relOffset = relOffset;
        }
        layoutRCPtr->position[0].absOffset = x;
        layoutRCPtr->position[1].absOffset = y;
        layoutRCPtr->size[0].absOffset = w;
        layoutRCPtr->size[1].absOffset = h;
        return layoutRCPtr;
    };

    IntRect untouched{1, 2, 3, 4};
    // Compared again after each failing call: a failure must leave the caller's rectangle exactly
    // as it was.
    IntRect rect = untouched;
    EXPECT_EQ(factoryRCPtr->ComputeTopLevelWindowRect(placed(PositionReference::Parent, 0, 0, 0, 10, 10), rect),
              QS_E_FAIL)
        << "no root window";
    EXPECT_EQ(rect, untouched);

    // Present in the application's list but built without services, so this failure is separate
    // from having no root window at all. It is removed again so that it does not stay first in the
    // list for the cases below.
    RCPtr<LRootWindow> bareRCPtr(new LRootWindow(nullptr, nullptr));
    appRCPtr->AddRootWindow(bareRCPtr);
    EXPECT_EQ(factoryRCPtr->ComputeTopLevelWindowRect(placed(PositionReference::Parent, 0, 0, 0, 10, 10), rect),
              QS_E_FAIL)
        << "a root window without window services";
    EXPECT_EQ(rect, untouched);
    appRCPtr->RemoveRootWindow(bareRCPtr);

    // Gives the first pass of the loop a window to remove, since each pass starts by removing the
    // one at index 0.
    appRCPtr->OpenWindow();

    struct Case { const char* name; uint32_t dpi; RCPtr<LLayoutDescriptor> layout; IntRect expected; };
    // Centred: -1920 + 0.5 * 3840 - 150 = -150 across and -200 + 0.5 * 1280 - 100 = 340 down. At
    // 144 dpi the factor is 144 / 96 = 1.5, so offset 10 becomes 15 and lands at 115, and width
    // 300 becomes 450. Offsets are rounded before the window's origin is added: -3.5 becomes -4,
    // giving 50 - 4 = 46, where rounding the sum 46.5 would give 47.
    const Case kCases[] = {
        {"at the virtual screen's corner", 96, placed(PositionReference::Parent, 0, 10, 20, 300, 200),
         {-1910, -180, 300, 200}},
        {"centred on the virtual screen", 96, placed(PositionReference::Parent, 0.5f, -150, -100, 300, 200),
         {-150, 340, 300, 200}},
        {"against the root window's client area", 96, placed(PositionReference::Client, 0, 10, 20, 300, 200),
         {110, 70, 300, 200}},
        {"at the pointer", 96, placed(PositionReference::Sibling, 0, 5, 5, 300, 200), {135, 95, 300, 200}},
        {"offsets follow the display scale", 144, placed(PositionReference::Client, 0, 10, 20, 300, 200),
         {115, 80, 450, 300}},
        {"halves round away from zero", 96, placed(PositionReference::Client, 0, 10.5, -3.5, 300, 10.5),
         {111, 46, 300, 11}},
        {"sizes beyond int32 saturate", 96, placed(PositionReference::Client, 0, 0, 0, 3.0e9, 1.0e12),
         {100, 50, INT_MAX, INT_MAX}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The scale is asked once per root window, so each case has a window of its own.
        appRCPtr->RemoveRootWindow(appRCPtr->GetRootWindow(0));
        TestSupport::FakeWindowServices& services = appRCPtr->OpenWindow().services;
        // These values must be in place before the rectangle is computed, above all the dpi,
        // because the scale is not asked for again on the same window.
        services.screenOrigin = {100, 50};
        services.clientSize = {640, 480};
        // The pointer position is relative to the client area, so the origin is added to it: 100 +
        // 30 + 5 = 135 across and 50 + 40 + 5 = 95 down.
        services.cursorPosition = {30, 40};
        services.dpiX = services.dpiY = c.dpi;
        rect = untouched;
        EXPECT_EQ(factoryRCPtr->ComputeTopLevelWindowRect(c.layout, rect), QS_S_OK);
        EXPECT_EQ(rect, c.expected);
    }
}

} // namespace ControlFactoryTests
} // namespace QS
