#pragma once
// What the skin-model tests share: a fixture whose TearDown checks that every registry
// of the model emptied once the test let go of what it made, and small builders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/SkinModelRegistries.h"
#include "tests/Support/TestText.h"

namespace QS::SkinModelTesting {

class SkinModelTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        EXPECT_TRUE(SkinModelRegistriesAreEmpty()) << "still registered: " << DescribeSkinModelRegistries();
    }
};

using TestSupport::Utf8;

inline std::vector<std::string> Texts(const Array<WString>& strings)
{
    std::vector<std::string> out;
    for (uint32_t i = 0; i < strings.GetCount(); ++i)
        out.push_back(Utf8(strings[i]));
    return out;
}

inline RCPtr<LLayoutDescriptor> MakeLayout(int32_t lOrder, int32_t tabStop = 0, int32_t zOrder = 0)
{
    RCPtr<LLayoutDescriptor> layoutRCPtr(new LLayoutDescriptor);
    layoutRCPtr->lOrder = lOrder;
    layoutRCPtr->tabStop = tabStop;
    layoutRCPtr->zOrder = zOrder;
    return layoutRCPtr;
}

// A descriptor placed in (owner, skin) whose class has a control skin of the class skin
// name; with a layout of that lOrder unless the lOrder is given as no layout.
constexpr int32_t kNoLayout = INT32_MIN;
inline RCPtr<LControlDescriptor> MakeDescriptor(const WChar* className, const WChar* name, const WChar* owner,
                                               const WChar* skin, const WChar* classSkin = QSW("Main"),
                                               int32_t lOrder = 0)
{
    RCPtr<LControlDescriptor> descriptorRCPtr(new LControlDescriptor(className, name, owner, skin));
    descriptorRCPtr->SetControlSkin(
        RCPtr<LSkinDescriptor>(new LSkinDescriptor(classSkin, className, descriptorRCPtr->GetIdentifier())));
    if (lOrder != kNoLayout)
        descriptorRCPtr->SetLayout(MakeLayout(lOrder));
    return descriptorRCPtr;
}

inline std::vector<std::string> ChildNames(const LControlDescriptor& descriptor)
{
    std::vector<std::string> out;
    for (const RCPtr<LControlDescriptor>& child : descriptor.GetControlSkin()->GetChildren())
        out.push_back(Utf8(child->GetName()));
    return out;
}

} // namespace QS::SkinModelTesting
