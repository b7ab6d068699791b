#include <gtest/gtest.h>

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/SkinEditor/SkinEditorSkin.h"
#include "tests/Support/EditorKit.h"

namespace {

using namespace QS;

TEST(EditorSkinDocument, LoadsFromTheResource)
{
    RCPtr<LAppSkin> skinRCPtr = TestSupport::LoadEditorSkinResource();
    ASSERT_TRUE(skinRCPtr);
    EXPECT_EQ(skinRCPtr->GetDescriptors().GetCount(), 8u);
}

} // namespace
