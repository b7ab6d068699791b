// The three look panels together, as a person uses them: a look of the test application
// in the look panel, in base mode and in override mode, edited through the part panel,
// the non-client list panel, the colour selector and the label switches, a part renamed
// through the rename dialog, and the edited look painted on a control.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "QSFramework/Application/WindowOSServices.h"
#include "QSFramework/ControlBase/Colorizer.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/DockedPart.h"
#include "QSFramework/ControlBase/LayoutDescriptor.h"
#include "QSFramework/ControlBase/LookDescriptor.h"
#include "QSFramework/ControlBase/NonClientList.h"
#include "QSFramework/ControlBase/SkinDescriptor.h"
#include "QSFramework/ControlBase/VisualPartDescriptor.h"
#include "QSFramework/Controls/ComboBox.h"
#include "QSFramework/Controls/Dialog.h"
#include "QSFramework/Controls/NumericUpDown.h"
#include "QSFramework/Controls/PopupMenu.h"
#include "QSFramework/Controls/TextBox.h"
#include "QSFramework/SkinEditor/LookEditPanel.h"
#include "QSFramework/SkinEditor/NonClientListEditPanel.h"
#include "QSFramework/SkinEditor/PartEditPanel.h"
#include "QSFramework/SkinEditor/SkinEditorSkin.h"
#include "tests/Support/EditorKit.h"
#include "tests/Support/EditorPanelHost.h"
#include "tests/Support/ImageCompare.h"
#include "tests/Support/MemoryWindowSystem.h"
#include "tests/Support/OffscreenPaint.h"
#include "tests/Support/SkinBuilder.h"
#include "tests/Support/SkinImageFolder.h"

namespace QS {
namespace LookPanelsScenarioTests {

using TestSupport::EditorKit;
using TestSupport::EditorPanelHost;
using TestSupport::Image;
using TestSupport::SkinImageFolder;

// The host creates the look panel under this class name. The slash-separated paths below are plain
// text resolved by LookHost::Find at run time, so a control renamed in the skin is not noticed
// until a test looks it up.
constexpr const char16_t* kPanelClass = u"Framework.ControlEditorDialog.LookEditorPanel";

// The client part's panel and its editors.
constexpr const char16_t* kPartExpand = u"panelClientAreaDefinition/panelPart/panelNameCollapseButton/buttonExpandCollapse";
constexpr const char16_t* kPartName = u"panelClientAreaDefinition/panelPart/panelNameCollapseButton/comboTextBoxPartName";
// The base-mode test clicks this switch before it uses the image box and the offset, which belong
// to the image settings, and lets the layout settle in between.
constexpr const char16_t* kUsesImage =
    u"panelClientAreaDefinition/panelPart/panelPartEditor/paneImageSettingsHeader/buttonUsesImageFile";
constexpr const char16_t* kImageBox =
    u"panelClientAreaDefinition/panelPart/panelPartEditor/panelImageSettingsEditor/comboBoxImageFile";
constexpr const char16_t* kOffsetX =
    u"panelClientAreaDefinition/panelPart/panelPartEditor/panelImageSettingsEditor/xyValuesPanelOffset/numericUpDownX";
// The list panel and its editors.
constexpr const char16_t* kList = u"panelNonClientList";
constexpr const char16_t* kListName = u"panelNonClientList/panelNameCollapseButton/comboTextBoxName";
constexpr const char16_t* kListExpand = u"panelNonClientList/panelNameCollapseButton/buttonExpandCollapse";
constexpr const char16_t* kAddDockedPart = u"panelNonClientList/panelDockedPartSelection/buttonAddDockedPart";
constexpr const char16_t* kRemoveDockedPart = u"panelNonClientList/panelDockedPartSelection/buttonRemoveDockedPart";
// Its items read "Docked Part 1", "Docked Part 2" and so on, counted from one, while
// LNonClientList::GetPart counts from zero.
constexpr const char16_t* kDockedPartBox = u"panelNonClientList/panelDockedPartSelection/comboBoxShowDockedPart";
constexpr const char16_t* kDockBottom = u"panelNonClientList/panelEditNonClientList/panelDocking/buttonEnabledBottom";
// The switch and the number are separate controls and separate edits: the click here is counted as
// one value change, and the height entered below it as another.
constexpr const char16_t* kDockHeight = u"panelNonClientList/panelEditNonClientList/panelDocking/buttonEnabledHeight";
constexpr const char16_t* kDockHeightValue =
    u"panelNonClientList/panelEditNonClientList/panelDocking/numericUpDownDockingHeight";
constexpr const char16_t* kDockTopValue = u"panelNonClientList/panelEditNonClientList/panelDocking/numericUpDownDockingTop";
// The text section.
constexpr const char16_t* kOverrideText = u"panelTextDescriptor/panelHeader/buttonOverrideTextDescriptor";
constexpr const char16_t* kIsEnabled = u"panelTextDescriptor/panelHeader/buttonIsEnabled";
constexpr const char16_t* kHexBox =
    u"panelTextDescriptor/panelEditTextDescriptor/colorSelectorPanelFontPartColorizor/hexPanel/textBox";

// The tests read fixed places in a picture of this size: columns 1 and 158, and rows 1, 2, 3, 8, 9
// and 46. A smaller probe must still hold them, and leave its ends free of the label's text.
constexpr int32_t kProbeWidth = 160;
constexpr int32_t kProbeHeight = 48;
// Alpha is the top byte, then red, green and blue. The base-mode test types the same value as the
// text "FFE03030", so the two have to change together.
constexpr uint32_t kNewTextColor = 0xFFE03030;
constexpr uint32_t kEdgeColor = 0xFF80A0C0;  // the test application's "*edgeInk"
constexpr uint32_t kClientColor = 0xFF30404C; // its "panelFill"
// The difference Near allows in each byte: an expected 0x80 accepts 0x7E to 0x82.
constexpr int kTolerance = 2;

// The look panel in the kit's host, shown an entry of the test application.
class LookHost {
public:
    // A constructor's template argument cannot be written out at the call, so Panel is deduced
    // from the panelClass argument. When that is omitted the default gives the plain
    // LLookEditPanel; the last test passes a PanelClass of its probe class instead.
    template <class Panel = LLookEditPanel>
    explicit LookHost(EditorKit& kit, TestSupport::PanelClass<Panel> panelClass = {},
                      std::u16string hostClass = u"Framework.Panel")
        : mKit(kit)
    {
        EditorPanelHost::Options options;
        options.skinName = u"Skinning.LookEditor";
        options.hostClass = std::move(hostClass);
        mHost = std::make_unique<EditorPanelHost>(kit, kPanelClass, panelClass, options);
    }

    EditorPanelHost& Host() { return *mHost; }
    // Asks for the base class even when the host made a derived panel, so the same calls serve
    // each of the tests.
    RCPtr<LLookEditPanel> Panel() const { return mHost->Panel<LLookEditPanel>(); }
    RCPtr<LControl> Find(std::u16string_view path) { return mHost->Find(path); }

    // Lets the sections that opened finish growing, so what is in them can be clicked.
    void Settle()
    {
        // The clock of the test's window system is moved rather than waited for. It moves before
        // the pump, so that what has become due by the new time is handled before this returns.
        mKit.System().AdvanceTick(1000);
        mKit.Pump();
    }
    // Scrolls the panel so that the control's top lies near the top of the window.
    void Reveal(std::u16string_view path)
    {
        // If the panel or the control is missing, nothing is scrolled and no failure is reported
        // here.
        const RCPtr<LControl> panelRCPtr = mHost->PanelControl();
        const RCPtr<LControl> controlRCPtr = Find(path);
        if (!panelRCPtr || !controlRCPtr)
            return;
        // Root positions already include the current scrolling, so the offset is added back to get
        // the place within the unscrolled contents. With the panel at 10, the control at -90 and
        // an offset of 300, top is -90 - 10 + 300 = 200.
        const double top = controlRCPtr->GetRootPosition().y - panelRCPtr->GetRootPosition().y +
                           panelRCPtr->GetScrollOffset().y;
        // Leaves 8 units above the control: a top of 200 scrolls to 192. A top of 8 or less gives
        // 0, so the offset never becomes negative.
        panelRCPtr->SetScrollOffset({0.0, top > 8.0 ? top - 8.0 : 0.0});
        Settle();
    }

    // The rename items open a modal dialog, so a caller has to register its script with
    // ExpectModal before calling this.
    void ChooseFromNameBoxMenu(std::u16string_view path, const WChar* item);

private:
    // Held by reference, so the kit has to outlive this object. The fixture owns the kit, and the
    // tests keep each LookHost in an inner block that ends before TearDown.
    EditorKit& mKit;
    std::unique_ptr<EditorPanelHost> mHost;
};

void LookHost::ChooseFromNameBoxMenu(std::u16string_view path, const WChar* item)
{
    mKit.ChooseContextMenuItem(Find(path), std::u16string_view(item));
}

// A label with the one look, alone in a window, painted offscreen. A control draws its
// children in its looks' passes, so the window's panel has a look that draws nothing.
Image PaintProbe(EditorKit& kit, const RCPtr<LLookDescriptor>& entryRCPtr)
{
    // The label's skin gets the given entry as its only look, so no other look of the label can
    // contribute to the pixels that the tests read.
    RCPtr<LSkinDescriptor> probeSkinRCPtr =
        CreateSkinDescriptor(QSW("LookScenarioProbe"), QSW("Framework.Label"), WString(), WString(), WString());
    RCPtr<LookDescriptorList> looksRCPtr = CreateLookDescriptorList(0, 0);
    looksRCPtr->Add(entryRCPtr);
    probeSkinRCPtr->SetLooks(looksRCPtr);
    RCPtr<LControlDescriptor> probeRCPtr(new LControlDescriptor(QSW("Framework.Label"), QSW("probe"),
                                                                QSW("Framework.Panel"), QSW("LookScenarioHost")));
    probeRCPtr->Assign(probeSkinRCPtr);
    probeRCPtr->SetLayout(TestSupport::FixedLayout(0, 0, kProbeWidth, kProbeHeight));

    // Both colours have alpha zero, so the host panel's pass leaves the pixels as they were and
    // what is seen in the picture comes from the label.
    const RCPtr<LVisualPartDescriptor> clearRCPtr = LVisualPartDescriptor::CreateColorizer(
        LColorizer::Create(Color(0, 0, 0, 0), LColorizer::kSolid, Color(0, 0, 0, 0), 0, 0, 0, 0), 1, 1, 0, 1.0f,
        ImageRef());
    RCPtr<LookDescriptorList> hostLooksRCPtr = CreateLookDescriptorList(0, 0);
    // Edges 15 is all four sides, here at distance zero, so the transparent part spans the whole
    // host. The two null arguments leave this look without a non-client list and without text.
    hostLooksRCPtr->Add(LLookDescriptor::Create(LLookDescriptorBase::Create(
        LDockedPart::Create(clearRCPtr, DockPlacement{15, 0, 0, 0, 0, false, 0, false, 0}), nullptr, nullptr)));
    RCPtr<LSkinDescriptor> hostSkinRCPtr =
        CreateSkinDescriptor(QSW("LookScenarioHost"), QSW("Framework.Panel"), WString(), WString(), WString());
    hostSkinRCPtr->SetLooks(hostLooksRCPtr);
    RCPtr<LControlDescriptor> hostRCPtr(
        new LControlDescriptor(QSW("Framework.Panel"), QSW("probeHost"), WString(), QSW("LookScenarioHost")));
    hostRCPtr->Assign(hostSkinRCPtr);
    hostRCPtr->InsertChild(probeRCPtr);
    // The host is 320 by 96, twice the label each way, while the picture is taken at 160 by 48.
    // With the label at 0, 0 the picture therefore shows the label and none of the host beside it.
    hostRCPtr->SetLayout(TestSupport::FixedLayout(0, 0, 2 * kProbeWidth, 2 * kProbeHeight));

    RCPtr<LRootWindow> windowRCPtr;
    Image picture;
    // ASSERT macros return void and cannot be used in a function that returns an Image, so the
    // failure is recorded and an empty picture returned. The callers assert the width before they
    // read pixels, which stops them from indexing into it.
    if (kit.App().CreateRootWindow(windowRCPtr, hostRCPtr, kEditorModelessWindowFlags) < 0 || !windowRCPtr) {
        ADD_FAILURE() << "the probe's window was not made";
        return picture;
    }
    if (IWindowOSServices* services = windowRCPtr->GetWindowServices())
        services->ShowWindow(1);
    // The text is set whatever the look is, so when the override test finds no letters the cause
    // is the look and not an empty label.
    if (const RCPtr<LControl>& labelRCPtr = windowRCPtr->GetRootControl()->GetChild(QSW("probe")))
        labelRCPtr->SetText(QSW("HHHH"));
    // The new text and the shown window are handled before painting. The second pump, after the
    // close, lets the closing finish before the caller goes on.
    kit.Pump();
    picture = TestSupport::PaintTreeOffscreen(*windowRCPtr, {kProbeWidth, kProbeHeight});
    CloseEditorWindow(windowRCPtr);
    kit.Pump();
    return picture;
}

// Rows lie one after another from the top: x 1, y 3 at width 160 is index 481. There is no bounds
// check, so the caller has to stay inside the picture.
uint32_t PixelAt(const Image& image, int32_t x, int32_t y)
{
    return image.pixels[static_cast<size_t>(y) * image.width + x];
}

// Compares all four bytes, alpha included, so a transparent pixel does not match an opaque colour
// even when its red, green and blue agree.
bool Near(uint32_t actual, uint32_t expected)
{
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = static_cast<int>((actual >> shift) & 0xFF);
        const int e = static_cast<int>((expected >> shift) & 0xFF);
        if (std::abs(a - e) > kTolerance)
            return false;
    }
    return true;
}

// The sum of the differences in red, green and blue, from 0 to 765, with alpha left out. Between
// kClientColor and kEdgeColor it is 80 + 96 + 116 = 292.
int Distance(uint32_t a, uint32_t b)
{
    int sum = 0;
    for (int shift = 0; shift < 24; shift += 8)
        sum += std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
    return sum;
}

// Pixels of the picture nearer the colour than any of the others, and clearly off them.
int CountNearest(const Image& image, uint32_t color, std::initializer_list<uint32_t> others)
{
    // Keeps faint letter edges out of the count. kNewTextColor lies 220 from kClientColor: an even
    // blend of the two is 110 from each and so not nearer the text, while a blend of three
    // quarters text is 55 from the text and 165 from the fill, and counts.
    constexpr int kClearlyOff = 96;
    int count = 0;
    for (uint32_t pixel : image.pixels) {
        const int toColor = Distance(pixel, color);
        // Distance ignores alpha, so fully transparent pixels are ruled out here; otherwise their
        // colour bytes could be counted as text.
        bool nearest = (pixel >> 24) != 0;
        for (uint32_t other : others)
            nearest = nearest && Distance(pixel, other) >= kClearlyOff && toColor < Distance(pixel, other);
        count += nearest ? 1 : 0;
    }
    return count;
}

// The registry's value-made names start with an asterisk, and the tests use this to tell a newly
// built object from a named one.
bool IsAnonymous(const WString& name)
{
    return name.StartsWith(WString(QSW("*")));
}

// The test application's button look: its client part, the frame it shares with the
// panel look (the registry made the two lists one), and a label. Its document name was
// anonymous, so the registry named it by its values.
RCPtr<LLookDescriptorBase> ButtonLook()
{
    // Returns the first anonymous look that has both a non-client list and a text. Another such
    // look in the test application would make the result depend on the order of the names. With no
    // match the result is null, which the callers assert against.
    Array<WString> names;
    LLookDescriptorBase::GetNames(names, true);
    for (uint32_t i = 0; i < names.GetCount(); ++i) {
        const RCPtr<LLookDescriptorBase> lookRCPtr = LLookDescriptorBase::Find(names[i], false);
        if (lookRCPtr && IsAnonymous(lookRCPtr->GetName()) && lookRCPtr->GetNonClientList() && lookRCPtr->GetText())
            return lookRCPtr;
    }
    return nullptr;
}

class LookPanelsScenarioTest : public ::testing::Test {
protected:
    // Runs after the test body, when the hosts and windows made there are gone. GoogleTest builds
    // a new fixture for each test, so value changes and modal counts do not carry over.
    void TearDown() override { kit.Finish(); }

    EditorKit kit;
};

TEST_F(LookPanelsScenarioTest, BaseModeEditsPaintTheNewClientFrameAndLabel)
{
    // Lives to the end of the test, because Wide.png is chosen in the panel and needed again when
    // PaintProbe paints the edited look.
    SkinImageFolder images(kit);
    kit.AddContextMenuToSkin();
    const RCPtr<LLookDescriptorBase> buttonLookRCPtr = ButtonLook();
    const RCPtr<LVisualPartDescriptor> panelPartRCPtr = LVisualPartDescriptor::Find(QSW("panelPart"), false);
    const RCPtr<LNonClientList> panelFrameRCPtr = LNonClientList::Find(QSW("panelFrame"), false);
    ASSERT_TRUE(buttonLookRCPtr && panelPartRCPtr && panelFrameRCPtr);
    // The button look and the registry hold the very same list object. An edit made in place would
    // therefore show up in "panelFrame" too, which the checks after the panel has closed rule out.
    ASSERT_EQ(buttonLookRCPtr->GetNonClientList().Get(), panelFrameRCPtr.Get());
    // Taken before any edit, since comparing pointers alone would not reveal a named part that had
    // been changed in place.
    const WString panelPartText = panelPartRCPtr->ToString();

    // Declared outside the block so that the built look outlives the panel and its window, and is
    // checked and painted without them.
    RCPtr<LLookDescriptor> editedRCPtr;
    {
        LookHost look(kit);
        ASSERT_EQ(look.Host().InitializeResult(), QS_S_OK);
        look.Panel()->SetLookDescriptor(LLookDescriptor::Create(buttonLookRCPtr), false, nullptr);
        look.Settle();
        // The running total of expected change notices. A check with ++edits wants exactly one
        // more since the last check, and one with plain edits wants none. The whole sequence comes
        // to ten.
        int32_t edits = 0;

        // The client part: an image, then the wide one, then its offset.
        kit.Click(look.Find(kPartExpand));
        look.Settle();
        kit.Click(look.Find(kUsesImage));
        EXPECT_EQ(look.Host().ValueChanges(), ++edits);
        look.Settle();
        kit.PickItem(look.Find(kImageBox), u"Wide.png");
        EXPECT_EQ(look.Host().ValueChanges(), ++edits);
        kit.SetUpDown(look.Find(kOffsetX), 30);
        EXPECT_EQ(look.Host().ValueChanges(), ++edits);

        // The new client part, named through the rename dialog: in place, nothing told.
        RCPtr<LLookDescriptor> beforeRenameRCPtr;
        ASSERT_EQ(look.Panel()->BuildLookDescriptor(beforeRenameRCPtr), QS_S_OK);
        // Holds the registered part itself, so that after the rename the test can show that this
        // same object carries the new name and is found under it.
        const RCPtr<LVisualPartDescriptor> newPartRCPtr =
            beforeRenameRCPtr->GetBase()->GetClientPart()->GetPart();
        ASSERT_TRUE(newPartRCPtr);
        EXPECT_TRUE(IsAnonymous(newPartRCPtr->GetName()));
        EXPECT_EQ(newPartRCPtr->GetImage().x, 30);
        // Registered before the menu is used, because the script has to be ready when the modal
        // dialog opens. The box is cleared first, so the typed name does not join onto text
        // already there.
        kit.ExpectModal(u"dialogRenameSkin", [](LDialog& dialog, EditorKit& scriptKit) {
            scriptKit.ClearText(scriptKit.Find(dialog, u"textBoxNewSkinName"));
            scriptKit.TypeText(scriptKit.Find(dialog, u"textBoxNewSkinName"), u"scenarioClient");
            scriptKit.Click(scriptKit.Find(dialog, u"buttonOK"));
        });
        look.ChooseFromNameBoxMenu(kPartName, QSW("Rename Part..."));
        EXPECT_EQ(newPartRCPtr->GetName(), WString(QSW("scenarioClient")));
        EXPECT_EQ(LVisualPartDescriptor::Find(QSW("scenarioClient"), false).Get(), newPartRCPtr.Get());
        EXPECT_EQ(look.Host().ValueChanges(), edits);

        // The frame: its one docked part (all four sides) copied, the copy docked at the
        // top, 6 high, 3 below the top edge, then the first one removed.
        look.Reveal(kList);
        kit.Click(look.Find(kListExpand));
        look.Settle();
        kit.Click(look.Find(kAddDockedPart));
        EXPECT_EQ(look.Host().ValueChanges(), ++edits);
        look.Settle();
        // The copy starts docked on all four sides. Switching the bottom off leaves left, top and
        // right, the edges that strip expects below.
        kit.Click(look.Find(kDockBottom));
        EXPECT_EQ(look.Host().ValueChanges(), ++edits);
        kit.Click(look.Find(kDockHeight));
        EXPECT_EQ(look.Host().ValueChanges(), ++edits);
        kit.SetUpDown(look.Find(kDockHeightValue), 6);
        EXPECT_EQ(look.Host().ValueChanges(), ++edits);
        kit.SetUpDown(look.Find(kDockTopValue), 3);
        EXPECT_EQ(look.Host().ValueChanges(), ++edits);
        {
            RCPtr<LLookDescriptor> builtRCPtr;
            ASSERT_EQ(look.Panel()->BuildLookDescriptor(builtRCPtr), QS_S_OK);
            const RCPtr<LNonClientList>& frameRCPtr = builtRCPtr->GetBase()->GetNonClientList();
            ASSERT_TRUE(frameRCPtr);
            ASSERT_EQ(frameRCPtr->GetPartCount(), 2u);
            // Does not assume where the list puts the copy: the part that still has all four edges
            // is the original. If it is at index 0 the item chosen is "Docked Part 1", otherwise
            // "Docked Part 2". Choosing it only selects, so the count stays as it was until the
            // removal.
            const uint32_t whole = frameRCPtr->GetPart(0)->GetPlacement().edges == 15 ? 0 : 1;
            kit.PickItem(look.Find(kDockedPartBox), u"Docked Part " + std::u16string(1, u'1' + whole));
            EXPECT_EQ(look.Host().ValueChanges(), edits);
            kit.Click(look.Find(kRemoveDockedPart));
            EXPECT_EQ(look.Host().ValueChanges(), ++edits);
        }
        look.Reveal(u"panelClientAreaDefinition");

        // The label's colour.
        kit.ClearText(look.Find(kHexBox));
        // Clearing the box and entering the new colour count as a single change, told when the
        // entry is made.
        kit.TypeAndEnter(look.Find(kHexBox), u"FFE03030");
        EXPECT_EQ(look.Host().ValueChanges(), ++edits);

        ASSERT_EQ(look.Panel()->BuildLookDescriptor(editedRCPtr), QS_S_OK);
        ASSERT_TRUE(editedRCPtr);

        // The panels as the user left them, kept for people to look at.
        for (const auto& [section, file] : {std::pair{u"panelClientAreaDefinition", "look-panels-scenario-client.png"},
                                            std::pair{u"panelNonClientList", "look-panels-scenario-list.png"}}) {
            look.Reveal(section);
            TestSupport::WritePng(TestSupport::PaintTreeOffscreen(*look.Host().Window(), {800, 640}),
                                  TestSupport::ArtifactPath(file));
        }
    }

    // The registries: the new objects beside the unchanged named ones.
    const RCPtr<LLookDescriptorBase>& baseRCPtr = editedRCPtr->GetBase();
    // Base mode yields a different base look instead of altering the one it was given, and the
    // original must still be found under its own name.
    EXPECT_NE(baseRCPtr.Get(), buttonLookRCPtr.Get());
    EXPECT_TRUE(IsAnonymous(baseRCPtr->GetName()));
    EXPECT_EQ(LLookDescriptorBase::Find(buttonLookRCPtr->GetName(), false).Get(), buttonLookRCPtr.Get());
    EXPECT_EQ(LVisualPartDescriptor::Find(QSW("panelPart"), false).Get(), panelPartRCPtr.Get());
    EXPECT_EQ(panelPartRCPtr->ToString(), panelPartText);
    EXPECT_EQ(baseRCPtr->GetClientPart()->GetPart()->GetName(), WString(QSW("scenarioClient")));
    ASSERT_TRUE(baseRCPtr->GetText() && baseRCPtr->GetText()->GetPart());
    EXPECT_TRUE(IsAnonymous(baseRCPtr->GetText()->GetPart()->GetName()));
    const RCPtr<LNonClientList>& frameRCPtr = baseRCPtr->GetNonClientList();
    ASSERT_TRUE(frameRCPtr);
    EXPECT_TRUE(IsAnonymous(frameRCPtr->GetName()));
    EXPECT_EQ(LNonClientList::Find(QSW("panelFrame"), false).Get(), panelFrameRCPtr.Get());
    EXPECT_EQ(panelFrameRCPtr->GetPartCount(), 1u);
    ASSERT_EQ(frameRCPtr->GetPartCount(), 1u);
    // Docked left, top and right, 3 below the top and 6 high with the height switched on. That
    // covers rows 3 to 8, since 3 + 6 - 1 = 8, and row 9 is the first one below it.
    const DockPlacement strip{DockPlacement::kLeft | DockPlacement::kTop | DockPlacement::kRight, 0, 3, 0, 0, false, 0,
                              true, 6};
    EXPECT_TRUE(frameRCPtr->GetPart(0)->GetPlacement().IsEqual(strip)) << frameRCPtr->GetPart(0)->ToString().ToUtf8().GetString();
    // Only the placement was edited, so the copied docked part still shares its visual part with
    // the one in "panelFrame".
    EXPECT_EQ(frameRCPtr->GetPart(0)->GetPart().Get(), panelFrameRCPtr->GetPart(0)->GetPart().Get());

    const Image picture = PaintProbe(kit, editedRCPtr);
    TestSupport::WritePng(picture, TestSupport::ArtifactPath("look-panels-scenario-base.png"));
    ASSERT_EQ(picture.width, kProbeWidth);
    // The strip of the frame over rows 3 to 8, the wide image's colour above and below it
    // (read at the ends, where the label is not), and the label in its new colour.
    for (const int32_t x : {1, kProbeWidth - 2}) {
        SCOPED_TRACE(x);
        for (const int32_t y : {3, 8})
            EXPECT_TRUE(Near(PixelAt(picture, x, y), kEdgeColor)) << y << ": " << std::hex << PixelAt(picture, x, y);
        // Rows 2 and 9 touch the strip, so a strip one row too high, too low or too tall fails
        // here or in the check above.
        for (const int32_t y : {1, 2, 9, kProbeHeight - 2})
            EXPECT_TRUE(Near(PixelAt(picture, x, y), SkinImageFolder::kWideColor))
                << y << ": " << std::hex << PixelAt(picture, x, y);
    }
    // A lower bound, because the exact number of letter pixels depends on the font and its
    // smoothing. The old fill is among the other colours, so a client area left unchanged would
    // not pass for text.
    EXPECT_GT(CountNearest(picture, kNewTextColor, {kEdgeColor, kClientColor, SkinImageFolder::kWideColor}), 20);
}

TEST_F(LookPanelsScenarioTest, OverrideModeSwitchesTheLabelOff)
{
    const RCPtr<LLookDescriptorBase> labelLookRCPtr = LLookDescriptorBase::Find(QSW("labelLook"), false);
    ASSERT_TRUE(labelLookRCPtr);
    const RCPtr<LLookDescriptor> entryRCPtr = LLookDescriptor::Create(labelLookRCPtr);
    {
        LookHost look(kit);
        ASSERT_EQ(look.Host().InitializeResult(), QS_S_OK);
        // True selects override mode: the edits are meant for the entry's own overrides, while the
        // base look stays as it is.
        look.Panel()->SetLookDescriptor(entryRCPtr, true, nullptr);
        look.Settle();
        kit.Click(look.Find(kOverrideText));
        EXPECT_EQ(look.Host().ValueChanges(), 1);
        look.Settle();
        kit.Click(look.Find(kIsEnabled));
        EXPECT_EQ(look.Host().ValueChanges(), 2);
        // Writes the panel's overrides into the entry passed in, which is the object checked and
        // painted below. It is called while the panel still exists.
        ASSERT_EQ(look.Panel()->GetOverrides(entryRCPtr), QS_S_OK);
    }
    // Switched off is not the same as not overridden. NoText is one shared object, compared by
    // address, that stands for an override without a label, whereas the null overrides below leave
    // the base's client part in force.
    EXPECT_EQ(entryRCPtr->GetTextOverride().Get(), LLookTextDescriptor::NoText().Get());
    EXPECT_FALSE(entryRCPtr->GetClientPartOverride());
    EXPECT_FALSE(entryRCPtr->GetNonClientListOverride());
    EXPECT_EQ(entryRCPtr->GetBase().Get(), labelLookRCPtr.Get());

    // The label is gone: only the client part shows.
    const Image picture = PaintProbe(kit, entryRCPtr);
    TestSupport::WritePng(picture, TestSupport::ArtifactPath("look-panels-scenario-override.png"));
    ASSERT_EQ(picture.width, kProbeWidth);
    // Covers all 7,680 pixels, so even one stray letter pixel fails. ASSERT stops at the first bad
    // pixel instead of reporting each of them.
    for (const uint32_t pixel : picture.pixels)
        ASSERT_TRUE(Near(pixel, kClientColor)) << std::hex << pixel;
}

// The panel cannot be asked once it is destroyed, so its destructor leaves the mark here. The test
// clears it for each host class, or the second round would pass on the first one's result.
bool gLookPanelDestroyed = false;

// The look panel with its destruction seen.
class ProbeLookEditPanel : public LLookEditPanel {
public:
    using LLookEditPanel::LLookEditPanel;
    ~ProbeLookEditPanel() override { gLookPanelDestroyed = true; }
};

// The look panel and the panels it holds go with their window, their context menus used
// once, whether a plain panel or a dialog holds them (the address sanitizer sees that
// every part of them goes, and nothing is used after).
TEST_F(LookPanelsScenarioTest, PanelsGoWithTheirWindowAfterTheirMenusAreUsed)
{
    kit.AddContextMenuToSkin();
    const RCPtr<LLookDescriptorBase> buttonLookRCPtr = ButtonLook();
    ASSERT_TRUE(buttonLookRCPtr);
    for (const char16_t* hostClass : {u"Framework.Panel", u"Framework.Dialog"}) {
        SCOPED_TRACE(QS::WString(hostClass).ToUtf8().GetString());
        gLookPanelDestroyed = false;
        {
            LookHost look(kit, TestSupport::PanelClass<ProbeLookEditPanel>(), hostClass);
            ASSERT_TRUE(look.Host().Window());
            // hostClass is a pointer, so it is compared through a string view, which compares the
            // text rather than addresses. The cast then confirms that the root really is a dialog.
            if (hostClass == std::u16string_view(u"Framework.Dialog")) {
                ASSERT_TRUE(dynamic_cast<LDialog*>(look.Host().Window()->GetRootControl().Get()));
            }
            ASSERT_EQ(look.Host().InitializeResult(), QS_S_OK);
            look.Panel()->SetLookDescriptor(LLookDescriptor::Create(buttonLookRCPtr), false, nullptr);
            look.Settle();
            for (const auto& [path, item] : {std::pair{kPartName, QSW("Rename Part...")},
                                             std::pair{kListName, QSW("Rename NonClientList...")}}) {
                SCOPED_TRACE(QS::WString(item).ToUtf8().GetString());
                // Registered again for each menu item, as each one opens its own dialog.
                // Cancelling leaves the look alone, hence the count of zero value changes after
                // both.
                kit.ExpectModal(u"dialogRenameSkin", [](LDialog& dialog, EditorKit& scriptKit) {
                    scriptKit.Click(scriptKit.Find(&dialog, u"buttonCancel"));
                });
                look.Reveal(path);
                look.ChooseFromNameBoxMenu(path, item);
            }
            EXPECT_EQ(look.Host().ValueChanges(), 0);
        }
        // The host left scope just above. Pumping lets any remaining window work run before the
        // flag is read.
        kit.Pump();
        EXPECT_TRUE(gLookPanelDestroyed);
    }
    // Two host classes times two rename items. Without this, a menu item that opened no dialog
    // could go unnoticed, since cancelling changes nothing either.
    EXPECT_EQ(kit.ModalCount(), 4);
}

} // namespace LookPanelsScenarioTests
} // namespace QS
