// A look of the test application edited in the look panel and painted: the label look
// (a client part of #30404C filling the look, a label centred in #F0F0F0) is shown in
// base mode, the user types a new text colour and a top inset of 10, and a label whose
// look list holds the entry that BuildLookDescriptor gives is painted offscreen through
// the frame-buffer renderer. The rows above the inset stay empty, the client part starts
// at row 10, and the label's glyphs are in the new colour.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "QSFramework/Application/WindowOSServices.h"
#include "QSFramework/ControlBase/Colorizer.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/LayoutDescriptor.h"
#include "QSFramework/ControlBase/LookDescriptor.h"
#include "QSFramework/ControlBase/SkinDescriptor.h"
#include "QSFramework/SkinEditor/LookEditPanel.h"
#include "QSFramework/SkinEditor/SkinEditorSkin.h"
#include "tests/Support/EditorKit.h"
#include "tests/Support/EditorPanelHost.h"
#include "tests/Support/ImageCompare.h"
#include "tests/Support/OffscreenPaint.h"

namespace QS {
namespace LookEditPanelPixelTests {

using TestSupport::Image;

constexpr int32_t kWidth = 160;
constexpr int32_t kHeight = 48;
constexpr int32_t kInset = 10;
constexpr uint32_t kClientColor = 0xFF30404C;
constexpr uint32_t kOldTextColor = 0xFFF0F0F0;
constexpr uint32_t kNewTextColor = 0xFFE03030;
// A flat fill comes out of the renderer within a step of rounding.
constexpr int kTolerance = 2;

uint32_t PixelAt(const Image& image, int32_t x, int32_t y)
{
    return image.pixels[static_cast<size_t>(y) * image.width + x];
}

bool Near(uint32_t actual, uint32_t expected, int tolerance)
{
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = static_cast<int>((actual >> shift) & 0xFF);
        const int e = static_cast<int>((expected >> shift) & 0xFF);
        if (std::abs(a - e) > tolerance)
            return false;
    }
    return true;
}

RCPtr<LLayoutDescriptor> FixedLayout(int32_t width, int32_t height)
{
    RCPtr<LLayoutDescriptor> layoutRCPtr(new LLayoutDescriptor);
    for (int axis = 0; axis < 2; ++axis)
        layoutRCPtr->position[axis].reference = PositionReference::Parent;
    layoutRCPtr->size[0].absOffset = width;
    layoutRCPtr->size[1].absOffset = height;
    return layoutRCPtr;
}

// A label of kWidth x kHeight at the top-left of a panel in a window of its own; the
// label's control skin has the one entry as its look list.
class ProbeWindow {
public:
    ProbeWindow(TestSupport::EditorKit& kit, const RCPtr<LLookDescriptor>& entryRCPtr) : mKit(kit)
    {
        RCPtr<LSkinDescriptor> labelSkinRCPtr =
            CreateSkinDescriptor(QSW("LookProbe"), QSW("Framework.Label"), WString(), WString(), WString());
        RCPtr<LookDescriptorList> looksRCPtr = CreateLookDescriptorList(0, 0);
        looksRCPtr->Add(entryRCPtr);
        labelSkinRCPtr->SetLooks(looksRCPtr);
        RCPtr<LControlDescriptor> labelRCPtr(
            new LControlDescriptor(QSW("Framework.Label"), QSW("lookProbe"), QSW("Framework.Panel"), QSW("LookProbeHost")));
        labelRCPtr->Assign(labelSkinRCPtr);
        labelRCPtr->SetLayout(FixedLayout(kWidth, kHeight));

        RCPtr<LSkinDescriptor> hostSkinRCPtr =
            CreateSkinDescriptor(QSW("LookProbeHost"), QSW("Framework.Panel"), WString(), WString(), WString());
        RCPtr<LControlDescriptor> hostRCPtr(
            new LControlDescriptor(QSW("Framework.Panel"), QSW("lookProbeHost"), WString(), QSW("LookProbeHost")));
        // A control draws its children in its looks' passes: the host needs one, and
        // it draws nothing.
        const RCPtr<LVisualPartDescriptor> clearRCPtr = LVisualPartDescriptor::CreateColorizer(
            LColorizer::Create(Color(0, 0, 0, 0), LColorizer::kSolid, Color(0, 0, 0, 0), 0, 0, 0, 0), 1, 1, 0, 1.0f,
            ImageRef());
        RCPtr<LookDescriptorList> hostLooksRCPtr = CreateLookDescriptorList(0, 0);
        hostLooksRCPtr->Add(LLookDescriptor::Create(LLookDescriptorBase::Create(
            LDockedPart::Create(clearRCPtr, DockPlacement{15, 0, 0, 0, 0, false, 0, false, 0}), nullptr, nullptr)));
        hostSkinRCPtr->SetLooks(hostLooksRCPtr);
        hostRCPtr->Assign(hostSkinRCPtr);
        hostRCPtr->InsertChild(labelRCPtr);
        hostRCPtr->SetLayout(FixedLayout(2 * kWidth, 2 * kHeight));

        if (kit.App().CreateRootWindow(mWindowRCPtr, hostRCPtr, kEditorModelessWindowFlags) < 0 || !mWindowRCPtr) {
            ADD_FAILURE() << "the probe's window was not made";
            return;
        }
        if (IWindowOSServices* services = mWindowRCPtr->GetWindowServices())
            services->ShowWindow(1);
        if (const RCPtr<LControl> rootRCPtr = mWindowRCPtr->GetRootControl()) {
            if (const RCPtr<LControl>& probeRCPtr = rootRCPtr->GetChild(QSW("lookProbe"))) {
                probeRCPtr->SetText(QSW("HHHH"));
            }
            else
                ADD_FAILURE() << "the probe's window holds no label";
        }
        kit.Pump();
    }
    ~ProbeWindow()
    {
        if (mWindowRCPtr) {
            CloseEditorWindow(mWindowRCPtr);
            mWindowRCPtr = nullptr;
            mKit.Pump();
        }
    }
    ProbeWindow(const ProbeWindow&) = delete;
    ProbeWindow& operator=(const ProbeWindow&) = delete;

    Image Paint() { return TestSupport::PaintTreeOffscreen(*mWindowRCPtr, {kWidth, kHeight}); }

private:
    TestSupport::EditorKit& mKit;
    RCPtr<LRootWindow> mWindowRCPtr;
};

int Distance(uint32_t a, uint32_t b)
{
    int sum = 0;
    for (int shift = 0; shift < 24; shift += 8)
        sum += std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
    return sum;
}

// Glyph pixels of the rows from `top` to `bottom` in the colour: anti-aliased edges blend
// with the client part, so a pixel counts when it is nearer the colour than the client
// part and the other text colour, and clearly off the client part.
int CountGlyphPixels(const Image& image, int32_t top, int32_t bottom, uint32_t color)
{
    constexpr int kClearlyOff = 96;
    const uint32_t other = color == kNewTextColor ? kOldTextColor : kNewTextColor;
    int count = 0;
    for (int32_t y = top; y < bottom; ++y)
        for (int32_t x = 0; x < image.width; ++x) {
            const uint32_t pixel = PixelAt(image, x, y);
            const int toColor = Distance(pixel, color);
            if (Distance(pixel, kClientColor) >= kClearlyOff && toColor < Distance(pixel, kClientColor) &&
                toColor < Distance(pixel, other))
                ++count;
        }
    return count;
}

TEST(LookEditPanelPixelTest, EditedTextColourAndTopInsetPaintWhereWorkedOut)
{
    TestSupport::EditorKit kit;
    {
        TestSupport::EditorPanelHost::Options options;
        options.skinName = u"Skinning.LookEditor";
        TestSupport::EditorPanelHost host(kit, u"Framework.ControlEditorDialog.LookEditorPanel",
                                          TestSupport::PanelClass<LLookEditPanel>(), options);
        ASSERT_EQ(host.InitializeResult(), QS_S_OK);
        const RCPtr<LLookDescriptorBase> labelLookRCPtr = LLookDescriptorBase::Find(QSW("labelLook"), false);
        ASSERT_TRUE(labelLookRCPtr);
        const RCPtr<LLookEditPanel> panelRCPtr = host.Panel<LLookEditPanel>();
        panelRCPtr->SetLookDescriptor(LLookDescriptor::Create(labelLookRCPtr), false, nullptr);
        kit.Pump();

        const std::u16string hexBox =
            u"panelTextDescriptor/panelEditTextDescriptor/colorSelectorPanelFontPartColorizor/hexPanel/textBox";
        kit.ClearText(host.Find(hexBox));
        kit.TypeAndEnter(host.Find(hexBox), u"FFE03030");
        kit.SetUpDown(host.Find(u"panelClientAreaDefinition/panelClientPosition/panelEditPosition/"
                                u"numericUpDownClientOffsetTop"),
                      kInset);

        RCPtr<LLookDescriptor> editedRCPtr;
        ASSERT_EQ(panelRCPtr->BuildLookDescriptor(editedRCPtr), QS_S_OK);
        ASSERT_TRUE(editedRCPtr);

        Image before;
        {
            ProbeWindow probe(kit, LLookDescriptor::Create(labelLookRCPtr));
            before = probe.Paint();
        }
        Image after;
        {
            ProbeWindow probe(kit, editedRCPtr);
            after = probe.Paint();
        }
        TestSupport::WritePng(after, TestSupport::ArtifactPath("look-edit-panel-edited-label.png"));
        ASSERT_EQ(after.width, kWidth);
        ASSERT_EQ(after.height, kHeight);

        // Before: the client part from row 0. After: nothing above the inset, the client
        // part from the inset on; both read at the left and right ends, where no glyph is.
        for (const int32_t x : {2, kWidth - 3}) {
            SCOPED_TRACE(x);
            EXPECT_TRUE(Near(PixelAt(before, x, 2), kClientColor, kTolerance));
            EXPECT_EQ(PixelAt(after, x, 2) >> 24, 0u) << std::hex << PixelAt(after, x, 2);
            EXPECT_EQ(PixelAt(after, x, kInset - 1) >> 24, 0u) << std::hex << PixelAt(after, x, kInset - 1);
            EXPECT_TRUE(Near(PixelAt(after, x, kInset), kClientColor, kTolerance)) << std::hex << PixelAt(after, x, kInset);
            EXPECT_TRUE(Near(PixelAt(after, x, kHeight - 2), kClientColor, kTolerance));
        }
        // The glyphs: the old colour before and none after; the new colour after, and
        // not before.
        EXPECT_GT(CountGlyphPixels(before, 0, kHeight, kOldTextColor), 20);
        EXPECT_EQ(CountGlyphPixels(before, 0, kHeight, kNewTextColor), 0);
        EXPECT_GT(CountGlyphPixels(after, kInset, kHeight, kNewTextColor), 20);
        EXPECT_EQ(CountGlyphPixels(after, 0, kHeight, kOldTextColor), 0);
    }
    kit.Finish();
}

} // namespace LookEditPanelPixelTests
} // namespace QS
