// The test skin's document, built into this program, reads to the very tree that the test
// skin's helper builds in code, field by field; and the comparison used for it names the
// first field that differs.
#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/JsonSkinDocuments.h"
#include "QSFramework/ControlBase/JsonSkinReader.h"
#include "QSFramework/ControlBase/LayoutDescriptor.h"
#include "QSFramework/ControlBase/ResourceLoading.h"
#include "QSFramework/ControlBase/SkinDescriptor.h"
#include "tests/Support/DescriptorCompare.h"
#include "tests/Support/TestSkin.h"

namespace QS {
namespace TestSkinDocumentTests {

// The document is built in as TEST_SKIN_DSC, the resource that "::test_skin.dsc" names.

// What reading the document throws, which the loader keeps to itself; empty when it reads.
std::string ReadingFault()
{
    try {
        std::vector<uint8_t> bytes;
        if (LoadBytes(WString(QSW("::test_skin.dsc")), WString(QSW("QSJSON")), bytes) != QS_S_OK)
            return "no such resource";
        SeparateSkinCache cache;
        JsonSkinReader reader(WString(QSW("::")), ParseSkinDocument(bytes), cache);
        reader.ReadApplication();
    } catch (const std::exception& e) {
        return e.what();
    }
    return std::string();
}

TEST(TestSkinDocument, ReadsToTheTreeItsHelperBuilds)
{
    RCPtr<LApplicationDescriptor> loadedRCPtr;
    ControlSkinMap controlSkins;
    ASSERT_EQ(LoadApplicationDocument(loadedRCPtr, controlSkins, WString(QSW("::")), WString(QSW("test_skin.dsc"))),
              QS_S_OK)
        << ReadingFault();
    ASSERT_TRUE(loadedRCPtr);
    const RCPtr<LApplicationDescriptor> builtRCPtr = TestSupport::BuildTestSkin();
    EXPECT_EQ(TestSupport::DescriptorDifference(*builtRCPtr, *loadedRCPtr), "");
}

TEST(TestSkinDocument, ComparisonNamesTheFirstDifference)
{
    const RCPtr<LApplicationDescriptor> expectedRCPtr = TestSupport::BuildTestSkin();
    const RCPtr<LApplicationDescriptor> actualRCPtr = TestSupport::BuildTestSkin();
    ASSERT_EQ(TestSupport::DescriptorDifference(*expectedRCPtr, *actualRCPtr), "");

    // The knob's height follows the header's at another factor.
    const LSkinDescriptor& mainSkin = *actualRCPtr->GetSkins()[0]->GetDescriptors()[0]->GetControlSkin();
    const RCPtr<LControlDescriptor>& knobRCPtr =
        mainSkin.GetChildren()[static_cast<uint32_t>(mainSkin.FindChild(WString(QSW("knob"))))];
    const RCPtr<LLayoutDescriptor> originalRCPtr = knobRCPtr->GetLayout();
    RCPtr<LLayoutDescriptor> layoutRCPtr = LLayoutDescriptor::CreateCopy(*originalRCPtr);
    layoutRCPtr->size[1].relOffset = 1.5f;
    knobRCPtr->SetLayout(layoutRCPtr);
    EXPECT_EQ(TestSupport::DescriptorDifference(*expectedRCPtr, *actualRCPtr),
              "skins[0](Main).controls[0](main).skin.children[1](knob).layout.y.size.relOffset: 2 != 1.5");

    // A control that has no string table where the other has one.
    actualRCPtr->GetSkins()[1]->GetDescriptors()[0]->SetStringTable(nullptr);
    knobRCPtr->SetLayout(originalRCPtr);
    EXPECT_EQ(TestSupport::DescriptorDifference(*expectedRCPtr, *actualRCPtr),
              "skins[1](Compact).controls[0](main).stringTable: present != none");
}

} // namespace TestSkinDocumentTests
} // namespace QS
