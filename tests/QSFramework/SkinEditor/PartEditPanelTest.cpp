#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QSFramework/ControlBase/Colorizer.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/MenuDescriptor.h"
#include "QSFramework/ControlBase/VisualPartDescriptor.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/ComboBox.h"
#include "QSFramework/Controls/Label.h"
#include "QSFramework/Controls/ListBox.h"
#include "QSFramework/Controls/NumericUpDown.h"
#include "QSFramework/Controls/Panel.h"
#include "QSFramework/Controls/TextBox.h"
#include "QSFramework/SkinEditor/ColorizerEditPanel.h"
#include "QSFramework/SkinEditor/PartEditPanel.h"
#include "QSFramework/Utilities/Graphics/Color.h"
#include "QSFramework/Utilities/Storage/Array.h"
#include "tests/Support/EditorKit.h"
#include "tests/Support/EditorPanelHost.h"
#include "tests/Support/ImageCompare.h"
#include "tests/Support/MemoryWindowSystem.h"
#include "tests/Support/SkinImageFolder.h"

namespace {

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

std::string Narrow(const WString& text)
{
    return text.ToUtf8().GetString();
}

std::string Narrow(const char16_t* text)
{
    return Narrow(WString(text));
}

RCPtr<LColorizer> Solid(const Color& color)
{
    return LColorizer::Create(color, LColorizer::kSolid, Color(), 0, 0, 0, 0);
}

const Color kRed(1.0f, 0.0f, 0.0f, 1.0f);
const Color kOpaqueBlack(0.0f, 0.0f, 0.0f, 1.0f);

// What an up-down shows: its value and its range.
struct EntryState {
    double value;
    double minimum;
    double maximum;
    bool operator==(const EntryState&) const = default;
};

std::ostream& operator<<(std::ostream& out, const EntryState& state)
{
    return out << state.value << " in " << state.minimum << ".." << state.maximum;
}

EntryState StateOf(const QS::LNumericUpDown& entry)
{
    // The stored position's round trip leaves noise far below the whole numbers shown.
    const auto clean = [](double value) { return std::round(value * 1e6) / 1e6; };
    return EntryState{clean(entry.NormalizedToValue(entry.GetValue())), clean(entry.NormalizedToValue(0.0)),
                      clean(entry.NormalizedToValue(1.0))};
}

class PartEditPanelTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        mHost.reset();
        mImages.reset();
        kit.Finish();
    }

    TestSupport::EditorPanelHost& Open(std::u16string removedChild = {})
    {
        if (!mImages)
            mImages = std::make_unique<SkinImageFolder>(kit);
        TestSupport::EditorPanelHost::Options options;
        options.skinName = kPanelSkin;
        options.removedChild = std::move(removedChild);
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
    bool IsOn(std::u16string_view path) { return Child<QS::LButton>(path)->IsOn(); }
    bool Expanding(std::u16string_view path) { return Child<QS::LControl>(path)->IsExpanding(1); }
    bool Collapsing(std::u16string_view path) { return Child<QS::LControl>(path)->IsCollapsing(1); }
    WString PathOf(const QS::WChar* name) const { return mImages->PathOf(name); }
    // The part the panel builds now; GetPart also shows its name.
    RCPtr<LVisualPartDescriptor> Built()
    {
        RCPtr<LVisualPartDescriptor> partRCPtr;
        EXPECT_EQ(Panel()->GetPart(partRCPtr), QS::QS_S_OK);
        return partRCPtr;
    }

    TestSupport::EditorKit kit;
    std::unique_ptr<SkinImageFolder> mImages;
    std::unique_ptr<TestSupport::EditorPanelHost> mHost;
};

// --- Layout ------------------------------------------------------------------------------

TEST_F(PartEditPanelTest, LayoutHoldsEveryRequiredChildUnderItsParentAndOfItsClass)
{
    Open();
    ASSERT_EQ(mHost->InitializeResult(), QS::QS_S_OK);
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
        SCOPED_TRACE(Narrow(row.path));
        const RCPtr<QS::LControl> childRCPtr = mHost->Find(row.path);
        ASSERT_TRUE(childRCPtr);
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
        items.push_back(Narrow(resizeListRCPtr->GetItemObjectAt(i)->ToString()));
    EXPECT_EQ(items, (std::vector<std::string>{"Stretch", "Tile", "Center", "Uniform fit"}));
    // The look panel captions the header from the label's own table.
    const RCPtr<QS::LControl> labelRCPtr = mHost->Find(u"panelHeader/labelPart");
    ASSERT_TRUE(labelRCPtr);
    EXPECT_EQ(Narrow(labelRCPtr->GetString(QSW("LABEL_CLIENT_AREA_DEFINITION"))), "Client Area Definition");
}

TEST_F(PartEditPanelTest, MissingChildFailsInitializeAndLeavesTheOperationsHarmless)
{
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
        SCOPED_TRACE(Narrow(path));
        Open(path);
        EXPECT_EQ(mHost->InitializeResult(), QS::QS_E_FAIL);
        const RCPtr<LPartEditPanel> panelRCPtr = Panel();
        ASSERT_TRUE(panelRCPtr);
        const RCPtr<LVisualPartDescriptor> givenRCPtr =
            LVisualPartDescriptor::CreateColorizer(Solid(kRed), 20, 10, LVisualPartDescriptor::kStretch, 1.0f, ImageRef());
        EXPECT_EQ(panelRCPtr->SetPart(givenRCPtr), QS::QS_S_OK);
        EXPECT_EQ(panelRCPtr->SetCollapsed(false), QS::QS_S_OK);
        EXPECT_EQ(panelRCPtr->SetCollapsed(true), QS::QS_S_OK);
        panelRCPtr->ShowSections(true);
        panelRCPtr->UpdateSizeRanges();
        RCPtr<LVisualPartDescriptor> readRCPtr = givenRCPtr;
        EXPECT_EQ(panelRCPtr->GetPart(readRCPtr), QS::QS_S_OK);
        EXPECT_EQ(readRCPtr.Get(), givenRCPtr.Get());
        EXPECT_EQ(mHost->ValueChanges(), 0);
        mHost.reset();
    }
}

TEST_F(PartEditPanelTest, SmokeShowsADefaultPart)
{
    Open();
    ASSERT_EQ(mHost->InitializeResult(), QS::QS_S_OK);
    Panel()->SetPart(nullptr);
    EXPECT_EQ(Entry(kWidth), (EntryState{16, 1, 9999}));
    EXPECT_EQ(mHost->ValueChanges(), 0);
    OpenSections();
    EXPECT_EQ(mHost->ValueChanges(), 0);
    kit.SetUpDown(mHost->Find(kWidth), 20);
    EXPECT_EQ(mHost->ValueChanges(), 1);
    RCPtr<LVisualPartDescriptor> partRCPtr = Built();
    ASSERT_TRUE(partRCPtr);
    EXPECT_EQ(partRCPtr->GetWidth(), 20);
    EXPECT_EQ(Narrow(Child<QS::LComboBox>(kNameBox)->GetLabelText()), Narrow(partRCPtr->GetName()));
}

} // namespace
