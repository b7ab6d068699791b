// The test skin made into a window's control tree: where every control lands at two
// display scales, what the controls take from their descriptors, a switch to the other
// skin that keeps the children that stay, and the skin's document built into the
// program byte for byte.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/QSFramework/ControlBase/TestSkinWindowFixture.h"
#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/ResourceLoading.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ControlBase/SkinModelRegistries.h"
#include "QSFramework/Controls/PopupMenu.h"
#include "tests/Support/TestApplication.h"
#include "tests/Support/TestSkin.h"
#include "tests/Support/TestText.h"

namespace QS {

namespace TestSkinTreeTests {

using TestSupport::LTestSkinControl;

// A control by its path of names below the root ("panel/led"); null when one is missing.
RCPtr<LControl> Find(const RCPtr<LControl>& rootRCPtr, const std::string& path)
{
    RCPtr<LControl> controlRCPtr = rootRCPtr;
    size_t start = 0;
    while (controlRCPtr && start < path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        controlRCPtr = controlRCPtr->GetChild(WString(path.substr(start, end - start).c_str()));
        start = end + 1;
    }
    return controlRCPtr;
}

std::string ChildNames(const LControl& control)
{
    std::string names;
    for (uint32_t i = 0; i < control.GetChildCount(); ++i) {
        if (i > 0)
            names += ' ';
        names += control.GetChildAt(i)->GetName().ToUtf8().GetString();
    }
    return names;
}

// Rectangles compare as text, so a failure shows the numbers.
std::string Text(const DoubleRect& rect)
{
    std::ostringstream out;
    out << "{" << rect.x << ", " << rect.y << ", " << rect.width << ", " << rect.height << "}";
    return out.str();
}

using TestSupport::Utf8;

struct Placed {
    const char* path; // "" for the main control itself
    DoubleRect rect;
};

// Worked out by hand from the skin's layouts: the window's client area is 640 x 480, so
// the main control is held to its maximum (600 x 400, or 400 x 300 in Compact) at 96
// DPI and reaches the client area's edge at 144; every absolute offset grows by 1.5.
const std::vector<Placed> kMainAt96 = {
    {"", {0, 0, 600, 400}},         {"header", {4, 4, 588, 24}},    {"knob", {4, 36, 48, 48}},
    {"label", {60, 190, 294, 20}},  {"meter", {362, 36, 12, 48}},   {"footer", {0, 380, 600, 16}},
    {"panel", {8, 100, 36, 26}},    {"panel/led", {2, 2, 30, 20}},
};
const std::vector<Placed> kMainAt144 = {
    {"", {0, 0, 640, 480}},         {"header", {6, 6, 622, 36}},    {"knob", {6, 54, 72, 72}},
    {"label", {90, 225, 311, 30}},  {"meter", {413, 54, 18, 72}},   {"footer", {0, 450, 640, 24}},
    {"panel", {12, 150, 54, 39}},   {"panel/led", {3, 3, 45, 30}},
};
const std::vector<Placed> kCompactAt96 = {
    {"", {0, 0, 400, 300}},         {"header", {2, 2, 394, 20}},    {"knob", {2, 26, 32, 32}},
    {"panel", {8, 70, 36, 26}},     {"panel/led", {2, 2, 30, 20}},  {"status", {38, 26, 358, 16}},
    {"details", {150, 125, 100, 50}},
};
const std::vector<Placed> kCompactAt144 = {
    {"", {0, 0, 600, 450}},         {"header", {3, 3, 591, 30}},    {"knob", {3, 39, 48, 48}},
    {"panel", {12, 105, 54, 39}},   {"panel/led", {3, 3, 45, 30}},  {"status", {57, 39, 537, 24}},
    {"details", {225, 188, 150, 75}},
};

// Back in the first skin after the compact one: a top control keeps the size it had, so
// the main control stays at the compact size and its children follow that.
const std::vector<Placed> kMainBackAt96 = {
    {"", {0, 0, 400, 300}},         {"header", {4, 4, 388, 24}},    {"knob", {4, 36, 48, 48}},
    {"label", {60, 140, 194, 20}},  {"meter", {262, 36, 12, 48}},   {"footer", {0, 280, 400, 16}},
    {"panel", {8, 100, 36, 26}},    {"panel/led", {2, 2, 30, 20}},  {"details", {150, 125, 100, 50}},
};
const std::vector<Placed> kMainBackAt144 = {
    {"", {0, 0, 600, 450}},         {"header", {6, 6, 582, 36}},    {"knob", {6, 54, 72, 72}},
    {"label", {90, 210, 291, 30}},  {"meter", {393, 54, 18, 72}},   {"footer", {0, 420, 600, 24}},
    {"panel", {12, 150, 54, 39}},   {"panel/led", {3, 3, 45, 30}},  {"details", {225, 188, 150, 75}},
};

void ExpectPlaced(const RCPtr<LControl>& rootRCPtr, const std::vector<Placed>& placements)
{
    for (const Placed& placed : placements) {
        SCOPED_TRACE(placed.path);
        RCPtr<LControl> controlRCPtr = Find(rootRCPtr, placed.path);
        ASSERT_TRUE(controlRCPtr);
        EXPECT_EQ(Text(controlRCPtr->GetRect()), Text(placed.rect));
    }
}

int32_t ApplyCount(const RCPtr<LControl>& controlRCPtr)
{
    return static_cast<const LTestSkinControl&>(*controlRCPtr).applyCount;
}

class TestSkinTreeTest : public SkinModelTesting::TestSkinWindowTest {
protected:
    // The current skin's main control as the root of a new window at that DPI.
    RCPtr<LControl> OpenMain(uint32_t dpi) { return OpenRoot(QSW("main"), dpi); }
    Result SwitchTo(int32_t skinIndex, const RCPtr<LControl>& mainRCPtr)
    {
        mFactoryRCPtr->SetCurrentSkinIndex(skinIndex);
        const Result result = mFactoryRCPtr->ApplySkinToRoot(mainRCPtr);
        Settle();
        return result;
    }
};

TEST_F(TestSkinTreeTest, TheTreeLandsWhereTheLayoutsSayAtEachScale)
{
    struct Case {
        uint32_t dpi;
        const std::vector<Placed>* placements;
        DoubleRect details;
    };
    const Case kCases[] = {
        {96, &kMainAt96, {250, 175, 100, 50}},
        // The details' centre falls on a half pixel: its top rounds away from zero.
        {144, &kMainAt144, {245, 203, 150, 75}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.dpi);
        RCPtr<LControl> mainRCPtr = OpenMain(c.dpi);
        ASSERT_TRUE(mainRCPtr);
        EXPECT_EQ(mWindow->rootRCPtr->GetRootControl().Get(), mainRCPtr.Get());
        // The deferred details view is not made with the others.
        EXPECT_EQ(ChildNames(*mainRCPtr), "header knob label meter footer panel");
        ExpectPlaced(mainRCPtr, *c.placements);

        const RCPtr<LControl>& detailsRCPtr = mainRCPtr->FindOrCreateChild(WString(QSW("details")));
        ASSERT_TRUE(detailsRCPtr);
        EXPECT_TRUE(detailsRCPtr->IsInitialized());
        Settle();
        EXPECT_EQ(Text(detailsRCPtr->GetRect()), Text(c.details));
        EXPECT_EQ(mainRCPtr->FindOrCreateChild(WString(QSW("details"))).Get(), detailsRCPtr.Get());
        EXPECT_EQ(ChildNames(*mainRCPtr), "header knob label meter footer panel details");
    }
}

TEST_F(TestSkinTreeTest, ControlsTakeTextsParametersAndLimitsFromTheirDescriptors)
{
    EXPECT_EQ(mFactoryRCPtr->GetApplicationDescriptor()->SetLocale(0x0407, LStringTable::kEnglishLocale), QS_S_OK);
    RCPtr<LControl> mainRCPtr = OpenMain(96);
    ASSERT_TRUE(mainRCPtr);

    // Texts in the chosen language; one that has only English falls back to it.
    EXPECT_EQ(Utf8(mainRCPtr->GetLabelText()), "Testfeld");
    ASSERT_FALSE(mWindow->services.titles.empty());
    EXPECT_EQ(Utf8(mWindow->services.titles.back()), "Testfeld");
    EXPECT_EQ(Utf8(mainRCPtr->GetToolTipText()), "Ziehen zum Ändern");
    EXPECT_EQ(Utf8(Find(mainRCPtr, "header")->GetLabelText()), "Pegel");
    EXPECT_EQ(Utf8(Find(mainRCPtr, "label")->GetLabelText()), "-6 dB");
    EXPECT_EQ(Utf8(Find(mainRCPtr, "knob")->GetToolTipText()), "Pegel in dB");
    EXPECT_FALSE(mainRCPtr->GetLocalHotKeys().IsEmpty());
    EXPECT_FALSE(Find(mainRCPtr, "knob")->GetLocalHotKeys().IsEmpty());
    EXPECT_TRUE(Find(mainRCPtr, "header")->GetLocalHotKeys().IsEmpty());

    // The panel does not clip, and its parent knows it.
    EXPECT_EQ(mainRCPtr->GetNonClippingCount(), 1);
    // The knob's parameters: its starting value, and a Boolean written with blanks and in
    // capitals that still reads as true.
    EXPECT_EQ(Find(mainRCPtr, "knob")->GetValue(), 0.25);
    EXPECT_FALSE(Find(mainRCPtr, "knob")->IsFocusable());

    // Limits hold whatever the window's size: a tiny client area meets the minimum.
    mWindow->services.clientSize = {100, 50};
    mainRCPtr->UpdateLayout();
    EXPECT_EQ(Text(mainRCPtr->GetRect()), Text({0, 0, 200, 120}));
}

TEST_F(TestSkinTreeTest, ASkinSwitchKeepsTheChildrenThatStayAndMakesAndDropsTheRest)
{
    struct Case {
        uint32_t dpi;
        const std::vector<Placed>* main;
        const std::vector<Placed>* compact;
        const std::vector<Placed>* back;
    };
    const Case kCases[] = {{96, &kMainAt96, &kCompactAt96, &kMainBackAt96},
                           {144, &kMainAt144, &kCompactAt144, &kMainBackAt144}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.dpi);
        mFactoryRCPtr->SetCurrentSkinIndex(0);
        RCPtr<LControl> mainRCPtr = OpenMain(c.dpi);
        ASSERT_TRUE(mainRCPtr);
        ExpectPlaced(mainRCPtr, *c.main);
        const RCPtr<LControl> headerRCPtr = Find(mainRCPtr, "header");
        const RCPtr<LControl> knobRCPtr = Find(mainRCPtr, "knob");
        const RCPtr<LControl> panelRCPtr = Find(mainRCPtr, "panel");
        const RCPtr<LControl> ledRCPtr = Find(mainRCPtr, "panel/led");
        const RCPtr<LControl> labelRCPtr = Find(mainRCPtr, "label");
        const RCPtr<LControl> footerRCPtr = Find(mainRCPtr, "footer");
        // A text the program gives a control is no skin's to replace.
        knobRCPtr->SetLabelText(WString(QSW("-3 dB")), false);

        ASSERT_EQ(SwitchTo(1, mainRCPtr), QS_S_OK);
        EXPECT_EQ(mWindow->rootRCPtr->GetRootControl().Get(), mainRCPtr.Get());
        // A deferred child is made when a skin is applied again.
        EXPECT_EQ(ChildNames(*mainRCPtr), "header knob panel status details");
        EXPECT_EQ(Find(mainRCPtr, "header").Get(), headerRCPtr.Get());
        EXPECT_EQ(Find(mainRCPtr, "knob").Get(), knobRCPtr.Get());
        EXPECT_EQ(Find(mainRCPtr, "panel").Get(), panelRCPtr.Get());
        EXPECT_EQ(Find(mainRCPtr, "panel/led").Get(), ledRCPtr.Get());
        for (const RCPtr<LControl>& keptRCPtr : {mainRCPtr, headerRCPtr, knobRCPtr, panelRCPtr, ledRCPtr})
            EXPECT_EQ(ApplyCount(keptRCPtr), 2) << Utf8(keptRCPtr->GetName());
        EXPECT_EQ(ApplyCount(Find(mainRCPtr, "status")), 1);
        EXPECT_TRUE(labelRCPtr->GetParent().IsNull());
        EXPECT_TRUE(footerRCPtr->GetParent().IsNull());
        // A kept control reads the new skin's string table, label and tooltip (none in
        // this skin), and the window's title follows; a new one reads its own.
        EXPECT_EQ(Utf8(mainRCPtr->GetLabelText()), "Compact panel");
        EXPECT_EQ(Utf8(mainRCPtr->GetString(QSW("LABEL"))), "Compact panel");
        EXPECT_EQ(Utf8(mainRCPtr->GetToolTipText()), "");
        ASSERT_FALSE(mWindow->services.titles.empty());
        EXPECT_EQ(Utf8(mWindow->services.titles.back()), "Compact panel");
        EXPECT_EQ(Utf8(headerRCPtr->GetLabelText()), "Lvl");
        EXPECT_EQ(Utf8(headerRCPtr->GetString(QSW("LABEL"))), "Lvl");
        EXPECT_EQ(Utf8(Find(mainRCPtr, "status")->GetLabelText()), "Ready");
        EXPECT_EQ(Utf8(knobRCPtr->GetLabelText()), "-3 dB");
        EXPECT_EQ(Utf8(knobRCPtr->GetToolTipText()), "Level in dB");
        // Applied again, a control without parameters takes its focusability from its tab
        // stop; the knob's parameter still says no.
        EXPECT_TRUE(headerRCPtr->IsFocusable());
        EXPECT_FALSE(knobRCPtr->IsFocusable());
        ExpectPlaced(mainRCPtr, *c.compact);

        // And back: the dropped ones come new, the details view stays, the status goes.
        const RCPtr<LControl> detailsRCPtr = Find(mainRCPtr, "details");
        const RCPtr<LControl> statusRCPtr = Find(mainRCPtr, "status");
        ASSERT_EQ(SwitchTo(0, mainRCPtr), QS_S_OK);
        EXPECT_EQ(ChildNames(*mainRCPtr), "header knob label meter footer panel details");
        EXPECT_EQ(Find(mainRCPtr, "header").Get(), headerRCPtr.Get());
        EXPECT_EQ(Find(mainRCPtr, "details").Get(), detailsRCPtr.Get());
        EXPECT_NE(Find(mainRCPtr, "label").Get(), labelRCPtr.Get());
        EXPECT_TRUE(statusRCPtr->GetParent().IsNull());
        EXPECT_EQ(Utf8(mainRCPtr->GetLabelText()), "Test panel");
        EXPECT_EQ(Utf8(mainRCPtr->GetToolTipText()), "Drag to change");
        EXPECT_EQ(Utf8(headerRCPtr->GetLabelText()), "Level");
        EXPECT_EQ(Utf8(knobRCPtr->GetLabelText()), "-3 dB");
        ExpectPlaced(mainRCPtr, *c.back);
    }
}

// Top-level controls have no siblings: a sibling reference measures from the pointer,
// here at (30, 20) of a client area whose origin lies at (100, 50) on the screen.
TEST_F(TestSkinTreeTest, EveryTopLevelControlOfTheSkinIsMadeByNameAndPlacedInTheWindow)
{
    mWindow = &mAppRCPtr->OpenWindow();
    mWindow->services.screenOrigin = {100, 50};
    mWindow->services.cursorPosition = {30, 20};
    struct Case {
        const WChar* name;
        DoubleRect rect;
    };
    const Case kCases[] = {
        {QSW("main"), {0, 0, 600, 400}},
        {QSW("contextMenu"), {30, 20, 120, 60}},
        {QSW("toolTip"), {46, 36, 160, 24}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(Utf8(WString(c.name)));
        RCPtr<LControl> controlRCPtr;
        mFactoryRCPtr->CreateNamedControl(controlRCPtr, WString(c.name), nullptr, mWindow->rootRCPtr);
        ASSERT_TRUE(controlRCPtr);
        EXPECT_TRUE(controlRCPtr->IsInitialized());
        EXPECT_EQ(controlRCPtr->GetRootWindow().Get(), mWindow->rootRCPtr.Get());
        controlRCPtr->UpdateLayout();
        EXPECT_EQ(Text(controlRCPtr->GetRect()), Text(c.rect));
        controlRCPtr->Destroy();
    }
    RCPtr<LControl> menuRCPtr;
    mFactoryRCPtr->CreateNamedControl(menuRCPtr, WString(QSW("contextMenu")), nullptr, mWindow->rootRCPtr);
    ASSERT_TRUE(menuRCPtr);
    // A popup menu whose rows are made from its 14-pixel "templateItem".
    const RCPtr<LPopupMenu> popupRCPtr = RCPtr<LPopupMenu>::Downcast(menuRCPtr);
    ASSERT_TRUE(popupRCPtr);
    EXPECT_EQ(popupRCPtr->GetItemHeight(), 14);
    menuRCPtr->Destroy();

    // The compact skin has no tool tip.
    mFactoryRCPtr->SetCurrentSkinIndex(1);
    RCPtr<LControl> missingRCPtr;
    EXPECT_TRUE(mFactoryRCPtr->CreateNamedControl(missingRCPtr, WString(QSW("toolTip")), nullptr, mWindow->rootRCPtr)
                    .IsNull());
}

std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST(TestSkinDocument, IsBuiltInByteForByte)
{
    struct Case {
        const WChar* name;
        const WChar* type;
        const char* file;
    };
    const Case kCases[] = {
        {QSW("TEST_SKIN_DSC"), QSW("QSJSON"), "test-skin.dsc"},
        {QSW("TEST_SKIN_KNOB_PNG"), QSW("GDIPLUS"), "Images/test_skin_knob.png"},
        {QSW("TEST_SKIN_PANEL_PNG"), QSW("GDIPLUS"), "Images/test_skin_panel.png"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.file);
        const std::vector<uint8_t> expected = FileBytes(std::string(SKIN_FIXTURES_DIR) + "/" + c.file);
        ASSERT_FALSE(expected.empty());
        const uint8_t* data = nullptr;
        int32_t size = -1;
        ASSERT_EQ(FindResourceBytes(WString(c.name), WString(c.type), &data, &size), QS_S_OK);
        EXPECT_EQ(std::vector<uint8_t>(data, data + size), expected);
    }
    // Under its own name: the program's own skin loading still finds no document.
    const uint8_t* data = nullptr;
    int32_t size = -1;
    EXPECT_NE(FindResourceBytes(WString(QSW("APPLICATION_DSC")), WString(QSW("QSJSON")), &data, &size), QS_S_OK);
}

} // namespace TestSkinTreeTests
} // namespace QS
