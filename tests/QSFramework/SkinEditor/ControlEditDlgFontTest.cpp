// The fonts the control edit dialog computes: one font descriptor laid over another, the
// fonts a control inherits along an ancestor path through the application's skins, and
// the fonts of a live control, on the editor test application.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/FontDescriptor.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/SkinEditor/ControlEditDlg.h"
#include "tests/QSFramework/SkinEditor/EditorDialogProbe.h"
#include "tests/Support/EditorKit.h"

namespace ControlEditDlgFontTests {

using QS::RCPtr;
using QS::WString;
using EditorDialogProbe::Wide;

// The fields of a font descriptor, as the tests write them.
struct Font {
    std::u16string family;
    int32_t style = -1;
    float size = 0.0f;
    bool relative = false;
    int32_t xOverflow = -1;
    int32_t yOverflow = -1;

    bool operator==(const Font&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Font& font)
{
    return out << "{" << WString(font.family.c_str()).ToUtf8().GetString() << ", style " << font.style << ", size "
               << font.size << (font.relative ? " relative" : "") << ", overflow " << font.xOverflow << "/"
               << font.yOverflow << "}";
}

RCPtr<QS::LFontDescriptor> Make(const Font& font)
{
    RCPtr<QS::LFontDescriptor> fontRCPtr = QS::LFontDescriptor::CreateDefault();
    fontRCPtr->SetFamily(Wide(font.family));
    fontRCPtr->SetStyle(font.style);
    fontRCPtr->SetSize(font.size);
    fontRCPtr->SetSizeIsRelative(font.relative);
    fontRCPtr->SetXOverflow(font.xOverflow);
    fontRCPtr->SetYOverflow(font.yOverflow);
    return fontRCPtr;
}

Font Read(const RCPtr<QS::LFontDescriptor>& fontRCPtr)
{
    if (!fontRCPtr)
        return Font{u"<none>"};
    const WString& family = fontRCPtr->GetFamily();
    return Font{std::u16string(family.GetString(), static_cast<size_t>(family.GetLength())), fontRCPtr->GetStyle(),
                fontRCPtr->GetSize(), fontRCPtr->GetSizeIsRelative(), fontRCPtr->GetXOverflow(),
                fontRCPtr->GetYOverflow()};
}

QS::StringArrayT<QS::WChar, char> Path(const std::vector<std::u16string>& names)
{
    QS::StringArrayT<QS::WChar, char> array;
    for (const std::u16string& name : names)
        array.Add(Wide(name));
    return array;
}

TEST(FontDescriptorApplyTo, LaysEverySetFieldOverACopyOfTheBase)
{
    const Font base{u"Base Sans", 0, 12.0f, false, 0, 2};
    struct Row {
        const char* label;
        Font over;
        Font expected;
    };
    const Row rows[] = {
        {"nothing set", {}, base},
        {"face", {u"Over Serif"}, {u"Over Serif", 0, 12.0f, false, 0, 2}},
        {"style", {u"", 1}, {u"Base Sans", 1, 12.0f, false, 0, 2}},
        {"absolute size", {u"", -1, 14.0f}, {u"Base Sans", 0, 14.0f, false, 0, 2}},
        // The relative flag multiplies and is not copied.
        {"relative size", {u"", -1, 1.5f, true}, {u"Base Sans", 0, 18.0f, false, 0, 2}},
        {"overflows", {u"", -1, 0.0f, false, 2, 1}, {u"Base Sans", 0, 12.0f, false, 2, 1}},
        {"x overflow only", {u"", -1, 0.0f, false, 1, -1}, {u"Base Sans", 0, 12.0f, false, 1, 2}},
    };
    const RCPtr<QS::LFontDescriptor> baseRCPtr = Make(base);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        const RCPtr<QS::LFontDescriptor> resultRCPtr = Make(row.over)->ApplyTo(baseRCPtr);
        EXPECT_EQ(Read(resultRCPtr), row.expected);
        // A new descriptor; the base is left as it was.
        EXPECT_NE(resultRCPtr.Get(), baseRCPtr.Get());
        EXPECT_EQ(Read(baseRCPtr), base);
    }

    // A relative size over a base without a size stays without one.
    EXPECT_EQ(Read(Make({u"", -1, 1.5f, true})->ApplyTo(Make({u"Base Sans", 0, 0.0f}))),
              (Font{u"Base Sans", 0, 0.0f, false}));
    // A base that is relative itself keeps its flag.
    EXPECT_EQ(Read(Make({u"", -1, 2.0f, true})->ApplyTo(Make({u"", -1, 1.5f, true}))), (Font{u"", -1, 3.0f, true}));
    // No base: the default one.
    EXPECT_EQ(Read(Make({u"Over Serif", 1})->ApplyTo(nullptr)), (Font{u"Over Serif", 1}));
}

// The application default "Test Face" 10 points plain; skin "Main" sets size 12 alone;
// "sidePanel" is bold; "group" one and a half times its parent's size; "caption" and
// "buttonApply" set nothing.
class ControlEditDlgFontTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const RCPtr<QS::LAppSkin>& skinRCPtr = kit.Factory()->GetApplicationDescriptor()->GetSkins()[0];
        skinRCPtr->SetFont(Make({u"", -1, 12.0f}));
        SetFontOf({u"Main", u"sidePanel"}, {u"", 1});
        SetFontOf({u"Main", u"sidePanel", u"group"}, {u"", -1, 1.5f, true});
        SetFontOf({u"Main", u"sidePanel", u"group", u"caption"}, {});
        SetFontOf({u"Main", u"sidePanel", u"buttonApply"}, {});
        // The default font is taken when the skin is set again.
        kit.SetDefaultFont(WString(QSW("Test Face")), 10.0f, 0);
    }
    void TearDown() override
    {
        QS::CloseAllControlEditDialogs();
        kit.Pump();
        kit.Finish();
    }

    void SetFontOf(const std::vector<std::u16string>& path, const Font& font)
    {
        QS::RCPtrArray<QS::LControlDescriptor> chain;
        ASSERT_GE(QS::LControlDescriptor::ResolvePath(Path(path), chain), 0);
        chain[chain.GetCount() - 1]->SetFont(Make(font));
    }

    TestSupport::EditorKit kit;
};

TEST_F(ControlEditDlgFontTest, InheritedFontsFollowThePathAsFarAsItResolves)
{
    const Font application{u"Test Face", 0, 12.0f};
    struct Row {
        const char* label;
        std::vector<std::u16string> path;
        Font parent;
    };
    const Row rows[] = {
        {"a top-level control", {u"Main"}, application},
        {"a child of the bold panel", {u"Main", u"sidePanel"}, {u"Test Face", 1, 12.0f}},
        {"a grandchild", {u"Main", u"sidePanel", u"group"}, {u"Test Face", 1, 18.0f}},
        {"a path that stops at a missing name", {u"Main", u"sidePanel", u"noSuchChild", u"group"},
         {u"Test Face", 1, 12.0f}},
        {"a missing top-level name", {u"Main", u"noSuchControl"}, application},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        RCPtr<QS::LFontDescriptor> parentRCPtr;
        RCPtr<QS::LFontDescriptor> applicationRCPtr;
        QS::GetInheritedFontsFromPath(Path(row.path), parentRCPtr, applicationRCPtr);
        EXPECT_EQ(Read(applicationRCPtr), application);
        EXPECT_EQ(Read(parentRCPtr), row.parent);
    }

    // A path naming no application skin leaves both as they were.
    for (const std::vector<std::u16string>& path :
         {std::vector<std::u16string>{u"NoSuchSkin", u"sidePanel"}, std::vector<std::u16string>{}}) {
        const RCPtr<QS::LFontDescriptor> parentBefore = Make({u"Parent"});
        const RCPtr<QS::LFontDescriptor> applicationBefore = Make({u"Application"});
        RCPtr<QS::LFontDescriptor> parentRCPtr = parentBefore;
        RCPtr<QS::LFontDescriptor> applicationRCPtr = applicationBefore;
        QS::GetInheritedFontsFromPath(Path(path), parentRCPtr, applicationRCPtr);
        EXPECT_EQ(parentRCPtr.Get(), parentBefore.Get());
        EXPECT_EQ(applicationRCPtr.Get(), applicationBefore.Get());
    }
}

// A skin's relative size multiplies the system's font once: the application's default
// font has the skin's font in it already, and laying the skin's over that again counted
// the factor twice.
TEST_F(ControlEditDlgFontTest, ARelativeSkinSizeCountsOnce)
{
    struct Row {
        const char* label;
        std::vector<std::u16string> path;
        Font parent;
    };
    const Row rows[] = {
        {"a top-level control", {u"Main"}, {u"Test Face", 0, 15.0f}},
        {"a child of the bold panel", {u"Main", u"sidePanel"}, {u"Test Face", 1, 15.0f}},
        {"a grandchild one and a half times its parent", {u"Main", u"sidePanel", u"group"}, {u"Test Face", 1, 22.5f}},
    };
    kit.Factory()->GetApplicationDescriptor()->GetSkins()[0]->SetFont(Make({u"", -1, 1.5f, true}));
    kit.SetDefaultFont(WString(QSW("Test Face")), 10.0f, 0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        RCPtr<QS::LFontDescriptor> parentRCPtr;
        RCPtr<QS::LFontDescriptor> applicationRCPtr;
        QS::GetInheritedFontsFromPath(Path(row.path), parentRCPtr, applicationRCPtr);
        EXPECT_EQ(Read(applicationRCPtr), (Font{u"Test Face", 0, 15.0f}));
        EXPECT_EQ(Read(parentRCPtr), row.parent);
    }
    // What a skin's font inherits when its size is not set: the system's font.
    EXPECT_EQ(Read(QS::GetApplicationFontDescriptor()), (Font{u"Test Face", 0, 10.0f}));
}

TEST_F(ControlEditDlgFontTest, TheEffectiveFontOfADescriptorLaysItsOwnOverItsParents)
{
    struct Row {
        const char* label;
        std::vector<std::u16string> path;
        Font effective;
        Font parent;
    };
    const Row rows[] = {
        // Application 10 (the skin's 12 laid over it), the top level bold, its own 1.5.
        {"relative size over a bold parent", {u"Main", u"sidePanel", u"group"}, {u"Test Face", 1, 18.0f},
         {u"Test Face", 1, 12.0f}},
        {"nothing of its own", {u"Main", u"sidePanel", u"group", u"caption"}, {u"Test Face", 1, 18.0f},
         {u"Test Face", 1, 18.0f}},
        {"a top-level control", {u"Main", u"sidePanel"}, {u"Test Face", 1, 12.0f}, {u"Test Face", 0, 12.0f}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        QS::RCPtrArray<QS::LControlDescriptor> chain;
        ASSERT_GE(QS::LControlDescriptor::ResolvePath(Path(row.path), chain), 0);
        const std::vector<std::u16string> ancestors(row.path.begin(), row.path.end() - 1);
        const RCPtr<QS::LControlEditDlg> dialogRCPtr =
            QS::OpenControlEditDialogForDescriptor(chain[chain.GetCount() - 1], Path(ancestors));
        ASSERT_TRUE(dialogRCPtr);
        EXPECT_EQ(Read(dialogRCPtr->GetEffectiveFont()), row.effective);
        RCPtr<QS::LFontDescriptor> parentRCPtr;
        RCPtr<QS::LFontDescriptor> applicationRCPtr;
        dialogRCPtr->GetInheritableFonts(parentRCPtr, applicationRCPtr);
        EXPECT_EQ(Read(parentRCPtr), row.parent);
        EXPECT_EQ(Read(applicationRCPtr), (Font{u"Test Face", 0, 12.0f}));
    }
}

TEST_F(ControlEditDlgFontTest, ALiveControlsFontsAreThoseItAndItsParentDrawWith)
{
    const RCPtr<QS::LControl> mainRCPtr = kit.MainRootWindow()->GetRootControl();
    const RCPtr<QS::LControl> headerRCPtr = kit.Find(mainRCPtr, u"header");
    ASSERT_TRUE(headerRCPtr);
    // What the live controls draw with: the application's face and style at 9 points,
    // nothing of their own (the skin's size is not a control's).
    const Font drawn{u"Test Face", 0, 9.0f};
    // The system's font, without the skin's 12 points.
    const Font application{u"Test Face", 0, 10.0f};
    EXPECT_EQ(Read(QS::GetControlFontDescriptor(headerRCPtr)), drawn);
    EXPECT_EQ(Read(QS::GetControlFontDescriptor(nullptr)), Font{});

    struct Row {
        const char* label;
        RCPtr<QS::LControl> control;
        bool hasParent;
    };
    const Row rows[] = {{"with a parent", headerRCPtr, true}, {"without a parent", mainRCPtr, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        const RCPtr<QS::LControlEditDlg> dialogRCPtr = QS::OpenControlEditDialogForControl(row.control);
        ASSERT_TRUE(dialogRCPtr);
        EXPECT_EQ(Read(dialogRCPtr->GetEffectiveFont()), drawn);
        RCPtr<QS::LFontDescriptor> parentRCPtr;
        RCPtr<QS::LFontDescriptor> applicationRCPtr;
        dialogRCPtr->GetInheritableFonts(parentRCPtr, applicationRCPtr);
        // The system's font, no skin's laid over it.
        EXPECT_EQ(Read(applicationRCPtr), application);
        EXPECT_EQ(Read(parentRCPtr), row.hasParent ? drawn : application);
        EXPECT_EQ(parentRCPtr.Get() == applicationRCPtr.Get(), !row.hasParent);
    }
}

} // namespace ControlEditDlgFontTests
