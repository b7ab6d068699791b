/*
 * Tests the part edit panel by driving a hosted copy with simulated clicks, typing and picks, then
 * comparing what its children show with the visual part it builds. The shared fixture owns a kit,
 * a folder of test images and the panel's host, created in that order and torn down in reverse.
 * Table-driven tests open a fresh panel per row, show one or more parts, open the sections, clear
 * the notification counter, act, and then read entries, switches, boxes and built part. Other
 * tests cover the image folder itself, required children, section animation, notification counts,
 * the name registry, the rename dialog and the panel's release.
 */
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QSFramework/Application/WindowOSServices.h"
#include "QSFramework/ControlBase/Colorizer.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/MenuDescriptor.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ControlBase/VisualPartDescriptor.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/ComboBox.h"
#include "QSFramework/Controls/ListBox.h"
#include "QSFramework/Controls/NumericUpDown.h"
#include "QSFramework/Controls/Panel.h"
#include "QSFramework/Controls/PopupMenu.h"
#include "QSFramework/Controls/TextBox.h"
#include "QSFramework/SkinEditor/ColorizerEditPanel.h"
#include "QSFramework/SkinEditor/PartEditPanel.h"
#include "QSFramework/SkinEditor/RenameSkinDlg.h"
#include "QSFramework/Utilities/Graphics/Color.h"
#include "QSFramework/Utilities/Storage/Array.h"
#include "tests/Support/EditorKit.h"
#include "tests/Support/EditorPanelHost.h"
#include "tests/Support/ImageCompare.h"
#include "tests/Support/MemoryWindowSystem.h"
#include "tests/Support/SkinBuilder.h"
#include "tests/Support/SkinImageFolder.h"
#include "tests/Support/TestText.h"

namespace PartEditPanelTests {

using QS::Color;
using QS::ImageRef;
using QS::LColorizer;
using QS::LPartEditPanel;
using QS::LVisualPartDescriptor;
using QS::RCPtr;
using QS::WString;
using TestSupport::SkinImageFolder;

constexpr const char16_t* kPanelClass = u"Framework.PartPanel";
constexpr const char16_t* kPanelSkin = u"Skinning.PartPanel";

// These paths name a child by the ids on the way down from the panel, separated by slashes. The
// same strings serve to look children up and, in the missing-child test, to say which child the
// host leaves out.
constexpr const char16_t* kNameBox = u"panelNameCollapseButton/comboTextBoxPartName";
constexpr const char16_t* kExpand = u"panelNameCollapseButton/buttonExpandCollapse";
constexpr const char16_t* kImageHeader = u"panelPartEditor/paneImageSettingsHeader";
constexpr const char16_t* kUsesImage = u"panelPartEditor/paneImageSettingsHeader/buttonUsesImageFile";
constexpr const char16_t* kImageSection = u"panelPartEditor/panelImageSettingsEditor";
constexpr const char16_t* kImageBox = u"panelPartEditor/panelImageSettingsEditor/comboBoxImageFile";
constexpr const char16_t* kOffsetX = u"panelPartEditor/panelImageSettingsEditor/xyValuesPanelOffset/numericUpDownX";
constexpr const char16_t* kOffsetY = u"panelPartEditor/panelImageSettingsEditor/xyValuesPanelOffset/numericUpDownY";
constexpr const char16_t* kSizeSection = u"panelPartEditor/panelPartSize";
constexpr const char16_t* kWidth = u"panelPartEditor/panelPartSize/numericUpDownWidth";
constexpr const char16_t* kHeight = u"panelPartEditor/panelPartSize/numericUpDownHeight";
constexpr const char16_t* kResizeSection = u"panelPartEditor/panelResizeType";
constexpr const char16_t* kResizeType = u"panelPartEditor/panelResizeType/comboBoxResizeType";
constexpr const char16_t* kMaskHeader = u"panelPartEditor/panelAlphaMaskSettingsHeader";
constexpr const char16_t* kUsesMask = u"panelPartEditor/panelAlphaMaskSettingsHeader/buttonUsesAlphaMask";
constexpr const char16_t* kMaskSection = u"panelPartEditor/panelAlphaMaskSetingsEditor";
constexpr const char16_t* kColorizer = u"panelPartEditor/colorizorPanel";
constexpr const char16_t* kColorizerSwitch = u"panelPartEditor/colorizorPanel/panelHeader/buttonEnabled";

using TestSupport::Utf8;

// Builds a one-colour colorizer; the second colour and the numbers after it stay at their
// defaults. Each call makes its own colorizer, so a test that gets an existing part back relies on
// equal values and not on a shared colorizer pointer.
RCPtr<LColorizer> Solid(const Color& color)
{
    return LColorizer::Create(color, LColorizer::kSolid, Color(), 0, 0, 0, 0);
}

const Color kRed(1.0f, 0.0f, 0.0f, 1.0f);

// What an up-down shows: its value and its range.
struct EntryState {
    // The defaulted comparison is exact on all three doubles, which works only because StateOf
    // rounds them first.
    double value;
    double minimum;
    double maximum;
    bool operator==(const EntryState&) const = default;
};

// Lets a failed comparison print as, for example, "40 in 1..70" instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const EntryState& state)
{
    return out << state.value << " in " << state.minimum << ".." << state.maximum;
}

// The entry stores a normalized position, so the value and both limits are recovered by converting
// back: position 0.0 gives the minimum and 1.0 the maximum. Rounding to six decimals turns
// 39.9999999998 into 40, so expectations can be written as whole numbers.
EntryState StateOf(const QS::LNumericUpDown& entry)
{
    // The stored position's round trip leaves noise far below the whole numbers shown.
    const auto clean = [](double value) { return std::round(value * 1e6) / 1e6; };
    return EntryState{clean(entry.NormalizedToValue(entry.GetValue())), clean(entry.NormalizedToValue(0.0)),
                      clean(entry.NormalizedToValue(1.0))};
}

class PartEditPanelTest : public ::testing::Test {
protected:
    // Runs even when a fatal assertion ended the test early, so a host still open is closed here.
    // The order matters: the host and the folder were both built on the kit, so they go before the
    // kit finishes.
    void TearDown() override
    {
        mHost.reset();
        mImages.reset();
        kit.Finish();
    }

    // Opens a panel in a new host, leaving out the named child if one is given. It does not check
    // that initialization worked, so callers assert InitializeResult themselves, and the
    // missing-child test expects it to fail.
    TestSupport::EditorPanelHost& Open(std::u16string removedChild = {})
    {
        // The folder is made once per test and shared by every panel the test opens. It has to
        // exist before the host, because the panel fills its image box from the factory's list
        // while it initializes.
        if (!mImages)
            mImages = std::make_unique<SkinImageFolder>(kit);
        TestSupport::EditorPanelHost::Options options;
        options.skinName = kPanelSkin;
        options.removedChild = std::move(removedChild);
        // The assignment builds the new host before it destroys the old one. Loops therefore reset
        // mHost at the end of each round, so that two panels never live side by side.
        mHost = std::make_unique<TestSupport::EditorPanelHost>(kit, kPanelClass, TestSupport::PanelClass<LPartEditPanel>(),
                                                               std::move(options));
        return *mHost;
    }
    RCPtr<LPartEditPanel> Panel() const { return mHost->Panel<LPartEditPanel>(); }
    template <class T>
    RCPtr<T> Child(std::u16string_view path)
    {
        return mHost->FindAs<T>(path);
    }
    // The lookup result is dereferenced unchecked, so the path must name an existing up-down; the
    // tests assert a successful initialization before they call this.
    EntryState Entry(std::u16string_view path) { return StateOf(*Child<QS::LNumericUpDown>(path)); }
    // Lets the section animations run to their end.
    void Settle()
    {
        kit.System().AdvanceTick(1000);
        kit.Pump();
    }
    // The user opens the part's sections, as before any edit inside them.
    void OpenSections()
    {
        kit.Click(mHost->Find(kExpand));
        Settle();
    }
    // The next three helpers dereference their lookup too. The expanding and collapsing queries
    // are read straight after an action, without Settle, so they tell which way a section was sent
    // and need no finished animation.
    bool IsOn(std::u16string_view path) { return Child<QS::LButton>(path)->IsOn(); }
    bool Expanding(std::u16string_view path) { return Child<QS::LControl>(path)->IsExpanding(1); }
    bool Collapsing(std::u16string_view path) { return Child<QS::LControl>(path)->IsCollapsing(1); }
    // Needs the folder, so it may be called only after the first Open of a test. Tables built
    // before that store file names or lambdas and resolve the path later.
    WString PathOf(const QS::WChar* name) const { return mImages->PathOf(name); }
    // The user opens the name box's menu and chooses its item.
    void ChooseRenamePart() { kit.ChooseContextMenuItem(Child<QS::LControl>(kNameBox), u"Rename Part..."); }
    // The part the panel builds now; GetPart also shows its name.
    RCPtr<LVisualPartDescriptor> Built()
    {
        // A non-fatal check is used because fatal assertions cannot stand in a function that
        // returns a value. Callers assert that the returned reference is set before they use it.
        RCPtr<LVisualPartDescriptor> partRCPtr;
        EXPECT_EQ(Panel()->GetPart(partRCPtr), QS::QS_S_OK);
        return partRCPtr;
    }

    // The declaration order matches the dependencies: members are destroyed in reverse, so the kit
    // outlives the folder and the host here as well.
    TestSupport::EditorKit kit;
    std::unique_ptr<SkinImageFolder> mImages;
    std::unique_ptr<TestSupport::EditorPanelHost> mHost;
};

// The ground of the image tests: the factory lists the folder's files, each path reads
// back as the picture written (the file that is not one as nothing), and the kit keeps
// its application.
TEST(SkinImageFolderTest, FactoryListsTheImagesAndTheirPathsRead)
{
    TestSupport::EditorKit kit;
    {
        // The inner scope ends the folder before the kit finishes, the same order the fixture
        // keeps.
        SkinImageFolder images(kit);
        QS::Array<WString> names;
        kit.Factory()->GetImageFileNames(names);
        std::vector<std::string> listed;
        for (uint32_t i = 0; i < names.GetCount(); ++i)
            listed.push_back(Utf8(names[i]));
        // The listing order fixes the selected indices expected further down: Dot.png is 0,
        // NotAnImage.png 1, Square.png 2 and Wide.png 3. Adding a file to the folder shifts them.
        EXPECT_EQ(listed, (std::vector<std::string>{"Dot.png", "NotAnImage.png", "Square.png", "Wide.png"}));
        for (const SkinImageFolder::ImageFile& file : SkinImageFolder::Files()) {
            SCOPED_TRACE(Utf8(WString(file.name)));
            WString path;
            kit.Factory()->GetImagePath(path, WString(file.name));
            EXPECT_EQ(Utf8(path), Utf8(images.PathOf(file.name)));
            const std::optional<TestSupport::Image> image = TestSupport::ReadPng(Utf8(path));
            // A width of 0 marks the file that is no picture: it must be listed and have a path,
            // yet fail to decode.
            if (file.width == 0) {
                EXPECT_FALSE(image);
                continue;
            }
            ASSERT_TRUE(image);
            EXPECT_EQ(image->width, file.width);
            EXPECT_EQ(image->height, file.height);
            // Two opposite corners stand for the whole single-colour picture. For a 100 x 50 image
            // these are (0, 0) and (99, 49); for the 1 x 1 image both are the same pixel.
            EXPECT_EQ(image->At(0, 0), file.color);
            EXPECT_EQ(image->At(file.width - 1, file.height - 1), file.color);
        }
        EXPECT_EQ(kit.Factory()->GetCurrentSkinIndex(), 0);
        EXPECT_EQ(Utf8(kit.Factory()->GetApplicationDescriptor()->GetName()), "EditorTest");
    }
    kit.Finish();
}

// --- Layout ------------------------------------------------------------------------------

TEST_F(PartEditPanelTest, LayoutHoldsEveryRequiredChildUnderItsParentAndOfItsClass)
{
    Open();
    ASSERT_EQ(mHost->InitializeResult(), QS::QS_S_OK);
    // Names the class a child must be castable to, so a derived class passes as well. With kAny
    // only the child's presence and its parent are checked.
    enum Kind { kPanel, kButton, kCombo, kUpDown, kColorizerPanel, kAny };
    struct Row {
        const char16_t* path;
        const char16_t* parent; // empty: the panel itself
        Kind kind;
    };
    const Row rows[] = {
        {u"panelHeader", u"", kPanel},
        {u"panelNameCollapseButton", u"", kPanel},
        {u"panelPartEditor", u"", kPanel},
        {kImageHeader, u"panelPartEditor", kPanel},
        {kUsesImage, kImageHeader, kButton},
        {kImageSection, u"panelPartEditor", kPanel},
        {kSizeSection, u"panelPartEditor", kPanel},
        {kResizeSection, u"panelPartEditor", kPanel},
        {kMaskHeader, u"panelPartEditor", kPanel},
        {kMaskSection, u"panelPartEditor", kPanel},
        {kUsesMask, kMaskHeader, kButton},
        {kNameBox, u"panelNameCollapseButton", kCombo},
        {kExpand, u"panelNameCollapseButton", kButton},
        {kWidth, kSizeSection, kUpDown},
        {kHeight, kSizeSection, kUpDown},
        {kImageBox, kImageSection, kCombo},
        {u"panelPartEditor/panelImageSettingsEditor/xyValuesPanelOffset", kImageSection, kAny},
        {kOffsetX, u"panelPartEditor/panelImageSettingsEditor/xyValuesPanelOffset", kUpDown},
        {kOffsetY, u"panelPartEditor/panelImageSettingsEditor/xyValuesPanelOffset", kUpDown},
        {kResizeType, kResizeSection, kCombo},
        {kColorizer, u"panelPartEditor", kColorizerPanel},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(Utf8(row.path));
        const RCPtr<QS::LControl> childRCPtr = mHost->Find(row.path);
        ASSERT_TRUE(childRCPtr);
        // An empty parent path stands for the panel's own control. The comparison after it is by
        // object identity, so a child of the right name under another parent fails.
        const RCPtr<QS::LControl> parentRCPtr =
            std::u16string_view(row.parent).empty() ? mHost->PanelControl() : mHost->Find(row.parent);
        EXPECT_EQ(childRCPtr->GetParent().Get(), parentRCPtr.Get());
        QS::LControl* child = childRCPtr.Get();
        switch (row.kind) {
        case kPanel: EXPECT_TRUE(dynamic_cast<QS::LPanel*>(child)); break;
        case kButton: EXPECT_TRUE(dynamic_cast<QS::LButton*>(child)); break;
        case kCombo: EXPECT_TRUE(dynamic_cast<QS::LComboBox*>(child)); break;
        case kUpDown: EXPECT_TRUE(dynamic_cast<QS::LNumericUpDown*>(child)); break;
        case kColorizerPanel: EXPECT_TRUE(dynamic_cast<QS::LColorizerEditPanel*>(child)); break;
        case kAny: break;
        }
    }

    // The resize items in the order of the resize values.
    const RCPtr<QS::LListBox> resizeListRCPtr = Child<QS::LComboBox>(kResizeType)->GetListBox();
    ASSERT_TRUE(resizeListRCPtr);
    std::vector<std::string> items;
    for (uint32_t i = 0; i < resizeListRCPtr->GetItemCount(); ++i)
        items.push_back(Utf8(resizeListRCPtr->GetItemObjectAt(i)->ToString()));
    // Later tests pick "Center" and "Tile" by these texts and expect the matching resize values
    // back, so the texts and their order belong together. A value past the last item, such as the
    // 7 used below, has no entry here.
    EXPECT_EQ(items, (std::vector<std::string>{"Stretch", "Tile", "Center", "Uniform fit"}));
    // The look panel captions the header from the label's own table.
    const RCPtr<QS::LControl> labelRCPtr = mHost->Find(u"panelHeader/labelPart");
    ASSERT_TRUE(labelRCPtr);
    EXPECT_EQ(Utf8(labelRCPtr->GetString(QSW("LABEL_CLIENT_AREA_DEFINITION"))), "Client Area Definition");
}

TEST_F(PartEditPanelTest, MissingChildFailsInitializeAndLeavesTheOperationsHarmless)
{
    // One child is left out per round, some directly under the panel and some nested two or three
    // levels deep, so the failure is shown not to depend on where the gap is.
    const char16_t* removed[] = {
        u"panelHeader",
        kNameBox,
        kExpand,
        kUsesImage,
        kUsesMask,
        kMaskSection,
        kWidth,
        kImageBox,
        kOffsetY,
        kResizeType,
        kColorizer,
    };
    for (const char16_t* path : removed) {
        SCOPED_TRACE(Utf8(path));
        Open(path);
        EXPECT_EQ(mHost->InitializeResult(), QS::QS_E_FAIL);
        const RCPtr<LPartEditPanel> panelRCPtr = Panel();
        ASSERT_TRUE(panelRCPtr);
        // A complete, valid colour part, so that the calls below run with real data and not just
        // with a null reference.
        const RCPtr<LVisualPartDescriptor> givenRCPtr =
            LVisualPartDescriptor::CreateColorizer(Solid(kRed), 20, 10, LVisualPartDescriptor::kStretch, 1.0f, ImageRef());
        EXPECT_EQ(panelRCPtr->SetPart(givenRCPtr), QS::QS_S_OK);
        EXPECT_EQ(panelRCPtr->SetCollapsed(false), QS::QS_S_OK);
        EXPECT_EQ(panelRCPtr->SetCollapsed(true), QS::QS_S_OK);
        panelRCPtr->ShowSections(true);
        panelRCPtr->UpdateSizeRanges();
        // The reference goes in already holding the given part. The check after GetPart passes if
        // the call leaves it alone or hands back that same object, and fails if it is cleared or a
        // newly built part is put in.
        RCPtr<LVisualPartDescriptor> readRCPtr = givenRCPtr;
        EXPECT_EQ(panelRCPtr->GetPart(readRCPtr), QS::QS_S_OK);
        EXPECT_EQ(readRCPtr.Get(), givenRCPtr.Get());
        EXPECT_EQ(mHost->ValueChanges(), 0);
        mHost.reset();
    }
}

// --- Showing and editing ----------------------------------------------------------------

// What the panel shows after the parts are shown and the user acted.
struct Shown {
    EntryState width, height, x, y;
    bool usesImage;
    // Throughout the table these follow the image switch. Without an image the colorizer is on and
    // its own switch is disabled, as it is all that draws the part; with an image it is off and
    // the switch can be used.
    bool colorizerOn, colorizerEnabled;
    // The name box: the part's name as its text, and whether that name is a listed item.
    bool nameListed;
    // The image box's text and selected item (-1: none); unchecked when text is null.
    const char16_t* imageText;
    // Follows the alphabetical listing of the folder, so Wide.png is 3.
    int32_t imageIndex;
    // Counted from just before the action, so showing the parts and opening the sections do not
    // add to it.
    int32_t valueChanges;
};

// The part GetPart builds: an image part of that listed file (null: a colour part) and
// area, or a colour part of that size.
struct BuiltPart {
    // A null image selects the colour-part checks, and x and y are then not compared. Width,
    // height, resize type and colorizer are checked for both kinds.
    const QS::WChar* image;
    int32_t x, y, width, height;
    // A plain integer, so that a row can carry a value the resize box does not list.
    int32_t resizeType;
    bool hasColorizer;
};

TEST_F(PartEditPanelTest, ShowsAPartAndBuildsTheOneOfTheEditedValues)
{
    // The part makers are lambdas because the table is built before the first Open, when there is
    // no folder yet and PathOf could not be called. They run inside the loop, once the panel is
    // up.
    const auto wide = [this](int32_t x, int32_t y, int32_t w, int32_t h) {
        return LVisualPartDescriptor::Create(ImageRef{PathOf(SkinImageFolder::kWideImage), x, y, w, h},
                                             LVisualPartDescriptor::kStretch, nullptr, 1.0f, ImageRef());
    };
    const auto square = [this](int32_t x, int32_t y, int32_t w, int32_t h) {
        return LVisualPartDescriptor::Create(ImageRef{PathOf(SkinImageFolder::kSquareImage), x, y, w, h},
                                             LVisualPartDescriptor::kCenter, nullptr, 1.0f, ImageRef());
    };
    const auto red = [](int32_t w, int32_t h) {
        return LVisualPartDescriptor::CreateColorizer(Solid(kRed), w, h, LVisualPartDescriptor::kUniformFit, 1.0f,
                                                      ImageRef());
    };
    using Parts = std::vector<RCPtr<LVisualPartDescriptor>>;
    struct Row {
        const char* name;
        std::function<Parts()> parts; // shown one after the other
        std::function<void()> action;
        Shown shown;
        BuiltPart built;
    };
    // Compared exactly like any other entry, in spite of its name: the offset must be 0 within
    // 0..9999.
    const EntryState kAnyOffset{0, 0, 9999};
    // Without a readable image there is no picture to bound the part, so sizes run over 1..9999
    // and offsets over 0..9999.
    const auto size = [](double value) { return EntryState{value, 1, 9999}; };
    const auto offset = [](double value) { return EntryState{value, 0, 9999}; };
    // With a readable image, the largest size is the picture's size less the offset, and the
    // largest offset is the picture's size less one. For the 100 x 50 image at (30, 10) that gives
    // a width up to 100 - 30 = 70, a height up to 50 - 10 = 40, and offsets up to 99 and 49.
    // Choosing the 16 x 16 image resets the offsets to 0 and the size to the full picture, so the
    // sizes run to 16 and the offsets to 15.
    const Row rows[] = {
        {"an empty reference: the default 16 x 16 black part that tiles", [] { return Parts{nullptr}; }, [] {},
         {size(16), size(16), kAnyOffset, kAnyOffset, false, true, false, false, nullptr, 0, 0},
         {nullptr, 0, 0, 16, 16, LVisualPartDescriptor::kTile, true}},
        {"the 100 x 50 image at (30, 10)", [&] { return Parts{wide(30, 10, 40, 20)}; }, [] {},
         {{40, 1, 70}, {20, 1, 40}, {30, 0, 99}, {10, 0, 49}, true, false, true, false, u"Wide.png", 3, 0},
         {SkinImageFolder::kWideImage, 30, 10, 40, 20, LVisualPartDescriptor::kStretch, false}},
        {"choosing the 16 x 16 image", [&] { return Parts{wide(30, 10, 40, 20)}; },
         [&] { kit.PickItem(mHost->Find(kImageBox), u"Square.png"); },
         {{16, 1, 16}, {16, 1, 16}, {0, 0, 15}, {0, 0, 15}, true, false, true, false, u"Square.png", 2, 1},
         {SkinImageFolder::kSquareImage, 0, 0, 16, 16, LVisualPartDescriptor::kStretch, false}},
        {"the image switch turned off: a colour part of the current size, the ranges left",
         [&] { return Parts{wide(30, 10, 40, 20)}; }, [&] { kit.Click(mHost->Find(kUsesImage)); },
         {{40, 1, 70}, {20, 1, 40}, {30, 0, 99}, {10, 0, 49}, false, true, false, false, nullptr, 0, 1},
         {nullptr, 0, 0, 40, 20, LVisualPartDescriptor::kStretch, true}},
        {"then a size edit lifts the ranges", [&] { return Parts{wide(30, 10, 40, 20)}; },
         [&] {
             // The click alone keeps the image's ranges, as the row before shows. The width edit
             // that follows brings in the wide ranges, while the offsets still show 30 and 10
             // although the built colour part has no image to apply them to. Click and edit are
             // told once each, hence two changes.
             kit.Click(mHost->Find(kUsesImage));
             kit.SetUpDown(mHost->Find(kWidth), 35);
         },
         {size(35), size(20), offset(30), offset(10), false, true, false, false, nullptr, 0, 2},
         {nullptr, 0, 0, 35, 20, LVisualPartDescriptor::kStretch, true}},
        {"the image switch turned on for a colour part: the selected image, the colorizer off",
         [&] { return Parts{red(20, 10)}; }, [&] { kit.Click(mHost->Find(kUsesImage)); },
         {{1, 1, 1}, {1, 1, 1}, {0, 0, 0}, {0, 0, 0}, true, false, true, false, u"Dot.png", 0, 1},
         {SkinImageFolder::kDotImage, 0, 0, 1, 1, LVisualPartDescriptor::kUniformFit, false}},
        {"an image part after another: its own values, not clamped by the other's ranges",
         [&] { return Parts{square(4, 4, 12, 12), wide(30, 10, 60, 35)}; }, [] {},
         {{60, 1, 70}, {35, 1, 40}, {30, 0, 99}, {10, 0, 49}, true, false, true, false, u"Wide.png", 3, 0},
         {SkinImageFolder::kWideImage, 30, 10, 60, 35, LVisualPartDescriptor::kStretch, false}},
        {"and the other way round", [&] { return Parts{wide(30, 10, 60, 35), square(4, 4, 12, 12)}; }, [] {},
         {{12, 1, 12}, {12, 1, 12}, {4, 0, 15}, {4, 0, 15}, true, false, true, false, u"Square.png", 2, 0},
         {SkinImageFolder::kSquareImage, 4, 4, 12, 12, LVisualPartDescriptor::kCenter, false}},
        {"a colour part after an image part: the ranges of a part without an image",
         [&] { return Parts{wide(30, 10, 60, 35), red(200, 120)}; }, [] {},
         {size(200), size(120), offset(0), offset(0), false, true, false, false, nullptr, 0, 0},
         {nullptr, 0, 0, 200, 120, LVisualPartDescriptor::kUniformFit, true}},
        {"the file that is not a PNG chosen: the ranges of a part without an image",
         [&] { return Parts{wide(30, 10, 40, 20)}; },
         [&] { kit.PickItem(mHost->Find(kImageBox), u"NotAnImage.png"); },
         {size(40), size(20), offset(0), offset(0), true, false, true, false, u"NotAnImage.png", 1, 1},
         {SkinImageFolder::kNotAnImage, 0, 0, 40, 20, LVisualPartDescriptor::kStretch, false}},
        {"a part on the file that is not a PNG: shown as it is",
         [&] {
             // The file gives no picture size, so nothing clamps the part: offset (3, 4) and size
             // 10 x 12 come through unchanged. Choosing this file by hand, in the row before, sets
             // the offsets to 0 but keeps the size.
             return Parts{LVisualPartDescriptor::Create(ImageRef{PathOf(SkinImageFolder::kNotAnImage), 3, 4, 10, 12},
                                                        LVisualPartDescriptor::kTile, nullptr, 1.0f, ImageRef())};
         },
         [] {}, {size(10), size(12), offset(3), offset(4), true, false, true, false, u"NotAnImage.png", 1, 0},
         {SkinImageFolder::kNotAnImage, 3, 4, 10, 12, LVisualPartDescriptor::kTile, false}},
        {"the mask switch while an image is on switches the colorizer off",
         [&] {
             // The part starts with an image and a colorizer, so that there is something to switch
             // off. Afterwards the built part has no colorizer, and its mask file is still empty
             // because none was chosen.
             return Parts{LVisualPartDescriptor::Create(ImageRef{PathOf(SkinImageFolder::kSquareImage), 0, 0, 8, 8},
                                                        LVisualPartDescriptor::kStretch, Solid(kRed), 0.5f,
                                                        ImageRef())};
         },
         [&] { kit.Click(mHost->Find(kUsesMask)); },
         {{8, 1, 16}, {8, 1, 16}, {0, 0, 15}, {0, 0, 15}, true, false, true, false, u"Square.png", 2, 1},
         {SkinImageFolder::kSquareImage, 0, 0, 8, 8, LVisualPartDescriptor::kStretch, false}},
        {"a resize type the box does not list stays through an edit",
         [&] {
             // The value 7 has no item in the resize box, so the box cannot hold it. The height
             // edit makes the panel build a new part, which must carry the 7 over from the part
             // shown.
             return Parts{LVisualPartDescriptor::CreateColorizer(Solid(kRed), 20, 10, 7, 1.0f, ImageRef())};
         },
         [&] { kit.SetUpDown(mHost->Find(kHeight), 11); },
         {size(20), size(11), offset(0), offset(0), false, true, false, false, nullptr, 0, 1},
         {nullptr, 0, 0, 20, 11, 7, true}},
        {"a resize type chosen", [&] { return Parts{red(20, 10)}; },
         [&] { kit.PickItem(mHost->Find(kResizeType), u"Center"); },
         {size(20), size(10), offset(0), offset(0), false, true, false, false, nullptr, 0, 1},
         {nullptr, 0, 0, 20, 10, LVisualPartDescriptor::kCenter, true}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh panel, whose image box starts on the first image.
        Open();
        ASSERT_EQ(mHost->InitializeResult(), QS::QS_S_OK);
        const Parts parts = row.parts();
        // All parts but the last only leave their ranges behind. Going from 12 x 12, limited to
        // 12, to 60 x 35 would come out as 12 x 12 if the new values were set before the new
        // ranges.
        for (const RCPtr<LVisualPartDescriptor>& partRCPtr : parts)
            EXPECT_EQ(Panel()->SetPart(partRCPtr), QS::QS_S_OK);
        // Has to come after the last SetPart, because showing a part closes the sections again.
        OpenSections();
        // From here on only the action counts towards the owner's notifications.
        mHost->ClearValueChanges();
        row.action();

        const Shown& shown = row.shown;
        EXPECT_EQ(Entry(kWidth), shown.width);
        EXPECT_EQ(Entry(kHeight), shown.height);
        EXPECT_EQ(Entry(kOffsetX), shown.x);
        EXPECT_EQ(Entry(kOffsetY), shown.y);
        EXPECT_EQ(IsOn(kUsesImage), shown.usesImage);
        EXPECT_EQ(IsOn(kColorizerSwitch), shown.colorizerOn);
        EXPECT_EQ(Child<QS::LButton>(kColorizerSwitch)->IsEnabled(false), shown.colorizerEnabled);
        if (shown.imageText != nullptr) {
            EXPECT_EQ(Utf8(Child<QS::LComboBox>(kImageBox)->GetLabelText()), Utf8(shown.imageText));
            EXPECT_EQ(Child<QS::LComboBox>(kImageBox)->GetSelectedIndex(), shown.imageIndex);
        }
        EXPECT_EQ(mHost->ValueChanges(), shown.valueChanges);

        const RCPtr<LVisualPartDescriptor> builtRCPtr = Built();
        ASSERT_TRUE(builtRCPtr);
        const BuiltPart& built = row.built;
        if (built.image != nullptr) {
            EXPECT_EQ(Utf8(builtRCPtr->GetImage().file), Utf8(PathOf(built.image)));
            EXPECT_EQ(builtRCPtr->GetImage().x, built.x);
            EXPECT_EQ(builtRCPtr->GetImage().y, built.y);
        } else {
            EXPECT_TRUE(builtRCPtr->GetImage().file.IsEmpty());
        }
        EXPECT_EQ(builtRCPtr->GetWidth(), built.width);
        EXPECT_EQ(builtRCPtr->GetHeight(), built.height);
        EXPECT_EQ(builtRCPtr->GetResizeType(), built.resizeType);
        EXPECT_EQ(static_cast<bool>(builtRCPtr->GetColorizer()), built.hasColorizer);
        // No row gives its part a mask, so this holds even for the one that turns the mask switch
        // on.
        EXPECT_TRUE(builtRCPtr->GetMask().file.IsEmpty());
        // The name box shows the built part's name; only named parts are listed.
        const RCPtr<QS::LComboBox> nameBoxRCPtr = Child<QS::LComboBox>(kNameBox);
        EXPECT_EQ(Utf8(nameBoxRCPtr->GetLabelText()), Utf8(builtRCPtr->GetName()));
        EXPECT_EQ(nameBoxRCPtr->GetSelectedIndex() >= 0, shown.nameListed);
        // Checked a second time because Built calls GetPart, which also updates the name box; that
        // refresh must not reach the owner as a change.
        EXPECT_EQ(mHost->ValueChanges(), shown.valueChanges);
        mHost.reset();
    }
}

// The panel has no mask editor and an image box that lists only the factory's images:
// what the user did not touch of the shown part goes into every part built.
TEST_F(PartEditPanelTest, KeepsTheShownMaskAndImageThroughAnUnrelatedEdit)
{
    // Not in the folder, so the image box cannot select it and its size cannot be read.
    const QS::WChar* const kMissing = QSW("Missing.png");
    struct Row {
        const char* name;
        ImageRef image; // file: a name of the folder, made a path below unless bare
        // True hands the file over as the bare name and not as a full path.
        bool bareName;
        ImageRef mask;
        std::function<void()> action;
        // The image box afterwards, and the entries.
        const char16_t* imageText;
        // Is -1 when the box shows the part's own file as text without a list item behind it.
        int32_t imageIndex;
        EntryState width, height;
        // What is built.
        ImageRef builtImage;
        // A part that came in with a bare name must be built with that bare name, not with the
        // path the name resolves to.
        bool builtBare;
        int32_t builtWidth, builtHeight;
        int32_t builtResizeType;
    };
    const ImageRef noMask;
    const ImageRef dotMask{QSW("Dot.png"), 0, 0, 1, 1};
    // The ranges again depend on the picture. The missing file gives 1..9999; the 100 x 50 image
    // at (0, 0) gives widths to 100 and heights to 50; at (10, 5) it gives 90 and 45. Where only
    // the width or height is edited, the offset, file and mask must come back exactly as shown, so
    // the first row turns 30 x 20 at (5, 6) into 25 x 20 at (5, 6).
    const Row rows[] = {
        {"an image the list lacks, through a width edit", ImageRef{kMissing, 5, 6, 30, 20}, false, noMask,
         [&] { kit.SetUpDown(mHost->Find(kWidth), 25); }, u"Missing.png", -1, {25, 1, 9999}, {20, 1, 9999},
         ImageRef{kMissing, 5, 6, 25, 20}, false, 25, 20, LVisualPartDescriptor::kStretch},
        {"a masked image part, through a width edit", ImageRef{SkinImageFolder::kWideImage, 0, 0, 50, 25}, false,
         dotMask, [&] { kit.SetUpDown(mHost->Find(kWidth), 45); }, u"Wide.png", 3, {45, 1, 100}, {25, 1, 50},
         ImageRef{SkinImageFolder::kWideImage, 0, 0, 45, 25}, false, 45, 25, LVisualPartDescriptor::kStretch},
        {"an image named by its listed name alone, through a height edit",
         ImageRef{SkinImageFolder::kWideImage, 10, 5, 20, 20}, true, noMask,
         [&] { kit.SetUpDown(mHost->Find(kHeight), 30); }, u"Wide.png", 3, {20, 1, 90}, {30, 1, 45},
         ImageRef{SkinImageFolder::kWideImage, 10, 5, 20, 30}, true, 20, 30, LVisualPartDescriptor::kStretch},
        {"a masked colour part, through a resize choice", ImageRef(), false, dotMask,
         [&] { kit.PickItem(mHost->Find(kResizeType), u"Tile"); }, nullptr, 0, {20, 1, 9999}, {10, 1, 9999},
         ImageRef(), false, 20, 10, LVisualPartDescriptor::kTile},
        {"a listed image chosen in place of one the list lacks", ImageRef{kMissing, 5, 6, 30, 20}, false, dotMask,
         [&] { kit.PickItem(mHost->Find(kImageBox), u"Square.png"); }, u"Square.png", 2, {16, 1, 16}, {16, 1, 16},
         ImageRef{SkinImageFolder::kSquareImage, 0, 0, 16, 16}, false, 16, 16, LVisualPartDescriptor::kStretch},
        {"the image switch off and on again: the part's own image back", ImageRef{kMissing, 5, 6, 30, 20}, false,
         noMask,
         [&] {
             // The first click makes it a colour part and the second brings back Missing.png with
             // its offset. A plain colour part would get the list's selected image at this point,
             // as in the table of the test before, so the panel has to remember the shown part's
             // own file.
             kit.Click(mHost->Find(kUsesImage));
             kit.Click(mHost->Find(kUsesImage));
         },
         u"Missing.png", -1, {30, 1, 9999}, {20, 1, 9999}, ImageRef{kMissing, 5, 6, 30, 20}, false, 30, 20,
         LVisualPartDescriptor::kStretch},
    };
    // Resolves a name to its path inside the loop, after Open has made the folder. An empty file
    // stays empty, since turning it into a path would make a part without an image or mask look as
    // if it had one.
    const auto pathOf = [this](const ImageRef& ref, bool bare) {
        ImageRef placed = ref;
        if (!ref.file.IsEmpty() && !bare)
            placed.file = PathOf(ref.file.GetString());
        return placed;
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Open();
        ASSERT_EQ(mHost->InitializeResult(), QS::QS_S_OK);
        const ImageRef mask = pathOf(row.mask, false);
        // A row without an image gets a fixed 20 x 10 red part, which is where the 20 and 10 in
        // its expected entries come from.
        const RCPtr<LVisualPartDescriptor> shownRCPtr =
            row.image.file.IsEmpty()
                ? LVisualPartDescriptor::CreateColorizer(Solid(kRed), 20, 10, LVisualPartDescriptor::kStretch, 1.0f, mask)
                : LVisualPartDescriptor::Create(pathOf(row.image, row.bareName), LVisualPartDescriptor::kStretch,
                                                nullptr, 1.0f, mask);
        ASSERT_TRUE(shownRCPtr);
        Panel()->SetPart(shownRCPtr);
        OpenSections();
        mHost->ClearValueChanges();
        row.action();

        // At least one and not exactly one, because the last row clicks twice.
        EXPECT_GE(mHost->ValueChanges(), 1);
        if (row.imageText != nullptr) {
            EXPECT_EQ(Utf8(Child<QS::LComboBox>(kImageBox)->GetLabelText()), Utf8(row.imageText));
            EXPECT_EQ(Child<QS::LComboBox>(kImageBox)->GetSelectedIndex(), row.imageIndex);
        }
        EXPECT_EQ(Entry(kWidth), row.width);
        EXPECT_EQ(Entry(kHeight), row.height);
        const RCPtr<LVisualPartDescriptor> builtRCPtr = Built();
        ASSERT_TRUE(builtRCPtr);
        const ImageRef expectedImage = pathOf(row.builtImage, row.builtBare);
        EXPECT_EQ(Utf8(builtRCPtr->GetImage().file), Utf8(expectedImage.file));
        // The file is compared by itself first for a readable message; this compares the whole
        // reference, offset and size included, and prints it on failure.
        EXPECT_TRUE(builtRCPtr->GetImage() == expectedImage) << Utf8(builtRCPtr->GetImage().ToString());
        EXPECT_EQ(builtRCPtr->GetWidth(), row.builtWidth);
        EXPECT_EQ(builtRCPtr->GetHeight(), row.builtHeight);
        EXPECT_EQ(builtRCPtr->GetResizeType(), row.builtResizeType);
        // The mask has no editor in the panel, so it must survive each action, even choosing
        // another image.
        EXPECT_EQ(Utf8(builtRCPtr->GetMask().file), Utf8(mask.file));
        EXPECT_TRUE(builtRCPtr->GetMask() == mask);
        mHost.reset();
    }
}

// The name box lists the named parts only; editing back to a named part's values shows
// its name, and choosing a name shows that part.
TEST_F(PartEditPanelTest, NameBoxListsNamedPartsAndFollowsTheRegistry)
{
    Open();
    ASSERT_EQ(mHost->InitializeResult(), QS::QS_S_OK);
    const RCPtr<LVisualPartDescriptor> namedRCPtr = LVisualPartDescriptor::CreateNamedColorizer(
        QSW("Test.RedPart"), Solid(kRed), 20, 10, LVisualPartDescriptor::kStretch, 1.0f, ImageRef());
    ASSERT_TRUE(namedRCPtr);
    // Differs from the named part in its width only, 21 against 20, so a single edit below makes
    // the two equal.
    const RCPtr<LVisualPartDescriptor> anonymousRCPtr =
        LVisualPartDescriptor::CreateColorizer(Solid(kRed), 21, 10, LVisualPartDescriptor::kStretch, 1.0f, ImageRef());
    ASSERT_TRUE(anonymousRCPtr);
    // The leading star marks a generated name. The loop below uses it to show that no such part
    // gets into the list.
    ASSERT_TRUE(anonymousRCPtr->GetName().StartsWith(QSW("*")));

    Panel()->SetPart(anonymousRCPtr);
    const RCPtr<QS::LComboBox> nameBoxRCPtr = Child<QS::LComboBox>(kNameBox);
    EXPECT_EQ(Utf8(nameBoxRCPtr->GetLabelText()), Utf8(anonymousRCPtr->GetName()));
    EXPECT_EQ(nameBoxRCPtr->GetSelectedIndex(), -1);
    const RCPtr<QS::LListBox> listRCPtr = nameBoxRCPtr->GetListBox();
    bool listsNamed = false;
    for (uint32_t i = 0; i < listRCPtr->GetItemCount(); ++i) {
        const WString item = listRCPtr->GetItemObjectAt(i)->ToString();
        EXPECT_FALSE(item.StartsWith(QSW("*"))) << Utf8(item);
        listsNamed = listsNamed || item.Equals(QSW("Test.RedPart"));
    }
    EXPECT_TRUE(listsNamed);

    // Back to the named part's width: the registry answers the named part.
    OpenSections();
    kit.SetUpDown(mHost->Find(kWidth), 20);
    EXPECT_EQ(mHost->ValueChanges(), 1);
    EXPECT_EQ(Utf8(nameBoxRCPtr->GetLabelText()), "Test.RedPart");
    EXPECT_GE(nameBoxRCPtr->GetSelectedIndex(), 0);
    // Compares pointers: building a part with the values of an existing one must give back that
    // very object, not an equal copy.
    EXPECT_EQ(Built().Get(), namedRCPtr.Get());

    // Choosing a name shows that part, and the owner hears of it once.
    Panel()->SetPart(nullptr);
    mHost->ClearValueChanges();
    kit.PickItem(mHost->Find(kNameBox), u"Test.RedPart");
    EXPECT_EQ(mHost->ValueChanges(), 1);
    EXPECT_EQ(Entry(kWidth).value, 20);
    EXPECT_EQ(Entry(kHeight).value, 10);
    EXPECT_EQ(Built().Get(), namedRCPtr.Get());
}

// The owner's calls send nothing; the user's edit after them is told exactly once.
TEST_F(PartEditPanelTest, SettersSendNothingAndAnEditIsToldOnce)
{
    Open();
    ASSERT_EQ(mHost->InitializeResult(), QS::QS_S_OK);
    const RCPtr<LVisualPartDescriptor> partRCPtr = LVisualPartDescriptor::Create(
        ImageRef{PathOf(SkinImageFolder::kWideImage), 30, 10, 40, 20}, LVisualPartDescriptor::kStretch, nullptr, 1.0f,
        ImageRef());
    // Repeats each owner-side call in both directions, with an empty part in between, because any
    // of them could pass through the handlers that also serve the user's edits.
    Panel()->SetPart(partRCPtr);
    Panel()->SetPart(nullptr);
    Panel()->SetPart(partRCPtr);
    Panel()->UpdateSizeRanges();
    Panel()->SetCollapsed(true);
    Panel()->SetCollapsed(false);
    Panel()->ShowSections(true);
    RCPtr<LVisualPartDescriptor> builtRCPtr;
    Panel()->GetPart(builtRCPtr);
    // With nothing edited, the panel hands back the object it was given and does not build
    // another.
    EXPECT_EQ(builtRCPtr.Get(), partRCPtr.Get());
    OpenSections();
    // The expand button toggles, so this click reverses the one in OpenSections and the next call
    // reverses it again. Opening and closing by the user must be as silent as the owner's calls.
    kit.Click(mHost->Find(kExpand));
    Settle();
    OpenSections();
    EXPECT_EQ(mHost->ValueChanges(), 0);

    kit.SetUpDown(mHost->Find(kWidth), 50);
    EXPECT_EQ(mHost->ValueChanges(), 1);
    EXPECT_EQ(Entry(kWidth), (EntryState{50, 1, 70}));
    kit.SetUpDown(mHost->Find(kOffsetX), 60);
    EXPECT_EQ(mHost->ValueChanges(), 2);
    // The offset narrows the width's range, which clamps the width.
    EXPECT_EQ(Entry(kOffsetX), (EntryState{60, 0, 99}));
    // With the picture 100 wide and the offset at 60, only 100 - 60 = 40 is left, so the width
    // drops from 50 to 40. The clamp belongs to the offset edit and is not told separately, which
    // is why the count stands at 2 and not 3.
    EXPECT_EQ(Entry(kWidth), (EntryState{40, 1, 40}));
}

// The sections close on every part shown and open as the switches call for; opening and
// closing tells the owner nothing.
TEST_F(PartEditPanelTest, SectionsCloseOnShowingAndOpenAsTheSwitchesSay)
{
    Open();
    ASSERT_EQ(mHost->InitializeResult(), QS::QS_S_OK);
    // Includes the mask editor, which is closed along with the others but opens only when the mask
    // switch is on. The list used after the expand click therefore leaves it out.
    const std::vector<const char16_t*> sections = {kImageHeader, kImageSection, kResizeSection,
                                                   kSizeSection, kMaskHeader,   kMaskSection};
    const RCPtr<LVisualPartDescriptor> imagePartRCPtr = LVisualPartDescriptor::Create(
        ImageRef{PathOf(SkinImageFolder::kSquareImage), 0, 0, 8, 8}, LVisualPartDescriptor::kStretch, nullptr, 1.0f,
        ImageRef());
    Panel()->SetPart(imagePartRCPtr);
    EXPECT_FALSE(IsOn(kExpand));
    for (const char16_t* path : sections) {
        SCOPED_TRACE(Utf8(path));
        EXPECT_TRUE(Collapsing(path));
    }
    EXPECT_TRUE(Collapsing(u"panelPartEditor/colorizorPanel/panelHeader"));

    kit.Click(mHost->Find(kExpand));
    EXPECT_TRUE(IsOn(kExpand));
    for (const char16_t* path : {kImageHeader, kImageSection, kResizeSection, kSizeSection, kMaskHeader}) {
        SCOPED_TRACE(Utf8(path));
        EXPECT_TRUE(Expanding(path));
    }
    // No mask: its editor stays closed.
    EXPECT_TRUE(Collapsing(kMaskSection));
    EXPECT_TRUE(Expanding(u"panelPartEditor/colorizorPanel/panelHeader"));
    Settle();
    // The part has no mask, so this click turns the switch on and opens the editor. The image
    // click after it turns the image off and closes that section. These two edits are the two
    // changes counted; the expand click adds none.
    kit.Click(mHost->Find(kUsesMask));
    EXPECT_TRUE(Expanding(kMaskSection));
    kit.Click(mHost->Find(kUsesImage));
    EXPECT_TRUE(Collapsing(kImageSection));
    EXPECT_EQ(mHost->ValueChanges(), 2);

    // Showing another part closes them all again and unchecks the switch.
    mHost->ClearValueChanges();
    // The same part is shown again after its switches were changed, so closing the sections cannot
    // depend on the part being a different one.
    Panel()->SetPart(imagePartRCPtr);
    EXPECT_FALSE(IsOn(kExpand));
    for (const char16_t* path : sections) {
        SCOPED_TRACE(Utf8(path));
        EXPECT_TRUE(Collapsing(path));
    }
    // Collapsed whole, then back with the switch's state (closed).
    Panel()->SetCollapsed(true);
    EXPECT_TRUE(Collapsing(u"panelHeader"));
    EXPECT_TRUE(Collapsing(u"panelNameCollapseButton"));
    Panel()->SetCollapsed(false);
    EXPECT_TRUE(Expanding(u"panelHeader"));
    EXPECT_TRUE(Expanding(u"panelNameCollapseButton"));
    EXPECT_TRUE(Collapsing(kSizeSection));
    EXPECT_EQ(mHost->ValueChanges(), 0);
}

TEST_F(PartEditPanelTest, ImageBoxListsTheFactorysImagesWithTheFirstSelected)
{
    Open();
    ASSERT_EQ(mHost->InitializeResult(), QS::QS_S_OK);
    const RCPtr<QS::LComboBox> boxRCPtr = Child<QS::LComboBox>(kImageBox);
    std::vector<std::string> items;
    for (uint32_t i = 0; i < boxRCPtr->GetListBox()->GetItemCount(); ++i)
        items.push_back(Utf8(boxRCPtr->GetListBox()->GetItemObjectAt(i)->ToString()));
    EXPECT_EQ(items, (std::vector<std::string>{"Dot.png", "NotAnImage.png", "Square.png", "Wide.png"}));
    EXPECT_EQ(boxRCPtr->GetSelectedIndex(), 0);
    for (const char16_t* path : {kWidth, kHeight, kOffsetX, kOffsetY}) {
        SCOPED_TRACE(Utf8(path));
        // No part has been shown yet, so even width and height start at 0. Once a part is shown,
        // their minimum is 1.
        EXPECT_EQ(Entry(path).minimum, 0);
        EXPECT_EQ(Entry(path).maximum, 9999);
    }
}

// --- The name box's context menu and the rename ------------------------------------------

TEST_F(PartEditPanelTest, NameBoxOffersRenamePartWithThePanelAsItsTarget)
{
    Open();
    ASSERT_EQ(mHost->InitializeResult(), QS::QS_S_OK);
    const RCPtr<QS::LComboBox> nameBoxRCPtr = Child<QS::LComboBox>(kNameBox);
    const RCPtr<QS::LMenuDescriptor>& menuRCPtr = nameBoxRCPtr->GetContextMenuDescriptor();
    ASSERT_TRUE(menuRCPtr);
    ASSERT_EQ(menuRCPtr->GetItemCount(), 1u);
    const RCPtr<QS::LMenuItemDescriptor> itemRCPtr = menuRCPtr->GetItem(0);
    EXPECT_EQ(Utf8(itemRCPtr->GetText()), "Rename Part...");
    EXPECT_EQ(Utf8(itemRCPtr->GetCommandId()), "NID_RENAME_COMPONENT");
    EXPECT_TRUE(itemRCPtr->IsEnabled());
    EXPECT_FALSE(itemRCPtr->IsChecked());
    EXPECT_FALSE(itemRCPtr->IsSeparator());
    // The cast compares both pointers as the receiver base, whose address inside the panel can
    // differ from that of the panel object itself.
    EXPECT_EQ(nameBoxRCPtr->GetNotificationTarget().Get(), static_cast<QS::LNotificationReceiver*>(Panel().Get()));
}

// A probe that tells when the panel is gone.
bool gPanelDestroyed = false;

// Adds nothing but a destructor that sets the flag, so a test can see the release without holding
// a reference that would prevent it.
class ProbePartEditPanel : public LPartEditPanel {
public:
    using LPartEditPanel::LPartEditPanel;
    ~ProbePartEditPanel() override { gPanelDestroyed = true; }
};

// The panel holds itself through the name box's target; the last outside reference
// going frees it all the same, context menu used or not.
TEST_F(PartEditPanelTest, PanelIsFreedWholeOnceItsWindowGoes)
{
    // Called before the first host is created, since the menu the second round opens is built from
    // the skin.
    kit.AddContextMenuToSkin();
    for (const bool useMenu : {false, true}) {
        SCOPED_TRACE(useMenu ? "context menu used" : "context menu unused");
        // The flag is global and keeps its value from the round before, so it is cleared before
        // each new panel.
        gPanelDestroyed = false;
        TestSupport::EditorPanelHost::Options options;
        options.skinName = kPanelSkin;
        if (!mImages)
            mImages = std::make_unique<SkinImageFolder>(kit);
        // Built here and not through Open, because the host must create the probe class.
        mHost = std::make_unique<TestSupport::EditorPanelHost>(
            kit, kPanelClass, TestSupport::PanelClass<ProbePartEditPanel>(), std::move(options));
        ASSERT_EQ(mHost->InitializeResult(), QS::QS_S_OK);
        // The reference from Panel() lasts only for this statement. Keeping it in a local variable
        // would hold the panel alive past the reset and make the check fail.
        Panel()->SetPart(nullptr);
        if (useMenu) {
            // The handler is registered before the menu item is chosen, because the dialog is
            // modal and has to be answered while that call is still running.
            kit.ExpectModal(u"dialogRenameSkin", [](QS::LDialog& dialog, TestSupport::EditorKit& k) {
                k.Click(k.Find(&dialog, u"buttonCancel"));
            });
            ChooseRenamePart();
            EXPECT_EQ(kit.ModalCount(), 1);
        }
        mHost.reset();
        // The flag is read only after a pump, so work still queued for the panel when its window
        // goes has run by then.
        kit.Pump();
        EXPECT_TRUE(gPanelDestroyed);
    }
}

TEST_F(PartEditPanelTest, RenameThroughTheDialogRenamesTheShownPartInPlace)
{
    struct Row {
        const char* name;
        // Typed into the dialog; empty types nothing.
        std::u16string typed;
        // False leaves the dialog through its cancel button, even if a name was typed.
        bool pressOK;
        // Run in the dialog before it is ended: another rename of the part.
        bool renamedElsewhere;
        // The part's name afterwards and the name box's text.
        const char* partName;
        const char* shownName;
        bool shownListed;
    };
    // A name starting with a star gets past the OK button, but the part keeps its old name. In the
    // last row the part is already called Test.OtherPart when OK asks to rename Test.RedPart, so
    // the request fails: the part stays Test.OtherPart and the name box goes on showing
    // Test.RedPart. This is the only row where the two names differ.
    const Row rows[] = {
        {"a new name", u"Test.BluePart", true, false, "Test.BluePart", "Test.BluePart", true},
        {"a name beginning with *", u"*x", true, false, "Test.RedPart", "Test.RedPart", true},
        {"the empty name", u"", true, false, "Test.RedPart", "Test.RedPart", true},
        {"cancelled", u"Test.BluePart", false, false, "Test.RedPart", "Test.RedPart", true},
        {"a rename the registry refuses", u"Test.BluePart", true, true, "Test.OtherPart", "Test.RedPart", true},
    };
    kit.AddContextMenuToSkin();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Open();
        ASSERT_EQ(mHost->InitializeResult(), QS::QS_S_OK);
        const RCPtr<LVisualPartDescriptor> ownersRCPtr = LVisualPartDescriptor::CreateNamedColorizer(
            QSW("Test.RedPart"), Solid(kRed), 20, 10, LVisualPartDescriptor::kStretch, 1.0f, ImageRef());
        // Held for the whole round so that its generated name stays in use while the dialog is
        // open. Its width of 33 keeps it distinct from the owner's 20-wide part.
        const RCPtr<LVisualPartDescriptor> anonymousRCPtr = LVisualPartDescriptor::CreateColorizer(
            Solid(kRed), 33, 10, LVisualPartDescriptor::kStretch, 1.0f, ImageRef());
        ASSERT_TRUE(ownersRCPtr);
        Panel()->SetPart(ownersRCPtr);
        mHost->ClearValueChanges();

        const WString anonymousName = anonymousRCPtr->GetName();
        // Captures the row and the names by reference, which works because the dialog opens and
        // ends inside ChooseRenamePart below, while they are still in scope.
        kit.ExpectModal(u"dialogRenameSkin", [&](QS::LDialog& dialog, TestSupport::EditorKit& k) {
            auto* rename = dynamic_cast<QS::LRenameSkinDlg*>(&dialog);
            ASSERT_NE(rename, nullptr);
            EXPECT_EQ(Utf8(rename->GetKindWord()), "Visual Part");
            EXPECT_EQ(Utf8(k.Find(&dialog, u"textBoxCurrentSkinName")->GetLabelText()), "Test.RedPart");
            // Every name is taken, the anonymous ones too.
            EXPECT_GE(rename->FindExistingName(WString(QSW("Test.RedPart"))), 0);
            EXPECT_GE(rename->FindExistingName(anonymousName), 0);
            if (!row.typed.empty())
                k.TypeText(k.Find(&dialog, u"textBoxNewSkinName"), row.typed);
            // Runs after the dialog has read the current name and before OK, so the dialog goes on
            // to ask for a rename of a name that no longer exists.
            if (row.renamedElsewhere) {
                EXPECT_EQ(LVisualPartDescriptor::Rename(WString(QSW("Test.RedPart")), WString(QSW("Test.OtherPart"))),
                          QS::QS_S_OK);
            }
            // With an empty name this click leaves the dialog open, so the cancel below is what
            // ends it. With a typed name OK ends it, and a second click would find no dialog.
            if (row.pressOK)
                k.Click(k.Find(&dialog, u"buttonOK"));
            // OK refuses an empty name; the dialog is then cancelled.
            if (row.typed.empty() || !row.pressOK)
                k.Click(k.Find(&dialog, u"buttonCancel"));
        });
        // The kit lives through all rows and its count keeps growing, so each row checks an
        // increase of one and not a fixed total.
        const int32_t modalsBefore = kit.ModalCount();
        ChooseRenamePart();
        EXPECT_EQ(kit.ModalCount(), modalsBefore + 1);

        // Read through the reference taken before the rename, which shows that the object itself
        // was renamed and not replaced by a new one.
        EXPECT_EQ(Utf8(ownersRCPtr->GetName()), row.partName);
        const RCPtr<QS::LComboBox> nameBoxRCPtr = Child<QS::LComboBox>(kNameBox);
        EXPECT_EQ(Utf8(nameBoxRCPtr->GetLabelText()), row.shownName);
        EXPECT_EQ(nameBoxRCPtr->GetSelectedIndex() >= 0, row.shownListed);
        if (row.shownListed) {
            // The box's text and its selected list item are separate, so the item is checked too:
            // a renamed part must also appear in the list under its new name.
            const RCPtr<QS::LTaggableObject> selectedRCPtr =
                nameBoxRCPtr->GetItemObjectAt(static_cast<uint32_t>(nameBoxRCPtr->GetSelectedIndex()));
            EXPECT_EQ(Utf8(selectedRCPtr->ToString()), row.shownName);
        }
        // The owner's reference is the same object, renamed or not: nothing to tell.
        EXPECT_EQ(mHost->ValueChanges(), 0);
        mHost.reset();
    }
}

} // namespace PartEditPanelTests
