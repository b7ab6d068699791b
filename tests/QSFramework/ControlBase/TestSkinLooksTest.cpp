// The looks of the test skin built in code: the look list of every control skin, the
// looks' parts and label, as the test skin document declares them.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/LookDescriptor.h"
#include "tests/QSFramework/ControlBase/SkinModelFixture.h"
#include "tests/Support/TestSkin.h"

namespace QS {
namespace TestSkinLooksTests {

using SkinModelTesting::Utf8;
using TestSkinLooksTest = SkinModelTesting::SkinModelTest;

// The base names of a look list; "-" for an empty entry.
std::vector<std::string> LookNames(const LSkinDescriptor& skin)
{
    std::vector<std::string> names;
    for (uint32_t i = 0; i < skin.GetLookCount(); ++i) {
        const RCPtr<LLookDescriptor>& entry = (*skin.GetLooks())[i];
        names.push_back(entry ? Utf8(entry->GetBase()->GetName()) : "-");
    }
    return names;
}

TEST_F(TestSkinLooksTest, EveryControlSkinHasTheDocumentsLookList)
{
    const std::map<std::string, std::vector<std::string>> expected = {
        {"TestSkin.Main", {"panelLook", "-"}}, {"TestSkin.Label", {}},          {"TestSkin.Knob", {"knobLook"}},
        {"TestSkin.Meter", {}},                {"TestSkin.Panel", {"panelLook"}}, {"TestSkin.Led", {"ledLook"}},
        {"TestSkin.Menu", {"panelLook"}},      {"TestSkin.ToolTip", {"labelLook"}}, {"TestSkin.MenuItem", {"labelLook"}},
    };
    RCPtr<LApplicationDescriptor> applicationRCPtr = TestSupport::BuildTestSkin();
    uint32_t visited = 0;
    std::function<void(const RCPtr<LControlDescriptor>&)> visit = [&](const RCPtr<LControlDescriptor>& descriptor) {
        SCOPED_TRACE(Utf8(descriptor->GetIdentifier()->ToString()));
        const std::string className = Utf8(descriptor->GetClassName());
        ASSERT_EQ(expected.count(className), 1u) << className;
        const LSkinDescriptor& skin = *descriptor->GetControlSkin();
        // Every control skin has a list, empty ones included, as the document's do.
        ASSERT_TRUE(skin.GetLooks());
        EXPECT_EQ(LookNames(skin), expected.at(className));
        ++visited;
        for (const RCPtr<LControlDescriptor>& child : skin.GetChildren())
            visit(child);
    };
    for (const RCPtr<LAppSkin>& appSkin : applicationRCPtr->GetSkins())
        for (const RCPtr<LControlDescriptor>& descriptor : appSkin->GetDescriptors())
            visit(descriptor);
    // Main: 3 top-level, 7 children of main, the led and the menu item; Compact: 2, 5, 1, 1.
    EXPECT_EQ(visited, 12u + 9u);
}

TEST_F(TestSkinLooksTest, LooksPartsAndLabel)
{
    RCPtr<LApplicationDescriptor> applicationRCPtr = TestSupport::BuildTestSkin();
    // The label rectangle: xEndRel 1.0 (00 00 80 3F at 8), xAlignment 0.5 (00 00 00 3F at 16),
    // yEndRel 1.0 (at 28), yAlignment 0.5 (at 36). Groups of three bytes: 9..11 00 80 3F
    // -> AIA/; 18..20 00 3F 00 -> AD8A; 30..32 80 3F 00 -> gD8A; 39 3F -> Pw==; the rest A.
    const std::string labelRect = "AAAAAAAAAAAAAIA/AAAAAAAAAD8AAAAAAAAAAAAAgD8AAAAAAAAAPw==";
    struct Case {
        const WChar* look;
        std::string text;
        uint32_t colorizerArgb; // 0: no colorizer
        const char* image;
        int32_t resizeType;
    };
    const Case cases[] = {
        {QSW("panelLook"), "15:0:0:0:0:panelPart", 0xFF203040, "::test_skin_panel.png", LVisualPartDescriptor::kStretch},
        {QSW("knobLook"), "15:0:0:0:0:knobPart", 0, "::test_skin_knob.png", LVisualPartDescriptor::kTile},
        {QSW("ledLook"), "15:0:0:0:0:ledPart", 0xFF30D040, "", LVisualPartDescriptor::kCenter},
        {QSW("labelLook"), "15:0:0:0:0:textPart:" + labelRect + ":textPart", 0xFFF0F0F0, "",
         LVisualPartDescriptor::kStretch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(WString(c.look)));
        RCPtr<LLookDescriptorBase> lookRCPtr = LLookDescriptorBase::Find(WString(c.look), false);
        ASSERT_TRUE(lookRCPtr);
        EXPECT_EQ(Utf8(lookRCPtr->ToString()), c.text);
        EXPECT_FALSE(lookRCPtr->GetNonClientList());
        const LVisualPartDescriptor& part = *lookRCPtr->GetClientPart()->GetPart();
        EXPECT_EQ(Utf8(part.GetImage().file), c.image);
        EXPECT_EQ(part.GetResizeType(), c.resizeType);
        EXPECT_EQ(part.GetAlphaModifier(), 1.0f);
        if (c.colorizerArgb == 0) {
            EXPECT_FALSE(part.GetColorizer());
        } else {
            ASSERT_TRUE(part.GetColorizer());
            EXPECT_EQ(part.GetColorizer()->GetColor().ToARGB(), c.colorizerArgb);
        }
    }
    const RCPtr<LLookTextDescriptor>& labelRCPtr = LLookDescriptorBase::Find(QSW("labelLook"), false)->GetText();
    ASSERT_TRUE(labelRCPtr);
    EXPECT_EQ(labelRCPtr->GetRect().xAlignment, 0.5f);
    EXPECT_EQ(labelRCPtr->GetRect().yEndRel, 1.0f);
    EXPECT_EQ(Utf8(labelRCPtr->GetPart()->GetColorizer()->GetName()), "textInk");
}

} // namespace TestSkinLooksTests
} // namespace QS
