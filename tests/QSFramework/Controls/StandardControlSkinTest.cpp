// The standard controls' test skin: its document reads and every descriptor makes the
// framework's classes with the children and geometry the skin's header promises; the
// looks carry the colours of the one table; the scene finds controls by path, plays
// input to the right place, paints at the asked DPI and lets go of every skin object
// when it ends.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/Colorizer.h"
#include "QSFramework/ControlBase/DockedPart.h"
#include "QSFramework/ControlBase/JsonSkinDocuments.h"
#include "QSFramework/ControlBase/LookDescriptor.h"
#include "QSFramework/ControlBase/SkinModelRegistries.h"
#include "QSFramework/ControlBase/VisualPartDescriptor.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/Label.h"
#include "QSFramework/Controls/Panel.h"
#include "QSFramework/Controls/ScrollView.h"
#include "QSFramework/Controls/Scrollbar.h"
#include "tests/Support/NotificationRecorder.h"
#include "tests/Support/StandardControlSkin.h"
#include "tests/Support/TestText.h"

namespace QS {
namespace StandardControlSkinTests {

using TestSupport::StandardControlScene;
using TestSupport::StandardLookColor;
using namespace TestSupport::Input;

// The class a control of the skin must be, as the registration of the "Framework."
// names makes it; the most derived of the five is what is checked.
enum class Kind { Button, Scrollbar, ScrollView, Panel, Label };

// Answers by dynamic_cast, which gives null for a null pointer, so an empty reference is of no
// kind and the answer is false instead of a crash. A class derived from the one asked for passes
// too.
bool IsKind(const RCPtr<LControl>& controlRCPtr, Kind kind)
{
    LControl* control = controlRCPtr.Get();
    switch (kind) {
    case Kind::Button:
        return dynamic_cast<LButton*>(control) != nullptr;
    case Kind::Scrollbar:
        return dynamic_cast<LScrollbar*>(control) != nullptr;
    case Kind::ScrollView:
        // A control that passes both casts counts as a panel only, so a table row for it must say
        // Kind::Panel. Without the second test a panel that is also a scroll view would satisfy
        // either kind, and a mix-up of the two would go unseen.
        return dynamic_cast<LScrollView*>(control) != nullptr && dynamic_cast<LPanel*>(control) == nullptr;
    case Kind::Panel:
        return dynamic_cast<LPanel*>(control) != nullptr;
    case Kind::Label:
        return dynamic_cast<LLabel*>(control) != nullptr;
    }
    // Reached only with a value outside the five enumerators; a kind added to the enum without a
    // case of its own ends up here and matches no control.
    return false;
}

// One child the descriptor must make. The path is a chain of control names joined by slashes,
// followed from the descriptor's control and not from the root, as "channel/thumb" below "vBar".
struct Part {
    const char* path; // below the descriptor's control; "" for the control itself
    Kind kind;
};

// One row for a top-level descriptor. Two tests walk the table, the one that checks classes and
// sizes and the one that checks that the skin is let go, so a new row extends both. The part list
// need not be complete: a child that is not listed is not reported.
struct Descriptor {
    const WChar* name;
    Kind kind;
    // Width and height are compared exactly, as the size of a control whose corner lies at (0, 0)
    // of the root.
    double width;
    double height;
    std::vector<Part> parts;
};

// Written from the skin's header: each top-level descriptor with its size and the
// parts that tests of this wave reach by path.
const Descriptor kDescriptors[] = {
    {QSW("buttons"), Kind::Panel, 320, 120,
     {{"push", Kind::Button}, {"toggle", Kind::Button}, {"radioA", Kind::Button}, {"radioB", Kind::Button},
      {"plain", Kind::Button}, {"repeat", Kind::Button}, {"passive", Kind::Button}, {"clipped", Kind::Button},
      {"group", Kind::Panel}, {"group/radioC", Kind::Button}, {"paramUpper", Kind::Button},
      {"paramBlank", Kind::Button}, {"paramFalse", Kind::Button}, {"paramYes", Kind::Button}}},
    {QSW("vBar"), Kind::Scrollbar, 16, 120,
     {{"dec", Kind::Button}, {"channel", Kind::Panel}, {"channel/thumb", Kind::Button}, {"inc", Kind::Button}}},
    {QSW("hBar"), Kind::Scrollbar, 120, 16,
     {{"dec", Kind::Button}, {"channel", Kind::Panel}, {"channel/thumb", Kind::Button}, {"inc", Kind::Button}}},
    {QSW("view"), Kind::ScrollView, 200, 150,
     {{"corner", Kind::Label}, {"vBar", Kind::Scrollbar}, {"hBar", Kind::Scrollbar}, {"vBar/channel/thumb", Kind::Button},
      {"hBar/channel/thumb", Kind::Button}, {"content", Kind::Panel}, {"content/c1", Kind::Button},
      {"content/c2", Kind::Button}}},
    {QSW("viewNoCorner"), Kind::ScrollView, 200, 150,
     {{"vBar", Kind::Scrollbar}, {"hBar", Kind::Scrollbar}, {"content", Kind::Panel}}},
    {QSW("viewNoBars"), Kind::ScrollView, 200, 150, {{"content", Kind::Panel}, {"content/c2", Kind::Button}}},
    {QSW("autoView"), Kind::ScrollView, 200, 150,
     {{"corner", Kind::Label}, {"vBar", Kind::Scrollbar}, {"hBar", Kind::Scrollbar}, {"autoA", Kind::Button},
      {"autoB", Kind::Button}, {"autoDocked", Kind::Button}}},
    {QSW("panels"), Kind::Panel, 300, 200,
     {{"first", Kind::Button}, {"nestedA", Kind::Panel}, {"nestedA/a1", Kind::Button}, {"nestedA/a2", Kind::Button},
      {"nestedB", Kind::Panel}, {"nestedB/b1", Kind::Button}, {"nestedB/hidden", Kind::Button},
      {"nestedB/disabled", Kind::Button}, {"nestedB/b2", Kind::Button}, {"last", Kind::Button}}},
    {QSW("labels"), Kind::Panel, 300, 100,
     {{"label", Kind::Label}, {"fitting", Kind::Label}, {"clippedLabel", Kind::Label}}},
    {QSW("barNoChannel"), Kind::Scrollbar, 16, 120, {{"dec", Kind::Button}, {"inc", Kind::Button}}},
    {QSW("barNoThumb"), Kind::Scrollbar, 16, 120, {{"dec", Kind::Button}, {"channel", Kind::Panel}, {"inc", Kind::Button}}},
    {QSW("viewBadCorner"), Kind::ScrollView, 200, 150,
     {{"corner", Kind::Label}, {"vBar", Kind::Scrollbar}, {"hBar", Kind::Scrollbar}, {"content", Kind::Panel}}},
    {QSW("viewCornerNoSibling"), Kind::ScrollView, 200, 150,
     {{"corner", Kind::Label}, {"vBar", Kind::Scrollbar}, {"hBar", Kind::Scrollbar}, {"content", Kind::Panel}}},
    {QSW("session"), Kind::Panel, 480, 320,
     {{"push", Kind::Button}, {"toggle", Kind::Button}, {"repeat", Kind::Button}, {"radioA", Kind::Button},
      {"radioB", Kind::Button}, {"title", Kind::Label}, {"view", Kind::ScrollView}, {"view/vBar", Kind::Scrollbar},
      {"view/hBar", Kind::Scrollbar}, {"view/content/c1", Kind::Button}, {"outer", Kind::Panel},
      {"outer/o1", Kind::Button}, {"outer/inner", Kind::Panel}, {"outer/inner/i1", Kind::Button},
      {"outer/inner/i2", Kind::Button}, {"outer/inner/caption", Kind::Label}, {"outer/o2", Kind::Button}}},
};

using TestSupport::Utf8;

// Each row is made in a scene of its own, so a part found there can't come from the descriptor of
// an earlier row. The ASSERT lines return from the whole test, so after a descriptor or part that
// is missing the later rows are not looked at; the EXPECT lines let the row go on.
TEST(StandardControlSkin, EveryDescriptorMakesTheFrameworkClassesWithTheirParts)
{
    for (const Descriptor& d : kDescriptors) {
        SCOPED_TRACE(Utf8(d.name));
        StandardControlScene scene;
        const RCPtr<LControl> controlRCPtr = scene.Create(d.name);
        ASSERT_TRUE(controlRCPtr);
        EXPECT_TRUE(controlRCPtr->IsInitialized());
        EXPECT_TRUE(IsKind(controlRCPtr, d.kind));
        // The control must hang directly below the root; the rectangle on the next line is
        // therefore in the root's coordinates.
        EXPECT_EQ(controlRCPtr->GetParent(), scene.Root());
        EXPECT_EQ(controlRCPtr->GetRect(), (DoubleRect{0, 0, d.width, d.height}));
        for (const Part& part : d.parts) {
            SCOPED_TRACE(part.path);
            // The search starts at the control just made, which is why the paths in the table
            // don't begin with the descriptor's name.
            const RCPtr<LControl> partRCPtr = scene.FindControl(controlRCPtr, part.path);
            ASSERT_TRUE(partRCPtr);
            EXPECT_TRUE(IsKind(partRCPtr, part.kind));
        }
    }
}

// The first half expects a lookup to come back empty; that these descriptors can be made at all is
// what the table test checks. The names differ, so making them all in one scene replaces none of
// them.
TEST(StandardControlSkin, TheBrokenDescriptorsLackWhatTheyAreNamedFor)
{
    StandardControlScene scene;
    EXPECT_FALSE(scene.FindControl(scene.Create(QSW("barNoChannel")), "channel"));
    // Here the path fails at its second step: the table test finds "channel" in this bar, and only
    // "thumb" below it is absent.
    EXPECT_FALSE(scene.FindControl(scene.Create(QSW("barNoThumb")), "channel/thumb"));
    EXPECT_FALSE(scene.FindControl(scene.Create(QSW("viewNoBars")), "vBar"));
    EXPECT_FALSE(scene.FindControl(scene.Create(QSW("viewNoCorner")), "corner"));

    // The corners' width records, as the view reads them.
    const RCPtr<LControl> badRCPtr = scene.Find(scene.Create(QSW("viewBadCorner")), "corner");
    // The order of the two operands matters: the layout is asked for only once the corner is known
    // to exist, and the next line dereferences it.
    ASSERT_TRUE(badRCPtr && badRCPtr->GetLayout());
    // The width is taken from the parent, so this corner names no scrollbar as the source of its
    // width.
    EXPECT_EQ(badRCPtr->GetLayout()->size[0].reference, SizeReference::Parent);
    const RCPtr<LControl> ghostRCPtr = scene.Find(scene.Create(QSW("viewCornerNoSibling")), "corner");
    ASSERT_TRUE(ghostRCPtr && ghostRCPtr->GetLayout());
    // This corner has the right kind of reference, a sibling's width, and fails only in the name
    // it gives.
    EXPECT_EQ(ghostRCPtr->GetLayout()->size[0].reference, SizeReference::SiblingWidth);
    EXPECT_EQ(ghostRCPtr->GetLayout()->size[0].name, WString(QSW("ghost")));
    // Siblings are children of the same parent, so the lookup starts from the corner's parent, the
    // view, and must find no "ghost" there.
    EXPECT_FALSE(scene.FindControl(ghostRCPtr->GetParent(), "ghost"));
}

// One control and the answer CanTakeFocus must give for it right after its descriptor was made.
struct Focus {
    const WChar* descriptor;
    const char* path;
    bool canTakeFocus;
};

// Where the chain of containers up to the root has create-parameter tables, the tab
// stop decides; without, nothing inside takes the focus. The bar makes its parts refuse
// it in any case.
const Focus kFocus[] = {
    {QSW("buttons"), "push", true},
    {QSW("buttons"), "group/radioC", true},
    {QSW("labels"), "label", false},
    {QSW("panels"), "nestedA/a1", true},
    {QSW("panels"), "nestedB/b2", true},
    {QSW("panels"), "nestedB/hidden", false},
    {QSW("session"), "outer/inner/i2", true},
    {QSW("session"), "push", true},
    {QSW("session"), "view/content/c1", false},
    {QSW("vBar"), "dec", false},
    {QSW("vBar"), "channel/thumb", false},
};

// The table pairs rows from the same tree to show what decides: in "session" the button "push"
// takes the focus while "view/content/c1" doesn't, and in "nestedB" the button "b2" does while its
// sibling "hidden" doesn't.
TEST(StandardControlSkin, OnlyTheTreesMadeForTabTakeTheFocus)
{
    for (const Focus& f : kFocus) {
        SCOPED_TRACE(Utf8(f.descriptor) + "/" + f.path);
        StandardControlScene scene;
        const RCPtr<LControl> partRCPtr = scene.FindControl(scene.Create(f.descriptor), f.path);
        ASSERT_TRUE(partRCPtr);
        EXPECT_EQ(partRCPtr->CanTakeFocus(), f.canTakeFocus);
    }
}

// One part and the rectangle the layout must give it, compared exactly.
struct Placed {
    const WChar* descriptor;
    const char* path;
    DoubleRect rect; // in the parent's client coordinates
};

// Where the parts lie at 96 DPI, from the skin's header; the bars' parts follow the
// bar's length and thickness, so both orientations are laid out alike.
const Placed kPlaced[] = {
    {QSW("buttons"), "push", {8, 8, 48, 24}},
    {QSW("buttons"), "clipped", {120, 40, 40, 24}},
    {QSW("buttons"), "group", {168, 40, 64, 40}},
    {QSW("buttons"), "group/radioC", {8, 8, 48, 24}},
    {QSW("buttons"), "paramYes", {152, 88, 40, 24}},
    {QSW("vBar"), "dec", {0, 0, 16, 16}},
    {QSW("vBar"), "channel", {0, 16, 16, 88}},
    {QSW("vBar"), "inc", {0, 104, 16, 16}},
    {QSW("hBar"), "dec", {0, 0, 16, 16}},
    {QSW("hBar"), "channel", {16, 0, 88, 16}},
    {QSW("hBar"), "inc", {104, 0, 16, 16}},
    {QSW("panels"), "nestedA/a2", {64, 8, 48, 24}},
    {QSW("panels"), "nestedB", {144, 40, 128, 72}},
    {QSW("panels"), "last", {8, 160, 48, 24}},
    {QSW("labels"), "label", {8, 8, 120, 20}},
    {QSW("labels"), "clippedLabel", {8, 64, 40, 20}},
    {QSW("session"), "view", {8, 40, 200, 150}},
    {QSW("session"), "outer/inner/caption", {8, 40, 120, 24}},
};

// Rectangles are relative to the direct parent: "group/radioC" is expected at (8, 8) although
// "group" itself lies at (168, 40). For "vBar", 120 long and 16 thick, each end button takes 16,
// which leaves the channel 120 - 16 - 16 = 88 from 16 on, and "inc" starts at 16 + 88 = 104.
TEST(StandardControlSkin, PartsLieWhereTheHeaderSays)
{
    for (const Placed& p : kPlaced) {
        SCOPED_TRACE(Utf8(p.descriptor) + "/" + p.path);
        StandardControlScene scene;
        const RCPtr<LControl> partRCPtr = scene.FindControl(scene.Create(p.descriptor), p.path);
        ASSERT_TRUE(partRCPtr);
        EXPECT_EQ(partRCPtr->GetRect(), p.rect);
    }
}

TEST(StandardControlSkin, EachLookIsItsTableColourAndTheColoursDiffer)
{
    StandardControlScene scene; // holds the skin, and with it the named looks
    // A set keeps equal colours once, so its size at the end tells whether two looks share a
    // colour.
    std::set<uint32_t> colours;
    for (uint32_t i = 0; i < TestSupport::kStandardLookCount; ++i) {
        SCOPED_TRACE(i);
        const uint32_t colour = StandardLookColor(i);
        // The top byte is the alpha. It must be full, so that nothing beneath shows through and a
        // painted pixel can be compared with the table's colour exactly.
        EXPECT_EQ(colour >> 24, 0xFFu);
        // Were a look coloured like the text, a probe that hit a letter could pass for one that
        // hit the look.
        EXPECT_NE(colour, TestSupport::kStandardInkColor);
        colours.insert(colour);
        // The looks are named by index, "look0", "look1" and so on. The name is plain ASCII, so
        // widening it character by character into UTF-16 on the next lines loses nothing.
        const std::string name = "look" + std::to_string(i);
        const RCPtr<LLookDescriptorBase> lookRCPtr =
            LLookDescriptorBase::Find(WString(std::u16string(name.begin(), name.end()).c_str()), false);
        ASSERT_TRUE(lookRCPtr && lookRCPtr->GetClientPart());
        const RCPtr<LVisualPartDescriptor>& partRCPtr = lookRCPtr->GetClientPart()->GetPart();
        ASSERT_TRUE(partRCPtr && partRCPtr->GetColorizer());
        EXPECT_EQ(partRCPtr->GetColorizer()->GetColor().ToARGB(), colour);
        ASSERT_TRUE(lookRCPtr->GetText());
        ASSERT_TRUE(lookRCPtr->GetText()->GetPart() && lookRCPtr->GetText()->GetPart()->GetColorizer());
        EXPECT_EQ(lookRCPtr->GetText()->GetPart()->GetColorizer()->GetColor().ToARGB(), TestSupport::kStandardInkColor);
    }
    // One duplicate would leave the set one short of the count.
    EXPECT_EQ(colours.size(), TestSupport::kStandardLookCount);
}

TEST(StandardControlSkin, FindFollowsNamesAndChecksTheClass)
{
    StandardControlScene scene;
    const RCPtr<LControl> viewRCPtr = scene.Create(QSW("view"));
    const RCPtr<LButton> thumbRCPtr = scene.Find<LButton>(viewRCPtr, "vBar/channel/thumb");
    ASSERT_TRUE(thumbRCPtr);
    EXPECT_EQ(thumbRCPtr->GetName(), WString(QSW("thumb")));
    // Three steps up, from the thumb over "channel" and "vBar", must arrive at the very control
    // the search began with.
    EXPECT_EQ(thumbRCPtr->GetParent()->GetParent()->GetParent(), viewRCPtr);
    // "vBar" exists but is a scrollbar, so asking for a button gives null and not a wrongly typed
    // reference.
    EXPECT_FALSE(scene.Find<LButton>(viewRCPtr, "vBar"));
    EXPECT_FALSE(scene.Find(viewRCPtr, "vBar/nothing"));
    // The first step already fails. A "channel" does exist further down, below the bars, and the
    // search must not skip a step to reach it.
    EXPECT_FALSE(scene.Find(viewRCPtr, "nothing/channel"));
    // An empty path finds nothing; it doesn't stand for the starting control.
    EXPECT_FALSE(scene.Find(viewRCPtr, ""));
    EXPECT_FALSE(scene.Find(RCPtr<LControl>(), "vBar"));
}

TEST(StandardControlSkin, CreateReplacesTheEarlierControlOfThatNameAndRefusesUnknownNames)
{
    StandardControlScene scene;
    const RCPtr<LControl> firstRCPtr = scene.Create(QSW("buttons"));
    const RCPtr<LControl> secondRCPtr = scene.Create(QSW("buttons"));
    ASSERT_TRUE(secondRCPtr);
    // The first control is still referenced here, so its memory can't have been reused and
    // differing pointers really mean two controls.
    EXPECT_NE(firstRCPtr, secondRCPtr);
    // Having no parent shows that the first control was taken out of the tree, not merely hidden
    // behind the second one.
    EXPECT_FALSE(firstRCPtr->GetParent());
    EXPECT_EQ(scene.Root()->GetChild(QSW("buttons")), secondRCPtr);
    EXPECT_FALSE(scene.Create(QSW("noSuchDescriptor")));
}

TEST(StandardControlSkin, PlayedInputReachesTheControlUnderThePointerOnTheKitsClock)
{
    StandardControlScene scene;
    const RCPtr<LControl> buttonsRCPtr = scene.Create(QSW("buttons"));
    const RCPtr<LControl> toggleRCPtr = scene.Find(buttonsRCPtr, "toggle");
    ASSERT_TRUE(toggleRCPtr);
    auto recorderRCPtr = TestSupport::NotificationRecorder::Create();
    ASSERT_TRUE(recorderRCPtr->Listen(toggleRCPtr, {QSW("NID_LEFT_CLICK")}));
    // Only the difference is checked below, so the test doesn't depend on where the clock starts.
    const uint32_t before = scene.App().Clocks().Milliseconds();

    // The toggle lies at (64, 8, 48, 24) of the panel, which lies at the root's origin.
    scene.Play({Move(70, 12), Press(1, 70, 12), Release(1, 70, 12), Idle(250)});
    // The point (70, 12) lies 6 right of and 4 below the toggle's corner, well inside it. The
    // whole list is compared, so a second click fails the test as much as a missing one.
    EXPECT_EQ(recorderRCPtr->Ids(), (std::vector<std::string>{"NID_LEFT_CLICK"}));
    // All 250 milliseconds come from the Idle step; moving, pressing and releasing must not
    // advance the clock.
    EXPECT_EQ(scene.App().Clocks().Milliseconds() - before, 250u);
}

TEST(StandardControlSkin, TheSceneLetsGoOfEverySkinObject)
{
    {
        // The inner block ends the scene before the registries are looked at; while it lives it
        // holds the skin and they can't be empty.
        StandardControlScene scene;
        for (const Descriptor& d : kDescriptors)
            scene.Create(d.name);
    }
    EXPECT_TRUE(SkinModelRegistriesAreEmpty()) << DescribeSkinModelRegistries();
}

// A point in pixels of the painted image, so it has to be written anew for each DPI.
struct Probe {
    int32_t x;
    int32_t y;
    uint32_t look; // the look whose colour lies there
};

TEST(StandardControlSkin, PaintsLooksAtTheAskedDpi)
{
    // Inside the panel (look6) left of "push" (look0, off), away from its centred text.
    struct Case {
        uint32_t dpi;
        std::vector<Probe> probes;
    };
    // At 96 DPI "push" spans (8, 8) to (56, 32): (10, 10) and (54, 30) lie 2 inside opposite
    // corners, (58, 10) lies 2 past the right edge, before "toggle" begins at 64. At 144 DPI (82,
    // 46) is inside only if the button was really enlarged, and (86, 14) is in the gap before 64 *
    // 1.5 = 96.
    const Case kCases[] = {
        {96, {{4, 4, 6}, {10, 10, 0}, {54, 30, 0}, {58, 10, 6}}},
        // Everything 1.5 times as large: "push" spans (12, 12) to (84, 48).
        {144, {{6, 6, 6}, {13, 13, 0}, {82, 46, 0}, {86, 14, 6}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.dpi);
        StandardControlScene::Options options;
        options.frameBuffer = true;
        options.dpi = c.dpi;
        // The options are handed over at construction, so the frame buffer and DPI must be set
        // before this line.
        StandardControlScene scene(options);
        ASSERT_TRUE(scene.Create(QSW("buttons")));
        const TestSupport::Image image = scene.PaintWindow();
        // The same width is expected at both DPIs: the window keeps its size in pixels while the
        // controls in it grow.
        ASSERT_EQ(image.width, 640);
        for (const Probe& probe : c.probes) {
            SCOPED_TRACE(std::to_string(probe.x) + "," + std::to_string(probe.y));
            // Compared without tolerance, so probes should keep clear of edges and text, where
            // blended pixels may lie.
            EXPECT_EQ(image.At(probe.x, probe.y), StandardLookColor(probe.look));
        }
    }
}

} // namespace StandardControlSkinTests
} // namespace QS
