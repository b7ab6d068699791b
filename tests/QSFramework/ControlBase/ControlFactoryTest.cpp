#include <gtest/gtest.h>

#include <string>

#include "QSFramework/ControlBase/ControlFactory.h"

namespace QS {
namespace {

// Stand-ins for two control classes' create functions: each marks the place it fills
// by leaving it empty, so the test tells them apart by address only.
RCPtr<LControl>& CreateButton(RCPtr<LControl>& place, const RCPtr<LControl>&, const RCPtr<LControlDescriptor>&,
                              const RCPtr<LRootWindow>&)
{
    return place;
}

RCPtr<LControl>& CreateSlider(RCPtr<LControl>& place, const RCPtr<LControl>&, const RCPtr<LControlDescriptor>&,
                              const RCPtr<LRootWindow>&)
{
    return place;
}

TEST(ControlFactory, FirstRegistrationOfANameWins)
{
    RCPtr<LControlFactory> factoryRCPtr = LControlFactory::Create(QSW("Koldivant"));
    EXPECT_EQ(factoryRCPtr->RegisterControlClass(QSW("Framework.Button"), &CreateButton), 0);
    EXPECT_EQ(factoryRCPtr->RegisterControlClass(QSW("Framework.Button"), &CreateSlider), 0);
    EXPECT_EQ(factoryRCPtr->RegisterControlClass(QSW("framework.button"), &CreateSlider), 0);
    EXPECT_EQ(factoryRCPtr->RegisterControlClass(QSW("Framework.Empty"), nullptr), 0);

    struct Case {
        const WChar* name;
        LControlFactory::CreateFunction expected;
    };
    const Case kCases[] = {
        {QSW("Framework.Button"), &CreateButton},
        {QSW("framework.button"), &CreateSlider}, // names are case-sensitive
        {QSW("Framework.Empty"), nullptr},        // a null function is still registered
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(WString(c.name).ToUtf8().GetString());
        LControlFactory::CreateFunction found = &CreateSlider;
        if (c.expected == nullptr)
            found = &CreateButton;
        EXPECT_EQ(factoryRCPtr->GetControlCreateFunction(c.name, found), 0);
        EXPECT_EQ(found, c.expected);
    }
}

TEST(ControlFactory, UnknownClassNameIsARuntimeError)
{
    RCPtr<LControlFactory> factoryRCPtr = LControlFactory::Create(QSW("Koldivant"));
    factoryRCPtr->RegisterControlClass(QSW("Framework.Button"), &CreateButton);
    for (const WChar* name : {QSW("Framework.Slider"), QSW("Framework.Butto"), QSW("")}) {
        SCOPED_TRACE(WString(name).ToUtf8().GetString());
        LControlFactory::CreateFunction found = &CreateSlider;
        try {
            factoryRCPtr->GetControlCreateFunction(name, found);
            ADD_FAILURE() << "no exception";
        } catch (const RuntimeErrorException& failure) {
            const std::string text = failure.what();
            EXPECT_EQ(text.rfind("Runtime Error : QS::LControlFactory::GetControlCreateFunction : ", 0), 0u) << text;
            EXPECT_NE(text.find("ControlBase/ControlFactory : Line "), std::string::npos) << text;
        }
        EXPECT_EQ(found, &CreateSlider); // untouched
    }
}

} // namespace
} // namespace QS
